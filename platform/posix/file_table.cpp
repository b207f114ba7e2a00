// platform/posix/file_table.cpp: the table of the run's open files.
#include "platform/posix/file_table.h"

#include <string.h>

namespace platform::posix {

// Keeps open files in one fixed array: Enter takes an entry, the caller fills in the rest, lookups
// go by handle, identity or path, and Free gives it up.
constinit Slot slots[SLOTS];

Identity IdentityOf(const struct stat& status) {
  return Identity{status.st_dev, status.st_ino};
}

// Inode numbers are unique only within one device, so both must match.
bool SameIdentity(const Identity& a, const Identity& b) {
  return a.device == b.device && a.inode == b.inode;
}

Slot* SlotOf(FileHandle handle) {
  return common::SlotAt(slots, handle);
}

FileHandle HandleOf(const Slot& slot) {
  return common::HandleIn(slots, slot);
}

// On nullptr the descriptor is still open and the caller's to close.
Slot* Enter(Kind kind, int fd) {
  Slot* slot = common::TakeFreeSlot(slots, kind);
  if (slot != nullptr) slot->fd = fd;
  return slot;
}

// Clears `named` first, so that a signal handler never finds it set with `directory` already gone.
void Free(Slot& slot) {
  slot.named = 0;
  slot.kind = Kind::Free;
  slot.fd = -1;
  slot.directory = -1;
}

Slot* HeldSlotWith(const Identity& identity) {
  return common::FirstHeldSlot(
      slots, [&](const Slot& slot) { return SameIdentity(slot.identity, identity); });
}

// Compares spelling only: a held file asked for by another path is found by HeldSlotWith alone.
Slot* HeldSlotFor(const char* fullPath) {
  return common::FirstHeldSlot(slots, [&](const Slot& slot) {
    return slot.fullPath != nullptr && slot.fullPath[0] != 0 &&
           strcmp(slot.fullPath, fullPath) == 0;
  });
}

}  // namespace platform::posix
