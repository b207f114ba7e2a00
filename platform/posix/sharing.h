// platform/posix/sharing.h: who else may have a file while the run has it. Readers
// share a file, a writer shares it with nobody (open-file-description locks, which
// Samba, Wine and DOS emulators see); a file the run read is held from its opening
// until it is replaced or the run ends, so that a second run meets a sharing violation
// whatever the timing. A hold is kept in the file's entry of the table of open files
// (file_table.h).
#pragma once

#include "platform/platform.h"
#include "platform/posix/file_table.h"

namespace platform::posix {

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

// The reader's lock this run kept on a held file it closed, let go before the run
// opens that file to write.
void LetGoOfReading(const Identity& identity);

// Closes the held file and its directory: its locks go with it.
void ReleaseHold(Slot& slot);
void ReleaseEveryHold();

}  // namespace platform::posix
