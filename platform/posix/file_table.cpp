// platform/posix/file_table.cpp: the table of the run's open files.
#include "platform/posix/file_table.h"

#include <string.h>

namespace platform::posix {

constinit Slot slots[SLOTS];

Identity IdentityOf(const struct stat& status) {
  return Identity{status.st_dev, status.st_ino};
}

bool SameIdentity(const Identity& a, const Identity& b) {
  return a.device == b.device && a.inode == b.inode;
}

Slot* SlotOf(FileHandle handle) {
  if (handle < 0 || handle >= SLOTS || slots[handle].kind == Kind::Free) return nullptr;
  return &slots[handle];
}

FileHandle HandleOf(const Slot& slot) {
  return static_cast<FileHandle>(&slot - slots);
}

Slot* Enter(Kind kind, int fd) {
  for (Slot& slot : slots) {
    if (slot.kind != Kind::Free) continue;
    slot = Slot{};
    slot.kind = kind;
    slot.fd = fd;
    return &slot;
  }
  return nullptr;
}

void Free(Slot& slot) {
  slot.named = 0;
  slot.kind = Kind::Free;
  slot.fd = -1;
  slot.directory = -1;
}

Slot* HeldSlotWith(const Identity& identity) {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Held && SameIdentity(slot.identity, identity)) return &slot;
  }
  return nullptr;
}

Slot* HeldSlotFor(const char* fullPath) {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Held && slot.fullPath != nullptr && slot.fullPath[0] != 0 &&
        strcmp(slot.fullPath, fullPath) == 0)
      return &slot;
  }
  return nullptr;
}

}  // namespace platform::posix
