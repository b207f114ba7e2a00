// platform/posix/paths.cpp: the resolver and the locator.
#include "platform/posix/paths.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/conditions.h"

namespace platform::posix {
namespace {

bool SameIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (Raised(a[i]) != Raised(b[i])) return false;
  }
  return true;
}

bool Exists(const char* host) {
  struct stat status {};
  return lstat(host, &status) == 0;
}

// Puts in place of the name at host[start..] (NUL-ended) the entry of its directory
// that it names: the name as given, else raised to capitals, else the first entry in
// byte order that equals it without regard to case. Only the last lists the
// directory. Left as given when none exists; false then.
bool ResolveName(char* host, size_t start) {
  size_t length = strlen(host + start);
  if (Exists(host)) return true;
  char given[NAME_MAX + 1];
  memcpy(given, host + start, length + 1);
  bool raisedDiffers = false;
  for (size_t i = start; i < start + length; ++i) {
    raisedDiffers = raisedDiffers || Raised(host[i]) != host[i];
    host[i] = Raised(host[i]);
  }
  if (raisedDiffers && Exists(host)) return true;

  host[start > 1 ? start - 1 : start] = 0;
  DIR* directory = opendir(start > 1 ? host : "/");
  char best[NAME_MAX + 1] = "";
  if (directory != nullptr) {
    while (dirent* entry = readdir(directory)) {
      if (strlen(entry->d_name) != length || !SameIgnoringCase(entry->d_name, given, length))
        continue;
      if (best[0] == 0 || strcmp(entry->d_name, best) < 0) strcpy(best, entry->d_name);
    }
    closedir(directory);
  }
  if (start > 1) host[start - 1] = '/';
  memcpy(host + start, best[0] != 0 ? best : given, length + 1);
  return best[0] != 0 && Exists(host);
}

// The host path of the full path's names ("C:\MAIL\R" to "/home/ann/Mail/r"), each
// resolved in its directory as it is added; `found` says whether every name was.
FileCondition HostPathOf(const char* fullPath, char* host, bool& found) {
  size_t length = 1;
  host[0] = '/';
  host[1] = 0;
  found = true;
  const char* at = fullPath + 2;
  while (*at != 0) {
    while (*at == '\\') ++at;
    const char* start = at;
    while (*at != 0 && *at != '\\') ++at;
    size_t nameLength = static_cast<size_t>(at - start);
    if (nameLength == 0) break;
    if (nameLength > NAME_MAX || length + 1 + nameLength >= PATH_MAX)
      return FileCondition::InvalidName;
    if (length > 1) host[length++] = '/';
    memcpy(host + length, start, nameLength);
    host[length + nameLength] = 0;
    if (found) found = ResolveName(host, length);
    length += nameLength;
  }
  return FileCondition::None;
}

// The last answer: a full path and the host path it resolved to.
struct Answer {
  bool valid = false;
  char fullPath[PATH_MAX] = {};
  char host[PATH_MAX] = {};
};
constinit Answer answer;
constinit char unresolved[PATH_MAX] = {};  // a path that names nothing (yet)

// Copies a text that fits PATH_MAX bytes with its NUL.
void CopyPath(char* to, const char* from) {
  memcpy(to, from, strlen(from) + 1);
}

// Opens a directory to keep: for reading where the user may, so that it can be flushed,
// else as a place only. -1 with errno on failure.
int OpenDirectoryAt(int base, const char* path) {
  int fd = openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == EACCES) fd = openat(base, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

}  // namespace

char Raised(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte;
}

FileCondition ToHostPath(const char* fullPath, const char*& hostPath) {
  if (!((fullPath[0] == 'C' || fullPath[0] == 'c') && fullPath[1] == ':'))
    return FileCondition::InvalidDrive;
  if (strlen(fullPath) >= PATH_MAX) return FileCondition::InvalidName;
  if (answer.valid && strcmp(answer.fullPath, fullPath) == 0) {
    hostPath = answer.host;
    return FileCondition::None;
  }
  bool found = false;
  FileCondition condition = HostPathOf(fullPath, unresolved, found);
  if (condition != FileCondition::None) return condition;
  hostPath = unresolved;
  if (!found) return FileCondition::None;
  CopyPath(answer.fullPath, fullPath);
  CopyPath(answer.host, unresolved);
  answer.valid = true;
  hostPath = answer.host;
  return FileCondition::None;
}

void ForgetResolvedPath() {
  answer.valid = false;
}

const char* LastNameOf(const char* host) {
  const char* slash = strrchr(host, '/');
  return slash == nullptr ? host : slash + 1;
}

void DirectoryOf(const char* host, char* directory) {
  const char* slash = strrchr(host, '/');
  size_t length = slash == nullptr || slash == host ? 1 : static_cast<size_t>(slash - host);
  memcpy(directory, slash == nullptr ? "/" : host, length);
  directory[length] = 0;
}

bool DirectoryExists(const char* host) {
  char directory[PATH_MAX];
  DirectoryOf(host, directory);
  struct stat status {};
  return stat(directory, &status) == 0 && S_ISDIR(status.st_mode);
}

FileCondition LocateFile(const char* host, int flags, Located& located) {
  constexpr int MOST_LINKS = 40;  // as many as the host follows in one path
  located = Located{};
  char directoryPath[PATH_MAX];
  DirectoryOf(host, directoryPath);
  int directory = OpenDirectoryAt(AT_FDCWD, directoryPath);
  if (directory < 0) return ConditionOf(errno, nullptr, Doing::Opening);
  char name[NAME_MAX + 1];
  CopyPath(name, LastNameOf(host));
  for (int links = 0; links <= MOST_LINKS; ++links) {
    int fd = openat(directory, name, flags | O_NOFOLLOW);
    if (fd >= 0) {
      located.directory = directory;
      CopyPath(located.name, name);
      located.fd = fd;
      return FileCondition::None;
    }
    int error = errno;
    if (links == 0 && error != ELOOP) {
      if (error == ENOENT) {
        located.directory = directory;
        CopyPath(located.name, name);
      } else {
        close(directory);
      }
      return ConditionInDirectory(error, Doing::Opening);
    }
    if (error != ELOOP) break;
    // A link: its target, relative to the directory that holds the link.
    char target[PATH_MAX];
    ssize_t length = readlinkat(directory, name, target, sizeof target - 1);
    if (length <= 0) break;
    target[length] = 0;
    char* slash = strrchr(target, '/');
    const char* targetName = slash == nullptr ? target : slash + 1;
    size_t nameLength = strlen(targetName);
    if (nameLength == 0 || nameLength > NAME_MAX) break;
    memcpy(name, targetName, nameLength + 1);
    if (slash != nullptr) {
      if (slash == target) {
        slash[1] = 0;  // the root
      } else {
        *slash = 0;
      }
      int next = OpenDirectoryAt(directory, target);
      if (next < 0) break;
      close(directory);
      directory = next;
    }
  }
  // A link that leads nowhere name by name: the host's own reading of it decides.
  close(directory);
  int fd = open(host, flags);
  if (fd < 0) return ConditionOf(errno, host, Doing::Opening);
  located.fd = fd;
  return FileCondition::None;
}

}  // namespace platform::posix
