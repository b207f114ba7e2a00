// platform/posix/sharing.h: the run's open files, and who else may have a file while
// the run has it. FileHandle is an index into the table of the run's open files: each
// entry is the one record of what its opening found (descriptor, directory, name,
// identity), so no later step looks a file up again by its path. Readers share a
// file, a writer shares it with nobody (open-file-description locks, which Samba,
// Wine and DOS emulators see); a file the run read is held from its opening until it
// is replaced or the run ends, so that a second run meets a sharing violation
// whatever the timing.
#pragma once

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>

#include "platform/platform.h"

namespace platform::posix {

enum class Kind : unsigned char { Free, Plain, Held, Provisional };

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
};
Identity IdentityOf(const struct stat& status);
bool SameIdentity(const Identity& a, const Identity& b);

struct Slot {
  Kind kind = Kind::Free;
  int fd = -1;
  // Held: the directory the file lies in, open for the run; -1 when the host reached
  // the file in a way of its own (/dev/stdin), which leaves nowhere to replace it.
  // Provisional: the held file's directory, borrowed.
  int directory = -1;
  char name[NAME_MAX + 1] = {};  // Held: its name there. Provisional: its provisional name.
  Identity identity;             // as opened or made
  // Held: the full path it was opened by (kept apart from the slots, so that a look
  // along them touches few pages); closed by the services, its reader's lock kept until
  // it is replaced; whether the host granted the hold's flock as well.
  const char* fullPath = nullptr;
  bool closedByServices = false;
  bool flocked = false;
  int replaced = -1;  // Provisional: the slot of the held file it is to replace
  // Provisional: the provisional name exists and is this file's. The signal handlers
  // read it: set only once `directory` and `name` are.
  volatile sig_atomic_t named = 0;
};

constexpr int SLOTS = 32;
extern Slot slots[SLOTS];

// The slot of a handle in use, or nullptr.
Slot* SlotOf(FileHandle handle);
FileHandle HandleOf(const Slot& slot);

// A free slot of the kind for the descriptor; nullptr when every slot is in use.
Slot* Enter(Kind kind, int fd);
// The slot is free again; its descriptors are the caller's.
void Free(Slot& slot);

// Takes the lock of the open mode on the whole file: SharingViolation when another
// holder's lock conflicts. A file system without locks shares as DOS without SHARE.
FileCondition TakeLock(int fd, OpenMode mode);
void DropLock(int fd);

// Whether another holder has any lock on the file that a writer would meet.
bool OthersHoldALock(int fd);

// A lock of each kind on the whole file, the open-file-description lock and a flock,
// of the open mode, as a run marks its new file as a live run's (Write) and a later
// run tells that no run holds a file (Read): Granted when the host granted either and
// neither met a holder, Held when either met one, Refused where the host granted
// neither (a lock manager that does not answer), which tells nothing of other holders.
enum class Locks { Granted, Held, Refused };
Locks TakeBothLocks(int fd, OpenMode mode);

// Holds the plain file on `slot`, opened by the full path, for the run: an exclusive
// flock beside its reader's lock, so that a second run of this program, which takes
// the same, meets a sharing violation. Where the host grants no flock (a lock manager
// that does not answer), the reader's lock alone is the hold.
FileCondition TakeHold(Slot& slot, const char* fullPath);

// The held slot of the file, or of the full path it was opened by; nullptr when none.
Slot* HeldSlotWith(const Identity& identity);
Slot* HeldSlotFor(const char* fullPath);

// The reader's lock this run kept on a held file it closed, let go before the run
// opens that file to write.
void LetGoOfReading(const Identity& identity);

// Closes the held file and its directory: its locks go with it.
void ReleaseHold(Slot& slot);
void ReleaseEveryHold();

}  // namespace platform::posix
