// platform/win32/sharing.cpp: the table of handles, holds and the run's lock.
#include "platform/win32/sharing.h"

#include "platform/win32/paths.h"
#include "platform/win32/win32_host.h"

namespace platform::win32 {
namespace {

constexpr DWORD HOLD_BYTE_HIGH = 0x40000000;  // the byte at 2^62

}  // namespace

Slot slots[SLOTS];

bool IdentityOf(HANDLE handle, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity = Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                      information.nFileIndexLow};
  return true;
}

bool SameIdentity(const Identity& a, const Identity& b) {
  return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

Slot* SlotOf(FileHandle handle) {
  if (handle < 0 || handle >= SLOTS || slots[handle].kind == Kind::Free) return nullptr;
  return &slots[handle];
}

HANDLE HostHandle(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  return slot == nullptr ? INVALID_HANDLE_VALUE : slot->handle;
}

FileCondition Enter(HANDLE handle, Kind kind, FileHandle& entered) {
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].kind != Kind::Free) continue;
    slots[i].kind = kind;
    slots[i].handle = handle;
    slots[i].closedByServices = false;
    entered = i;
    return FileCondition::None;
  }
  CloseHandle(handle);
  return FileCondition::NoFreeHandle;
}

void Free(int index) {
  if (slots[index].fullPath != nullptr) HeapFree(GetProcessHeap(), 0, slots[index].fullPath);
  slots[index].fullPath = nullptr;
  slots[index].kind = Kind::Free;
  slots[index].handle = INVALID_HANDLE_VALUE;
}

bool KeepFullPath(Slot& slot, const char* path) {
  SIZE_T length = 0;
  while (path[length] != 0) ++length;
  slot.fullPath = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, length + 1));
  if (slot.fullPath == nullptr) return false;
  __builtin_memcpy(slot.fullPath, path, length + 1);
  return true;
}

int HeldSlotWith(const Identity& identity) {
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].kind == Kind::Held && SameIdentity(slots[i].identity, identity)) return i;
  }
  return -1;
}

int HeldSlotFor(const char* path) {
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].kind == Kind::Held && SamePath(slots[i].fullPath, path)) return i;
  }
  return -1;
}

int HeldCount() {
  int count = 0;
  for (const Slot& slot : slots) count += slot.kind == Kind::Held ? 1 : 0;
  return count;
}

void ReleaseHold(int index) {
  CloseHandle(slots[index].handle);
  Free(index);
}

void ReleaseHoldsOn(const char* path) {
  for (int index = HeldSlotFor(path); index >= 0; index = HeldSlotFor(path)) ReleaseHold(index);
}

FileCondition TakeHold(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = HOLD_BYTE_HIGH;
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return FileCondition::None;
  DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION)
    return FileCondition::SharingViolation;
  return FileCondition::None;  // a file system without locks shares as DOS without SHARE does
}

bool OthersHoldALock(HANDLE handle) {
  OVERLAPPED at{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0, HOLD_BYTE_HIGH,
                  &at)) {
    return GetLastError() == ERROR_LOCK_VIOLATION;
  }
  UnlockFileEx(handle, 0, 0, HOLD_BYTE_HIGH, &at);
  return false;
}

void ReleaseEveryHold() {
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].kind == Kind::Held) ReleaseHold(i);
  }
}

}  // namespace platform::win32
