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

// A character device, a pipe or a socket: not a disk file.
bool IsCharacterDeviceOpen(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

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
  for (Slot& slot : slots) {
    if (slot.kind != Kind::Plain) continue;
    close(slot.fd);
    Free(slot);
  }
  ForgetResolvedPath();
  LetEndingSignalsThrough();
}

}  // namespace platform::posix

namespace platform {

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

}  // namespace platform

namespace platform::posix {
namespace {

constexpr int WRITING = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The file at the full path opened as OpenFile opens it, into a slot: a plain file
// read is held for the run unless this run holds it already.
FileCondition Open(const char* path, OpenMode mode, Slot*& opened) {
  const char* host = nullptr;
  FileCondition condition = ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  Located located;
  condition = LocateFile(host, mode == OpenMode::Read ? READING : WRITING, located);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  fstat(located.fd, &status);
  Identity identity = IdentityOf(status);
  bool plainFile = S_ISREG(status.st_mode);
  if (S_ISDIR(status.st_mode)) {
    condition = FileCondition::AccessDenied;
  } else if (plainFile && mode == OpenMode::Write) {
    condition =
        IsReadOnlyOpen(located.fd, status) ? FileCondition::AccessDenied : FileCondition::None;
    if (condition == FileCondition::None) LetGoOfReading(identity);
    if (condition == FileCondition::None) condition = TakeLock(located.fd, mode);
  } else if (plainFile) {
    condition = TakeLock(located.fd, mode);
  }
  Slot* slot = nullptr;
  if (condition == FileCondition::None) {
    slot = Enter(Kind::Plain, located.fd);
    if (slot == nullptr) condition = FileCondition::NoFreeHandle;
  }
  if (condition != FileCondition::None) {
    close(located.fd);
    if (located.directory >= 0) close(located.directory);
    return condition;
  }
  slot->identity = identity;
  if (plainFile && mode == OpenMode::Read && HeldSlotWith(identity) == nullptr) {
    slot->directory = located.directory;
    located.directory = -1;
    memcpy(slot->name, located.name, sizeof slot->name);
    condition = Hold(*slot, path);
    if (condition != FileCondition::None) {
      ReleaseHold(*slot);
      return condition;
    }
    if (beforeRead != nullptr) beforeRead(status.st_size);
  }
  if (located.directory >= 0) close(located.directory);
  // Opened without waiting (a pipe with no writer is at its end); transfers wait. A
  // plain file never waits.
  if (!plainFile) fcntl(slot->fd, F_SETFL, fcntl(slot->fd, F_GETFL) & ~O_NONBLOCK);
  opened = slot;
  return FileCondition::None;
}

// The file the run read, as a replacement finds it; a file not read yet is opened and
// held first, as a reading would hold it, so that one writer at a time holds for it
// too.
FileCondition HeldForReplacing(const char* path, Slot*& held) {
  held = HeldSlotFor(path);
  if (held != nullptr) return FileCondition::None;
  Slot* opened = nullptr;
  FileCondition condition = Open(path, OpenMode::Read, opened);
  if (condition != FileCondition::None) return condition;
  if (opened->kind == Kind::Held) {
    opened->closedByProgram = true;
    held = opened;
    return FileCondition::None;
  }
  // A device or a pipe has nothing to replace; a file read by another path is
  // replaced through the hold of that reading.
  held = HeldSlotWith(opened->identity);
  close(opened->fd);
  Free(*opened);
  return held != nullptr ? FileCondition::None : FileCondition::AccessDenied;
}

}  // namespace
}  // namespace platform::posix

namespace platform {

using posix::ConditionInDirectory;
using posix::ConditionOf;
using posix::Doing;
using posix::Kind;
using posix::Slot;
using posix::SlotOf;

FileCondition OpenFile(const char* path, OpenMode mode, FileHandle& handle) {
  posix::ShowPendingOutput();
  Slot* slot = nullptr;
  FileCondition condition = posix::Open(path, mode, slot);
  if (condition == FileCondition::None) handle = posix::HandleOf(*slot);
  return condition;
}

FileCondition CreateFile(const char* path, FileHandle& handle) {
  posix::ShowPendingOutput();
  Slot* slot = nullptr;
  FileCondition condition = posix::Open(path, OpenMode::Write, slot);
  if (condition == FileCondition::None) {
    // An existing file is cut to nothing.
    if (posix::IsCharacterDeviceOpen(slot->fd) || ftruncate(slot->fd, 0) == 0 || errno == EINVAL) {
      handle = posix::HandleOf(*slot);
      return FileCondition::None;
    }
    condition = ConditionOf(errno, nullptr, Doing::Transferring);
    close(slot->fd);
    posix::Free(*slot);
    return condition;
  }
  if (condition != FileCondition::FileNotFound) return condition;
  // A new file is made in the directory that holds its name, never through a link.
  const char* host = nullptr;
  condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  char name[NAME_MAX + 1];
  memcpy(name, posix::LastNameOf(host), strlen(posix::LastNameOf(host)) + 1);
  char directoryPath[PATH_MAX];
  posix::DirectoryOf(host, directoryPath);
  posix::ForgetResolvedPath();  // the path is made: its answer changes
  posix::Located directory;
  if (strcmp(directoryPath, "/") == 0) {
    directory.fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory.fd < 0) return ConditionInDirectory(errno, Doing::Creating);
  } else {
    condition = posix::LocateFile(directoryPath, O_PATH | O_DIRECTORY | O_CLOEXEC, directory);
    if (condition == FileCondition::FileNotFound) condition = FileCondition::PathNotFound;
    if (condition != FileCondition::None) return condition;
  }
  int fd = openat(directory.fd, name,
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  int error = errno;
  close(directory.fd);
  if (directory.directory >= 0) close(directory.directory);
  if (fd < 0) return ConditionInDirectory(error, Doing::Creating);
  slot = posix::Enter(Kind::Plain, fd);
  if (slot == nullptr) {
    close(fd);
    return FileCondition::NoFreeHandle;
  }
  handle = posix::HandleOf(*slot);
  return FileCondition::None;
}

FileCondition ReadFile(FileHandle handle, char* target, int count, int& got) {
  posix::ShowPendingOutput();
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return FileCondition::OtherRefusal;
  for (;;) {
    ssize_t result = read(slot->fd, target, static_cast<size_t>(count));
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
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return FileCondition::OtherRefusal;
  while (written < count) {
    ssize_t result = write(slot->fd, bytes + written, static_cast<size_t>(count - written));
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
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return FileCondition::OtherRefusal;
  off_t position = lseek(slot->fd, 0, SEEK_CUR);
  if (position < 0) return FileCondition::None;  // a device or a pipe has nothing to cut
  if (ftruncate(slot->fd, position) == 0 || errno == EINVAL) return FileCondition::None;
  return ConditionOf(errno, nullptr, Doing::Transferring);
}

FileCondition SeekToEnd(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return FileCondition::OtherRefusal;
  if (lseek(slot->fd, 0, SEEK_END) >= 0 || errno == ESPIPE) return FileCondition::None;
  return FileCondition::OtherRefusal;
}

FileCondition CloseFile(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return FileCondition::None;
  // A held file stays open with its reader's lock until it is replaced: nobody writes
  // to it meanwhile. Only this run's own opening to write lets the lock go.
  if (slot->kind == Kind::Held) {
    slot->closedByProgram = true;
    return FileCondition::None;
  }
  if (slot->kind == Kind::Provisional) {
    posix::AbandonReplacement(*slot);
    return FileCondition::None;
  }
  int fd = slot->fd;
  posix::Free(*slot);
  if (close(fd) == 0 || errno == EINTR) return FileCondition::None;  // closed in any case
  return ConditionOf(errno, nullptr, Doing::Closing);
}

bool IsCharacterDevice(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  return slot != nullptr && posix::IsCharacterDeviceOpen(slot->fd);
}

FileCondition CreateReplacement(const char* path, FileHandle& handle) {
  posix::ShowPendingOutput();
  Slot* held = nullptr;
  FileCondition condition = posix::HeldForReplacing(path, held);
  if (condition != FileCondition::None) return condition;
  return posix::StartReplacement(*held, handle);
}

FileCondition PutReplacementInPlace(FileHandle handle) {
  posix::ShowPendingOutput();
  Slot* slot = SlotOf(handle);
  if (slot == nullptr || slot->kind != Kind::Provisional) return CloseFile(handle);
  FileCondition condition = posix::FinishReplacement(*slot);
  posix::ForgetResolvedPath();
  return condition;
}

void DiscardReplacement(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  if (slot != nullptr && slot->kind == Kind::Provisional) {
    posix::AbandonReplacement(*slot);
  } else {
    CloseFile(handle);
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
  if (const Slot* held = posix::HeldSlotFor(path)) return posix::CheckReplaceable(*held);
  // A file not read: looked at as a reading would open it, and let go.
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  posix::Located located;
  condition = posix::LocateFile(host, posix::READING, located);
  if (condition != FileCondition::None) return condition;
  Slot looked;
  looked.fd = located.fd;
  looked.directory = located.directory;
  condition = posix::CheckReplaceable(looked);
  close(located.fd);
  if (located.directory >= 0) close(located.directory);
  return condition;
}

}  // namespace platform
