// platform/posix/files.cpp: the file primitives on a POSIX host.
//
// The host has one drive, C:, whose root is / and whose current directory is the
// working directory. Paths are resolved by paths.cpp, sharing is decided by
// sharing.cpp, a file is replaced by replacement.cpp and directories are searched by
// directory_entries.cpp; this file maps the platform's primitives of open files onto
// them.
#include "platform/posix/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/attributes.h"
#include "platform/posix/conditions.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/paths.h"
#include "platform/posix/replacement.h"
#include "platform/posix/sharing.h"

namespace platform::posix {
namespace {

void (*showPendingOutput)() = nullptr;
void (*beforeRead)(long long size) = nullptr;

constexpr int READING = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

void ShowPendingOutput() {
  if (showPendingOutput != nullptr) showPendingOutput();
}

void BeforeFileOperations(void (*show)()) {
  showPendingOutput = show;
}

void BeforeReadingAFile(void (*prepare)(long long size)) {
  beforeRead = prepare;
}

void ReleaseHeldFiles() {
  RemoveProvisionalFiles();
  ReleaseEveryHold();
  ForgetResolvedPath();
  LetEndingSignalsThrough();
}

}  // namespace platform::posix

namespace platform {

using posix::ConditionOf;
using posix::Doing;

// A name holds any byte but the separators and NUL; the services still refuse the
// bytes below 20h and the wildcards in the reply's path.
FileNameRules NameRules() {
  return FileNameRules{true, PATH_MAX + 1, NAME_MAX, false, ""};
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
  posix::ShowPendingOutput();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  // A file to read is opened in its directory, which stays open with it for the run.
  posix::Located located;
  if (mode == OpenMode::Read) {
    condition = posix::LocateFile(host, posix::READING, located);
    if (condition != FileCondition::None) {
      if (located.directory >= 0) close(located.directory);
      return condition;
    }
  } else {
    located.fd = open(host, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (located.fd < 0) return ConditionOf(errno, host, Doing::Opening);
  }
  int fd = located.fd;
  struct stat status {};
  fstat(fd, &status);
  if (S_ISDIR(status.st_mode)) {
    condition = FileCondition::AccessDenied;
  } else if (S_ISREG(status.st_mode)) {
    if (mode == OpenMode::Write) {
      condition =
          posix::IsReadOnlyOpen(fd, status) ? FileCondition::AccessDenied : FileCondition::None;
      if (condition == FileCondition::None) posix::LetGoOfReading(status);
      if (condition == FileCondition::None) condition = posix::TakeLock(fd, mode);
    } else {
      condition = posix::LockAndHold(located, status, path);
      if (condition == FileCondition::None && posix::beforeRead != nullptr)
        posix::beforeRead(status.st_size);
    }
  }
  if (located.directory >= 0) close(located.directory);  // not kept by a hold
  if (condition != FileCondition::None) {
    if (posix::HeldFileWithDescriptor(fd) == nullptr) close(fd);
    return condition;
  }
  // Opened without waiting (a pipe with no writer is at its end); transfers wait. A
  // plain file never waits.
  if (!S_ISREG(status.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  return FileCondition::None;
}

FileCondition CreateFile(const char* path, FileHandle& handle) {
  posix::ShowPendingOutput();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  if (stat(host, &status) == 0 && S_ISREG(status.st_mode) && posix::IsReadOnlyAt(host, status)) {
    return FileCondition::AccessDenied;
  }
  posix::ForgetResolvedPath();  // the host path stays valid until the next resolution
  int fd = open(host, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ConditionOf(errno, host, Doing::Creating);
  handle = fd;
  return FileCondition::None;
}

FileCondition ReadFile(FileHandle handle, char* target, int count, int& got) {
  posix::ShowPendingOutput();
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
  posix::ShowPendingOutput();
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
  // A replacement is written from its start on and never moved: it is at its end.
  if (posix::IsReplacement(handle)) return FileCondition::None;
  if (lseek(handle, 0, SEEK_END) >= 0 || errno == ESPIPE) return FileCondition::None;
  return FileCondition::OtherRefusal;
}

FileCondition CloseFile(FileHandle handle) {
  // A held file stays open with its reader's lock until it is replaced: nobody writes
  // to it meanwhile. Only this run's own opening to write lets the lock go.
  if (posix::HeldFile* file = posix::HeldFileWithDescriptor(handle)) {
    file->closedByRun = true;
    return FileCondition::None;
  }
  if (close(handle) == 0 || errno == EINTR) return FileCondition::None;  // closed in any case
  return ConditionOf(errno, nullptr, Doing::Closing);
}

bool IsCharacterDevice(FileHandle handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return false;
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

FileCondition CreateReplacement(const char* path, FileHandle& handle) {
  posix::ShowPendingOutput();
  // The file read is replaced where it was read. A file not read yet is held first, as
  // a reading would hold it, so that one writer at a time holds for it too.
  posix::HeldFile* file = posix::HeldFileForPath(path);
  if (file == nullptr) {
    const char* host = nullptr;
    FileCondition condition = posix::ToHostPath(path, host);
    if (condition != FileCondition::None) return condition;
    posix::Located located;
    condition = posix::LocateFile(host, posix::READING, located);
    if (condition == FileCondition::FileNotFound && located.directory >= 0) {
      condition = posix::StartReplacement(nullptr, located.directory, located.name, handle);
      if (condition != FileCondition::None) close(located.directory);
      return condition;
    }
    if (condition != FileCondition::None) {
      if (located.directory >= 0) close(located.directory);
      return condition;
    }
    struct stat status {};
    fstat(located.fd, &status);
    condition = S_ISREG(status.st_mode) ? posix::LockAndHold(located, status, path)
                                        : FileCondition::AccessDenied;
    if (located.directory >= 0) close(located.directory);
    file = posix::HeldFileOf(status);
    if (file == nullptr || file->fd != located.fd) close(located.fd);
    if (condition != FileCondition::None) return condition;
    if (file == nullptr) return FileCondition::NoFreeHandle;
  }
  return posix::StartReplacement(file, file->directory, file->name, handle);
}

FileCondition PutReplacementInPlace(FileHandle handle) {
  posix::ShowPendingOutput();
  if (!posix::IsReplacement(handle)) return CloseFile(handle);
  FileCondition condition = posix::FinishReplacement(handle);
  posix::ForgetResolvedPath();
  return condition;
}

void DiscardReplacement(FileHandle handle) {
  if (posix::IsReplacement(handle)) {
    posix::AbandonReplacement(handle);
  } else {
    close(handle);
  }
}

FileCondition DeleteFile(const char* path) {
  posix::ShowPendingOutput();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  if (lstat(host, &status) != 0) return ConditionOf(errno, host, Doing::Removing);
  if (S_ISDIR(status.st_mode)) return FileCondition::AccessDenied;
  struct stat target {};
  if (stat(host, &target) == 0 && S_ISREG(target.st_mode) && posix::IsReadOnlyAt(host, target)) {
    return FileCondition::AccessDenied;
  }
  posix::ForgetResolvedPath();  // the host path stays valid until the next resolution
  if (unlink(host) != 0) return ConditionOf(errno, host, Doing::Removing);
  return FileCondition::None;
}

FileCondition CheckDeleteAllowed(const char* path) {
  posix::ShowPendingOutput();
  if (const posix::HeldFile* file = posix::HeldFileForPath(path))
    return posix::CheckReplaceable(file->fd, file->directory);
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  posix::Located located;
  condition = posix::LocateFile(host, posix::READING, located);
  if (condition == FileCondition::None)
    condition = posix::CheckReplaceable(located.fd, located.directory);
  if (located.fd >= 0) close(located.fd);
  if (located.directory >= 0) close(located.directory);
  return condition;
}

}  // namespace platform
