// platform/posix/sharing.h: who else may have a file while the run has it. Readers
// share a file, a writer shares it with nobody (open-file-description locks, which
// Samba, Wine and DOS emulators see); a file the run read is held from its opening
// until it is replaced or the run ends, so that a second run meets a sharing
// violation whatever the timing.
#pragma once

#include <limits.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/paths.h"

namespace platform::posix {

// Takes the lock of the open mode on the whole file: SharingViolation when another
// holder's lock conflicts. A file system without locks shares as DOS without SHARE.
FileCondition TakeLock(int fd, OpenMode mode);
void DropLock(int fd);

// Whether another holder has any lock on the file that a writer would meet.
bool OthersHoldALock(int fd);

bool SameFile(const struct stat& a, const struct stat& b);

// A file the run read, held open with an exclusive flock until it is replaced or the
// run ends, with the directory it was read from.
struct HeldFile {
  int fd = -1;
  int directory = -1;            // where it lies; -1 when it was reached otherwise
  char name[NAME_MAX + 1] = {};  // its name there
  char fullPath[PATH_MAX] = {};  // the full path it was opened by
  struct stat status {};         // as it was opened: its identity
  bool closedByRun = false;      // closed by the program, its reader's lock kept
};

// Holds the file open on `located.fd`, which `status` describes, unless this run holds
// it already. A new hold takes the located directory (located.directory becomes -1).
FileCondition HoldForTheRun(Located& located, const struct stat& status, const char* fullPath);

// The reader's lock on the plain file open on `located.fd`, and its hold, as every
// reading of a file takes them.
FileCondition LockAndHold(Located& located, const struct stat& status, const char* fullPath);

HeldFile* HeldFileOf(const struct stat& status);
HeldFile* HeldFileWithDescriptor(int fd);
// The held file that was opened by this full path.
HeldFile* HeldFileForPath(const char* fullPath);

// The reader's lock this run kept on a held file it closed, let go before the run
// opens that file to write.
void LetGoOfReading(const struct stat& status);

// Closes the held file and its directory: its locks go with it.
void ReleaseHold(HeldFile& file);
void ReleaseEveryHold();

}  // namespace platform::posix
