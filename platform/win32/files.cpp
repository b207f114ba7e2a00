// platform/win32/files.cpp: the open files of a run on Windows, each a slot of the
// table of handles, with the file's own attributes and DOS's share modes: a plain file
// read is held for the run from its opening on, and is found then to be open or locked
// in no other program.
#include "platform/win32/windows_api.h"

#include "platform/platform.h"
#include "platform/win32/conditions.h"
#include "platform/win32/file_table.h"
#include "platform/win32/paths.h"
#include "platform/win32/sharing.h"
#include "platform/win32/win32_host.h"

namespace platform {

using win32::FileStep;
using win32::LastError;
using win32::WidePath;

namespace {

// The host's handle entered in the table as a plain file; with no room left it is
// closed again.
FileCondition EnterPlain(HANDLE file, FileHandle& handle) {
  win32::Slot* slot = win32::Enter(win32::Kind::Plain, file);
  if (slot == nullptr) {
    CloseHandle(file);
    return FileCondition::NoFreeHandle;
  }
  handle = win32::HandleOf(*slot);
  return FileCondition::None;
}

}  // namespace

// On Windows the run holds MOST_HELD files at most (one read beyond them is a plain
// entry), and this run's own opening or making of a file to write, or its removal,
// ends the run's hold on it. A file to read that another program has open or locked is
// refused, below.
FileCondition OpenFile(const char* path, OpenMode mode, FileHandle& handle) {
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;
  if (mode == OpenMode::Write) {
    win32::ReleaseHoldsOn(path);
    DWORD attributes = GetFileAttributesW(wide.units);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
      return FileCondition::AccessDenied;
    HANDLE file = CreateFileW(wide.units, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError(FileStep::Opening);
    return EnterPlain(file, handle);
  }

  // A file that another program has open or locked cannot be replaced until it lets go:
  // that is found out here, before the run has read or written anything, with an open
  // that shares the file with nobody. It is for writing where the run may write the
  // file, so that its test of others' locks is a writer's (under Wine a Linux process's
  // read lock stands only in a writer's way). (One this run holds already is its own.)
  if (!win32::IsDevicePath(wide) && win32::HeldSlotFor(path) == nullptr) {
    HANDLE alone = CreateFileW(wide.units, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alone == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      alone = CreateFileW(wide.units, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (alone == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
      return FileCondition::SharingViolation;
    if (alone != INVALID_HANDLE_VALUE) {
      bool locked = GetFileType(alone) == FILE_TYPE_DISK && win32::OthersHoldALock(alone);
      CloseHandle(alone);
      if (locked) return FileCondition::SharingViolation;
    }
  }
  HANDLE file = CreateFileW(wide.units, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(FileStep::Opening);
  if (GetFileType(file) != FILE_TYPE_DISK) return EnterPlain(file, handle);
  win32::Identity identity;
  bool known = win32::IdentityOf(file, identity);
  if (known && win32::HeldSlotWith(identity) != nullptr)  // held already by this run
    return EnterPlain(file, handle);
  condition = win32::TakeHoldLock(file);
  if (condition != FileCondition::None) {
    CloseHandle(file);
    return condition;
  }
  bool held = known && win32::HeldCount() < win32::MOST_HELD;
  condition = EnterPlain(file, handle);
  if (condition != FileCondition::None || !held) return condition;
  win32::Slot& slot = win32::slots[handle];
  slot.identity = identity;
  condition = win32::TakeHold(slot, path);
  if (condition != FileCondition::None) win32::ReleaseHold(slot);
  return condition;
}

FileCondition CreateFile(const char* path, FileHandle& handle) {
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;
  win32::ReleaseHoldsOn(path);
  DWORD attributes = GetFileAttributesW(wide.units);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return FileCondition::AccessDenied;
  HANDLE file = CreateFileW(wide.units, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(FileStep::Creating);
  return EnterPlain(file, handle);
}

FileCondition ReadFile(FileHandle handle, char* target, int count, int& got) {
  DWORD read = 0;
  got = 0;
  if (::ReadFile(win32::HostHandle(handle), target, static_cast<DWORD>(count), &read, nullptr)) {
    got = static_cast<int>(read);
    return FileCondition::None;
  }
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return FileCondition::None;
  return win32::ConditionOfError(error, FileStep::Transferring);
}

FileCondition WriteFile(FileHandle handle, const char* bytes, int count, int& written) {
  HANDLE file = win32::HostHandle(handle);
  written = 0;
  while (written < count) {
    DWORD taken = 0;
    if (!::WriteFile(file, bytes + written, static_cast<DWORD>(count - written), &taken, nullptr)) {
      DWORD error = GetLastError();
      // A full disk shows as bytes not taken.
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return FileCondition::None;
      return win32::ConditionOfError(error, FileStep::Transferring);
    }
    if (taken == 0) return FileCondition::None;
    written += static_cast<int>(taken);
  }
  return FileCondition::None;
}

FileCondition TruncateFile(FileHandle handle) {
  HANDLE file = win32::HostHandle(handle);
  if (GetFileType(file) != FILE_TYPE_DISK) return FileCondition::None;  // nothing to cut
  if (SetEndOfFile(file)) return FileCondition::None;
  return LastError(FileStep::Transferring);
}

FileCondition SeekToEnd(FileHandle handle) {
  HANDLE file = win32::HostHandle(handle);
  if (GetFileType(file) != FILE_TYPE_DISK) return FileCondition::None;
  LARGE_INTEGER none{};
  if (SetFilePointerEx(file, none, nullptr, FILE_END)) return FileCondition::None;
  return FileCondition::OtherRefusal;
}

FileCondition CloseFile(FileHandle handle) {
  win32::Slot* slot = win32::SlotOf(handle);
  if (slot == nullptr) return FileCondition::None;
  // A held file stays open for the hold; only the services are done with it.
  if (slot->kind == win32::Kind::Held) {
    slot->closedByServices = true;
    return FileCondition::None;
  }
  BOOL closed = CloseHandle(slot->handle);
  win32::Free(*slot);
  return closed ? FileCondition::None : LastError(FileStep::Closing);
}

bool IsCharacterDevice(FileHandle handle) {
  DWORD type = GetFileType(win32::HostHandle(handle));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

FileCondition DeleteFile(const char* path) {
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;
  win32::ReleaseHoldsOn(path);
  DWORD attributes = GetFileAttributesW(wide.units);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError(FileStep::Removing);
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
    return FileCondition::AccessDenied;
  if (!DeleteFileW(wide.units)) return LastError(FileStep::Removing);
  // A read-only mount under Wine reports the removal done and keeps the file.
  if (GetFileAttributesW(wide.units) != INVALID_FILE_ATTRIBUTES)
    return FileCondition::WriteProtected;
  return FileCondition::None;
}

}  // namespace platform
