// platform/posix/files.cpp: the file primitives on a POSIX host.
//
// The host has one drive, C:, whose root is / and whose current directory is the
// working directory. Each name of a path is looked up without regard to case: an
// exact match first, else the first match in byte order. Attributes come from the
// owner's write permission, the user.DOSATTRIB extended attribute and dot names;
// sharing from open-file-description locks.
#include "platform/posix/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform::posix {
namespace {

// ---- Host paths ----

struct HostPath {
  char bytes[PATH_MAX];
};

bool SameIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The name as the user typed it, when the command line holds one that equals it
// without regard to case: the services raise the path to capitals, the user did not.
bool TypedSpelling(const char* name, size_t length, char* typed) {
  RawBytes tail = CommandTailBytes();
  int at = 0;
  while (at < tail.length) {
    int start = at;
    while (at < tail.length && tail.data[at] != '/' && tail.data[at] != '\\') ++at;
    size_t size = static_cast<size_t>(at - start);
    if (size == length && SameIgnoringCase(tail.data + start, name, length) &&
        memcmp(tail.data + start, name, length) != 0) {
      memcpy(typed, tail.data + start, length);
      typed[length] = 0;
      return true;
    }
    ++at;
  }
  return false;
}

// Puts in place of the name at host[start..] (NUL-ended) the entry of its directory
// that it names: the name as typed when it exists, else the name as given, else the
// first entry in byte order that equals it without regard to case. Left as it is
// when none does.
void FindNameIgnoringCase(char* host, size_t start) {
  size_t length = strlen(host + start);
  char name[NAME_MAX + 1];
  memcpy(name, host + start, length + 1);
  struct stat status {};
  char typed[NAME_MAX + 1];
  if (TypedSpelling(name, length, typed)) {
    memcpy(host + start, typed, length + 1);
    if (lstat(host, &status) == 0) return;
    memcpy(host + start, name, length + 1);
  }
  if (lstat(host, &status) == 0) return;
  host[start > 1 ? start - 1 : start] = 0;
  DIR* directory = opendir(start > 1 ? host : "/");
  char best[NAME_MAX + 1] = "";
  if (directory != nullptr) {
    while (dirent* entry = readdir(directory)) {
      if (strlen(entry->d_name) != length || !SameIgnoringCase(entry->d_name, name, length))
        continue;
      if (best[0] == 0 || strcmp(entry->d_name, best) < 0) strcpy(best, entry->d_name);
    }
    closedir(directory);
  }
  if (start > 1) host[start - 1] = '/';
  memcpy(host + start, best[0] != 0 ? best : name, length + 1);
}

// The host path of a full path ("C:\MAIL\REPLY.MSG" to "/home/ann/Mail/reply.msg").
FileCondition ToHostPath(const char* fullPath, HostPath& host) {
  if (!((fullPath[0] == 'C' || fullPath[0] == 'c') && fullPath[1] == ':'))
    return FileCondition::InvalidDrive;
  size_t length = 1;
  host.bytes[0] = '/';
  host.bytes[1] = 0;
  const char* at = fullPath + 2;
  while (*at != 0) {
    while (*at == '\\') ++at;
    const char* start = at;
    while (*at != 0 && *at != '\\') ++at;
    size_t nameLength = static_cast<size_t>(at - start);
    if (nameLength == 0) break;
    if (nameLength > NAME_MAX || length + 1 + nameLength >= sizeof host.bytes)
      return FileCondition::OtherRefusal;
    if (length > 1) host.bytes[length++] = '/';
    memcpy(host.bytes + length, start, nameLength);
    host.bytes[length + nameLength] = 0;
    FindNameIgnoringCase(host.bytes, length);
    length += nameLength;
  }
  return FileCondition::None;
}

// The directory part of a host path, into `directory`.
void DirectoryOf(const char* host, char* directory) {
  const char* slash = strrchr(host, '/');
  size_t length = slash == nullptr || slash == host ? 1 : static_cast<size_t>(slash - host);
  memcpy(directory, slash == nullptr ? "/" : host, length);
  directory[length] = 0;
}

const char* LastNameOf(const char* host) {
  const char* slash = strrchr(host, '/');
  return slash == nullptr ? host : slash + 1;
}

bool DirectoryExists(const char* host) {
  char directory[PATH_MAX];
  DirectoryOf(host, directory);
  struct stat status {};
  return stat(directory, &status) == 0 && S_ISDIR(status.st_mode);
}

// ---- Conditions ----

enum class Doing { Opening, Creating, Transferring, Closing, Removing, Searching };

// What a failed call's errno says, in the platform's terms.
FileCondition ConditionOf(int error, const char* host, Doing doing) {
  switch (error) {
    case ENOENT:
      return host != nullptr && DirectoryExists(host) ? FileCondition::FileNotFound
                                                      : FileCondition::PathNotFound;
    case ENOTDIR:
      return FileCondition::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return FileCondition::AccessDenied;
    case ELOOP:  // a loop of symbolic links leads to no file
      return FileCondition::FileNotFound;
    case EROFS:
      return FileCondition::WriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      if (doing == Doing::Creating) return FileCondition::DirectoryFull;
      return doing == Doing::Transferring || doing == Doing::Closing ? FileCondition::DiskFull
                                                                     : FileCondition::OtherRefusal;
    case EMFILE:
    case ENFILE:
      return FileCondition::NoFreeHandle;
    case ENOMEDIUM:
      return FileCondition::DriveNotReady;
    case EMEDIUMTYPE:
      return FileCondition::UnknownMedia;
    case ENXIO:
    case ENODEV:
      return FileCondition::UnknownUnit;
    case EIO:
      return FileCondition::DeviceFailure;
    case ENOMEM:
      return FileCondition::NotEnoughMemory;
    case ENAMETOOLONG:
      return FileCondition::InvalidName;
    case EAGAIN:
      return FileCondition::SharingViolation;
    case EDEADLK:
      return FileCondition::LockViolation;
    default:
      return FileCondition::OtherRefusal;
  }
}

// ---- Attributes ----

constexpr unsigned DOS_READ_ONLY = 0x01;
constexpr unsigned DOS_HIDDEN = 0x02;
constexpr unsigned DOS_SYSTEM = 0x04;

// The DOS attributes kept in user.DOSATTRIB, in its text form ("0x21"); 0 when the
// attribute is missing or in another form.
unsigned DosAttributes(const char* host) {
  char value[32];
  ssize_t length = getxattr(host, "user.DOSATTRIB", value, sizeof value - 1);
  if (length < 3) return 0;
  value[length] = 0;
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  char* end = nullptr;
  unsigned long bits = strtoul(value + 2, &end, 16);
  return end == value + 2 ? 0 : static_cast<unsigned>(bits);
}

bool IsReadOnly(const char* host, const struct stat& status) {
  return (status.st_mode & S_IWUSR) == 0 || (DosAttributes(host) & DOS_READ_ONLY) != 0;
}

// ---- Sharing ----

// Readers share the whole file; a writer shares it with nobody.
FileCondition TakeLock(int fd, OpenMode mode) {
  struct flock lock {};
  lock.l_type = mode == OpenMode::Read ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return FileCondition::None;
  if (errno == EAGAIN || errno == EACCES) return FileCondition::SharingViolation;
  return FileCondition::None;  // a file system without locks shares as DOS without SHARE does
}

// ---- Provisional replacement files ----

constexpr int MOST_REPLACEMENTS = 4;
constexpr char PROVISIONAL_SUFFIX[] = ".riveton-new";

struct Replacement {
  volatile sig_atomic_t inUse = 0;
  int fd = -1;
  char provisional[PATH_MAX];
  char target[PATH_MAX];
};
Replacement replacements[MOST_REPLACEMENTS];

Replacement* ReplacementFor(int fd) {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse && replacement.fd == fd) return &replacement;
  }
  return nullptr;
}

// The provisional file's name: hidden, beside the target, derived from its name so
// that one left by a killed run is found and cleared by the next.
bool ProvisionalPathFor(const char* target, char* provisional) {
  char directory[PATH_MAX];
  DirectoryOf(target, directory);
  const char* name = LastNameOf(target);
  size_t room = NAME_MAX - 1 - (sizeof PROVISIONAL_SUFFIX - 1);
  size_t nameLength = strlen(name) < room ? strlen(name) : room;
  size_t directoryLength = strlen(directory);
  if (directoryLength + 2 + nameLength + sizeof PROVISIONAL_SUFFIX >= PATH_MAX) return false;
  char* at = provisional;
  memcpy(at, directory, directoryLength);
  at += directoryLength;
  if (directoryLength > 1) *at++ = '/';
  *at++ = '.';
  memcpy(at, name, nameLength);
  at += nameLength;
  memcpy(at, PROVISIONAL_SUFFIX, sizeof PROVISIONAL_SUFFIX);
  return true;
}

// ---- Directory entries ----

// The entry at the host path, under the name; a dangling link is no ordinary file.
void FillEntry(const char* host, const char* name, DirectoryEntry& entry) {
  entry = DirectoryEntry{};
  strcpy(entry.name, name);
  struct stat status {};
  if (stat(host, &status) != 0) return;
  unsigned attributes = DosAttributes(host);
  entry.ordinary = S_ISREG(status.st_mode);
  entry.directory = S_ISDIR(status.st_mode);
  entry.readOnly = (status.st_mode & S_IWUSR) == 0 || (attributes & DOS_READ_ONLY) != 0;
  entry.hidden = name[0] == '.' || (attributes & DOS_HIDDEN) != 0;
  entry.system = (attributes & DOS_SYSTEM) != 0;
}

struct Search {
  DIR* directory = nullptr;
  char host[PATH_MAX];
};
Search search;

void EndSearch() {
  if (search.directory != nullptr) closedir(search.directory);
  search.directory = nullptr;
}

}  // namespace

void RemoveProvisionalFiles() {
  for (Replacement& replacement : replacements) {
    if (!replacement.inUse) continue;
    close(replacement.fd);
    unlink(replacement.provisional);
    replacement.inUse = 0;
  }
}

void RemoveProvisionalFilesFromSignal() {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse) unlink(replacement.provisional);
  }
}

}  // namespace platform::posix

namespace platform {

using posix::ConditionOf;
using posix::Doing;
using posix::HostPath;

FileNameRules NameRules() {
  return FileNameRules{true, PATH_MAX + 1, NAME_MAX};
}

char CurrentDrive() {
  return 'C';
}

bool CurrentDirectory(char drive, char* target, int capacity, int& length) {
  if (drive != 'C' && drive != 'c') return false;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return false;
  const char* at = directory[0] == '/' ? directory + 1 : directory;
  int size = static_cast<int>(strlen(at));
  if (size > capacity) return false;
  for (int i = 0; i < size; ++i) target[i] = at[i] == '/' ? '\\' : at[i];
  length = size;
  return true;
}

FileCondition OpenFile(const char* path, OpenMode mode, FileHandle& handle) {
  HostPath host;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  int flags = (mode == OpenMode::Read ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(host.bytes, flags);
  if (fd < 0) return ConditionOf(errno, host.bytes, Doing::Opening);
  struct stat status {};
  fstat(fd, &status);
  condition = FileCondition::None;
  if (S_ISDIR(status.st_mode)) {
    condition = FileCondition::AccessDenied;
  } else if (S_ISREG(status.st_mode)) {
    if (mode == OpenMode::Write && posix::IsReadOnly(host.bytes, status))
      condition = FileCondition::AccessDenied;
    if (condition == FileCondition::None) condition = posix::TakeLock(fd, mode);
  }
  if (condition != FileCondition::None) {
    close(fd);
    return condition;
  }
  // Opened without waiting (a pipe with no writer is at its end); transfers wait.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  return FileCondition::None;
}

FileCondition CreateFile(const char* path, FileHandle& handle) {
  HostPath host;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  if (stat(host.bytes, &status) == 0 && S_ISREG(status.st_mode) &&
      posix::IsReadOnly(host.bytes, status)) {
    return FileCondition::AccessDenied;
  }
  int fd = open(host.bytes, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ConditionOf(errno, host.bytes, Doing::Creating);
  handle = fd;
  return FileCondition::None;
}

FileCondition ReadFile(FileHandle handle, char* target, int count, int& got) {
  for (;;) {
    ssize_t result = read(handle, target, static_cast<size_t>(count));
    if (result >= 0) {
      got = static_cast<int>(result);
      return FileCondition::None;
    }
    if (errno != EINTR) return ConditionOf(errno, nullptr, Doing::Transferring);
  }
}

FileCondition WriteFile(FileHandle handle, const char* bytes, int count, int& written) {
  written = 0;
  while (written < count) {
    ssize_t result = write(handle, bytes + written, static_cast<size_t>(count - written));
    if (result > 0) {
      written += static_cast<int>(result);
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result == 0) return FileCondition::None;
    FileCondition condition = ConditionOf(errno, nullptr, Doing::Transferring);
    // A full disk shows as bytes not taken.
    return condition == FileCondition::DiskFull ? FileCondition::None : condition;
  }
  return FileCondition::None;
}

FileCondition TruncateFile(FileHandle handle) {
  off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0) return FileCondition::None;  // a device or a pipe has nothing to cut
  if (ftruncate(handle, position) == 0 || errno == EINVAL) return FileCondition::None;
  return ConditionOf(errno, nullptr, Doing::Transferring);
}

FileCondition SeekToEnd(FileHandle handle) {
  if (lseek(handle, 0, SEEK_END) >= 0 || errno == ESPIPE) return FileCondition::None;
  return FileCondition::OtherRefusal;
}

FileCondition CloseFile(FileHandle handle) {
  if (close(handle) == 0 || errno == EINTR) return FileCondition::None;  // closed in any case
  return ConditionOf(errno, nullptr, Doing::Closing);
}

bool IsCharacterDevice(FileHandle handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return false;
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

FileCondition CreateReplacement(const char* path, FileHandle& handle) {
  posix::Replacement* replacement = nullptr;
  for (posix::Replacement& free : posix::replacements) {
    if (!free.inUse) replacement = &free;
  }
  if (replacement == nullptr) return FileCondition::NoFreeHandle;

  HostPath host;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  // Through a symbolic link the link's target is replaced; the link stays.
  struct stat status {};
  bool exists = stat(host.bytes, &status) == 0;
  if (!exists || realpath(host.bytes, replacement->target) == nullptr) {
    strcpy(replacement->target, host.bytes);
  }
  if (!posix::ProvisionalPathFor(replacement->target, replacement->provisional))
    return FileCondition::OtherRefusal;

  // A provisional file left by a killed run is ours; unlink never follows a link.
  unlink(replacement->provisional);
  mode_t mode = exists ? (status.st_mode & 07777) : 0666;
  int fd = open(replacement->provisional,
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return ConditionOf(errno, replacement->provisional, Doing::Creating);
  if (exists) {
    fchmod(fd, mode);  // private mail stays private, whatever the umask
    if (geteuid() == 0 && fchown(fd, status.st_uid, status.st_gid) != 0) {
      // the new file then belongs to root; its permission bits still hold
    }
  }
  replacement->fd = fd;
  replacement->inUse = 1;
  handle = fd;
  return FileCondition::None;
}

FileCondition PutReplacementInPlace(FileHandle handle) {
  posix::Replacement* replacement = posix::ReplacementFor(handle);
  if (replacement == nullptr) return CloseFile(handle);
  FileCondition condition = FileCondition::None;
  if (fsync(handle) != 0) condition = ConditionOf(errno, nullptr, Doing::Closing);
  if (close(handle) != 0 && errno != EINTR && condition == FileCondition::None) {
    condition = ConditionOf(errno, nullptr, Doing::Closing);
  }
  if (condition == FileCondition::None &&
      rename(replacement->provisional, replacement->target) != 0) {
    condition = ConditionOf(errno, replacement->target, Doing::Closing);
  }
  // The file's bytes are on the disk before the rename: after a crash the name holds
  // either the whole old reply or the whole new one.
  if (condition != FileCondition::None) unlink(replacement->provisional);
  replacement->inUse = 0;
  return condition;
}

void DiscardReplacement(FileHandle handle) {
  posix::Replacement* replacement = posix::ReplacementFor(handle);
  close(handle);
  if (replacement == nullptr) return;
  unlink(replacement->provisional);
  replacement->inUse = 0;
}

FileCondition FindNextEntry(DirectoryEntry& entry) {
  if (posix::search.directory == nullptr) return FileCondition::NoMoreFiles;
  for (;;) {
    errno = 0;
    dirent* found = readdir(posix::search.directory);
    if (found == nullptr) {
      int error = errno;
      posix::EndSearch();
      return error == 0 ? FileCondition::NoMoreFiles
                        : ConditionOf(error, nullptr, Doing::Searching);
    }
    const char* name = found->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strlen(name) >= sizeof entry.name)
      continue;
    char host[PATH_MAX];
    size_t directoryLength = strlen(posix::search.host);
    if (directoryLength + 1 + strlen(name) >= sizeof host) continue;
    strcpy(host, posix::search.host);
    if (directoryLength > 1) strcat(host, "/");
    strcat(host, name);

    posix::FillEntry(host, name, entry);
    return FileCondition::None;
  }
}

FileCondition FindFirstEntry(const char* directoryPath, DirectoryEntry& entry) {
  posix::EndSearch();
  HostPath host;
  FileCondition condition = posix::ToHostPath(directoryPath, host);
  if (condition != FileCondition::None) return condition;
  posix::search.directory = opendir(host.bytes);
  if (posix::search.directory == nullptr) return ConditionOf(errno, host.bytes, Doing::Searching);
  strcpy(posix::search.host, host.bytes);
  return FindNextEntry(entry);
}

FileCondition LookUpEntry(const char* path, DirectoryEntry& entry) {
  posix::EndSearch();
  HostPath host;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  const char* name = posix::LastNameOf(host.bytes);
  if (strlen(name) >= sizeof entry.name) return FileCondition::InvalidName;
  struct stat status {};
  if (lstat(host.bytes, &status) != 0) return ConditionOf(errno, host.bytes, Doing::Searching);
  posix::FillEntry(host.bytes, name, entry);
  return FileCondition::None;
}

FileCondition DeleteFile(const char* path) {
  HostPath host;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  if (lstat(host.bytes, &status) != 0) return ConditionOf(errno, host.bytes, Doing::Removing);
  if (S_ISDIR(status.st_mode)) return FileCondition::AccessDenied;
  struct stat target {};
  if (stat(host.bytes, &target) == 0 && S_ISREG(target.st_mode) &&
      posix::IsReadOnly(host.bytes, target)) {
    return FileCondition::AccessDenied;
  }
  if (unlink(host.bytes) != 0) return ConditionOf(errno, host.bytes, Doing::Removing);
  return FileCondition::None;
}

FileCondition CheckDeleteAllowed(const char* path) {
  HostPath host;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  // A file reached through a link is replaced in its target's directory.
  char target[PATH_MAX];
  if (realpath(host.bytes, target) == nullptr)
    return ConditionOf(errno, host.bytes, Doing::Removing);
  struct stat file {};
  if (stat(target, &file) != 0) return ConditionOf(errno, target, Doing::Removing);
  char directory[PATH_MAX];
  posix::DirectoryOf(target, directory);
  if (faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0)
    return ConditionOf(errno, directory, Doing::Removing);
  struct stat folder {};
  uid_t user = geteuid();
  if (stat(directory, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && user != 0 &&
      user != file.st_uid && user != folder.st_uid) {
    return FileCondition::AccessDenied;  // a sticky directory lets only owners remove
  }
  return FileCondition::None;
}

}  // namespace platform
