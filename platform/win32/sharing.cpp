// platform/win32/sharing.cpp: the run's lock, and its holds.
#include "platform/win32/sharing.h"

#include "platform/win32/win32_host.h"

namespace platform::win32 {
namespace {

// Serves as the high half of the hold's offset and of the probe's length, so the probed range, 0
// to 2^62 - 1, stops just short of the hold byte.
constexpr DWORD HOLD_BYTE_HIGH = 0x40000000;  // the byte at 2^62

}  // namespace

FileCondition TakeHoldLock(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = HOLD_BYTE_HIGH;
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return FileCondition::None;
  DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION)
    return FileCondition::SharingViolation;
  return FileCondition::None;  // a file system without locks shares as DOS without SHARE does
}

FileCondition TakeHold(Slot& slot, const char* fullPath) {
  // Marked before the allocation, so that after NotEnoughMemory ReleaseEveryHold still finds the
  // slot and closes its handle.
  slot.kind = Kind::Held;
  SIZE_T length = 0;
  while (fullPath[length] != 0) ++length;
  slot.fullPath = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, length + 1));
  if (slot.fullPath == nullptr) return FileCondition::NotEnoughMemory;
  __builtin_memcpy(slot.fullPath, fullPath, length + 1);
  return FileCondition::None;
}

bool OthersHoldALock(HANDLE handle) {
  OVERLAPPED at{};
  // Tests by locking the whole range for a moment: an exclusive request is refused even where
  // another handle has only a shared lock.
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0, HOLD_BYTE_HIGH,
                  &at)) {
    // Any other failure counts as no lock held.
    return GetLastError() == ERROR_LOCK_VIOLATION;
  }
  UnlockFileEx(handle, 0, 0, HOLD_BYTE_HIGH, &at);
  return false;
}

void ReleaseHold(Slot& slot) {
  CloseHandle(slot.handle);
  Free(slot);
}

void ReleaseEveryHold() {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Held) ReleaseHold(slot);
  }
}

void ReleaseHoldsOn(const char* fullPath) {
  // Searches afresh after each release, since several slots may hold the same path.
  for (Slot* slot = HeldSlotFor(fullPath); slot != nullptr; slot = HeldSlotFor(fullPath))
    ReleaseHold(*slot);
}

}  // namespace platform::win32
