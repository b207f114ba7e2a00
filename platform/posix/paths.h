// platform/posix/paths.h: from the services' full paths to the host's files. The
// resolver maps "C:\MAIL\REPLY.MSG" to a host path name by name, once for a path; the
// locator then opens the directory that holds the file and the file in it, so that
// every later step on that file works through those descriptors and never walks the
// path again.
#pragma once

#include <fcntl.h>
#include <limits.h>

#include "platform/platform.h"
#include "platform/posix/conditions.h"

namespace platform::posix {

// How a file is opened to read and to write: never as the controlling terminal, and
// without waiting (a pipe without a writer opens at its end).
constexpr int READING = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int WRITING = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

char Raised(char byte);

// The host path of a full path, resolved name by name: at each position the name as
// given (as typed, for a path from the command line), else the name raised to
// capitals, else the first entry in byte order that equals it without regard to case.
// The answer for a path that exists is kept, so that every operation of a run on one
// path meets the same names; it stands until ForgetResolvedPath. The host path stays
// valid until the next call.
FileCondition ToHostPath(const char* fullPath, const char*& hostPath);
void ForgetResolvedPath();

// The last name of a host path, and its directory part (into PATH_MAX bytes).
const char* LastNameOf(const char* host);
void DirectoryOf(const char* host, char* directory);

// What a failed call that named the whole host path met: ConditionOfError's answer,
// but a missing name whose directory is not there either is a missing directory.
FileCondition ConditionAtPath(int error, const char* host, FileStep step);

// A file found in the directory that holds it.
struct Located {
  int directory = -1;            // open for the caller; -1 when the file was reached otherwise
  char name[NAME_MAX + 1] = {};  // its name there, never a link
  int fd = -1;                   // the file, opened
};

// Opens the directory that holds the file at the host path and, in it, the file with
// `flags`. Links are followed, at every name of the path, only where the host's rule
// for links in sticky world-writable directories lets this runner follow them,
// whatever the machine's setting of that rule: another's link there is AccessDenied.
// A link in the last name is followed link by link, each relative to the directory
// that holds it, so that `directory` is where the file opened lies. A link in /proc
// (/proc/PID/cwd, /dev/stdin's /proc/self/fd/0) is followed by the host, never read:
// on the way, the directory it gives is the next; at the last name, the file it gives
// has no directory. Otherwise too the walk ends as the host's own open of the path
// would: a name over NAME_MAX, a separator after a last name that is no directory. On
// failure nothing is left open.
FileCondition LocateFile(const char* host, int flags, Located& located);

}  // namespace platform::posix
