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
  if (handle < 0 || handle >= SLOTS || slots[handle].kind == Kind::Free) return nullptr;
  return &slots[handle];
}

FileHandle HandleOf(const Slot& slot) {
  return static_cast<FileHandle>(&slot - slots);
}

HANDLE HostHandle(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  return slot == nullptr ? INVALID_HANDLE_VALUE : slot->handle;
}

Slot* Enter(Kind kind, HANDLE handle) {
  for (Slot& slot : slots) {
    if (slot.kind != Kind::Free) continue;
    slot = Slot{};
    slot.kind = kind;
    slot.handle = handle;
    return &slot;
  }
  return nullptr;
}

void Free(Slot& slot) {
  if (slot.fullPath != nullptr) HeapFree(GetProcessHeap(), 0, slot.fullPath);
  slot.fullPath = nullptr;
  slot.kind = Kind::Free;
  slot.handle = INVALID_HANDLE_VALUE;
}

Slot* HeldSlotWith(const Identity& identity) {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Held && SameIdentity(slot.identity, identity)) return &slot;
  }
  return nullptr;
}

Slot* HeldSlotFor(const char* fullPath) {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Held && SamePath(slot.fullPath, fullPath)) return &slot;
  }
  return nullptr;
}

int HeldCount() {
  int count = 0;
  for (const Slot& slot : slots) count += slot.kind == Kind::Held ? 1 : 0;
  return count;
}

}  // namespace platform::win32
