// platform/posix/files.cpp: the open files of a run on Linux: each is opened by its
// path once, into the slot that records what the opening found, and every later step
// on it works through that slot. A plain file read is held for the run from then on.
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
#include "platform/posix/file_table.h"
#include "platform/posix/paths.h"
#include "platform/posix/room_hooks.h"
#include "platform/posix/sharing.h"

namespace platform::posix {
namespace {

// A character device, a pipe or a socket: not a disk file.
bool IsCharacterDeviceOpen(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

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
    condition = TakeHold(*slot, path);
    if (condition != FileCondition::None) {
      ReleaseHold(*slot);
      return condition;
    }
    PrepareForReading(status.st_size);
  }
  if (located.directory >= 0) close(located.directory);
  // Opened without waiting (a pipe with no writer is at its end); transfers wait. A
  // plain file never waits.
  if (!plainFile) fcntl(slot->fd, F_SETFL, fcntl(slot->fd, F_GETFL) & ~O_NONBLOCK);
  opened = slot;
  return FileCondition::None;
}

}  // namespace

void ReleaseEveryFile() {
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

using posix::ConditionOfError;
using posix::FileStep;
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
    condition = ConditionOfError(errno, FileStep::Transferring);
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
  // The directory that is to hold the new file, located as any file is: `parent.fd` is
  // that directory, and `parent.directory` the one that holds it in turn.
  posix::Located parent;
  if (strcmp(directoryPath, "/") == 0) {
    parent.fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent.fd < 0) return ConditionOfError(errno, FileStep::Creating);
  } else {
    condition = posix::LocateFile(directoryPath, O_PATH | O_DIRECTORY | O_CLOEXEC, parent);
    if (condition == FileCondition::FileNotFound) condition = FileCondition::PathNotFound;
    if (condition != FileCondition::None) return condition;
  }
  int fd = openat(parent.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  0666);
  int error = errno;
  close(parent.fd);
  if (parent.directory >= 0) close(parent.directory);
  if (fd < 0) return ConditionOfError(error, FileStep::Creating);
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
    if (errno != EINTR) return ConditionOfError(errno, FileStep::Transferring);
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
    FileCondition condition = ConditionOfError(errno, FileStep::Transferring);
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
  return ConditionOfError(errno, FileStep::Transferring);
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
    slot->closedByServices = true;
    return FileCondition::None;
  }
  if (slot->kind == Kind::Provisional) {
    DiscardReplacement(handle);
    return FileCondition::None;
  }
  int fd = slot->fd;
  posix::Free(*slot);
  if (close(fd) == 0 || errno == EINTR) return FileCondition::None;  // closed in any case
  return ConditionOfError(errno, FileStep::Closing);
}

bool IsCharacterDevice(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  // A held file and a new one that replaces it are plain files, as their opening found.
  return slot != nullptr && slot->kind == Kind::Plain && posix::IsCharacterDeviceOpen(slot->fd);
}

FileCondition DeleteFile(const char* path) {
  posix::ShowPendingOutput();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  if (lstat(host, &status) != 0) return posix::ConditionAtPath(errno, host, FileStep::Removing);
  if (S_ISDIR(status.st_mode)) return FileCondition::AccessDenied;
  struct stat target {};
  if (stat(host, &target) == 0 && S_ISREG(target.st_mode) && posix::IsReadOnlyAt(host, target)) {
    return FileCondition::AccessDenied;
  }
  posix::ForgetResolvedPath();  // the host path stays valid until the next resolution
  if (unlink(host) != 0) return posix::ConditionAtPath(errno, host, FileStep::Removing);
  return FileCondition::None;
}

}  // namespace platform
