// platform/win32/file_table.cpp: the table of the run's open handles.
#include "platform/win32/file_table.h"

#include "platform/win32/paths.h"

namespace platform::win32 {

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
  return common::SlotAt(slots, handle);
}

FileHandle HandleOf(const Slot& slot) {
  return common::HandleIn(slots, slot);
}

HANDLE HostHandle(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  return slot == nullptr ? INVALID_HANDLE_VALUE : slot->handle;
}

Slot* Enter(Kind kind, HANDLE handle) {
  Slot* slot = common::TakeFreeSlot(slots, kind);
  if (slot != nullptr) slot->handle = handle;
  return slot;
}

void Free(Slot& slot) {
  if (slot.fullPath != nullptr) HeapFree(GetProcessHeap(), 0, slot.fullPath);
  slot.fullPath = nullptr;
  slot.kind = Kind::Free;
  slot.handle = INVALID_HANDLE_VALUE;
}

Slot* HeldSlotWith(const Identity& identity) {
  return common::FirstHeldSlot(
      slots, [&](const Slot& slot) { return SameIdentity(slot.identity, identity); });
}

Slot* HeldSlotFor(const char* fullPath) {
  return common::FirstHeldSlot(slots,
                               [&](const Slot& slot) { return SamePath(slot.fullPath, fullPath); });
}

int HeldCount() {
  int count = 0;
  for (const Slot& slot : slots) count += slot.kind == Kind::Held ? 1 : 0;
  return count;
}

}  // namespace platform::win32
