// platform/common/slot_table.h: what the Linux and the Windows tables of open files
// share: the kinds of their entries, and the walks along a table. Each back end's
// file_table.h has its own entry (Slot), what the host keeps of a file, and the same
// helpers under the same signatures; these are their one body. An entry is any record
// with a `kind` that a value-initialised one gives as Free.
#pragma once

#include "platform/platform.h"

namespace platform::common {

// What an entry is, which says which of its fields mean anything.
enum class SlotKind : unsigned char {
  Free,         // for the taking
  Plain,        // a file open for the services, not held: one written, a device, a
                // pipe, a file the run holds already under another entry, or one
                // beyond the most its host holds
  Held,         // a plain file the run read, held from its opening until it is
                // replaced or the run ends, or as long as a host that holds less
                // holds it (sharing.h)
  Provisional,  // the new file that is to replace a held file (replacement.cpp)
};

// The entry of a handle in use, or nullptr.
template <typename Slot, int N>
Slot* SlotAt(Slot (&slots)[N], FileHandle handle) {
  if (handle < 0 || handle >= N || slots[handle].kind == SlotKind::Free) return nullptr;
  return &slots[handle];
}

// The handle of an entry of the table.
template <typename Slot, int N>
FileHandle HandleIn(const Slot (&slots)[N], const Slot& slot) {
  return static_cast<FileHandle>(&slot - slots);
}

// A free entry, made afresh, of the kind; nullptr when every entry is in use.
template <typename Slot, int N>
Slot* TakeFreeSlot(Slot (&slots)[N], SlotKind kind) {
  for (Slot& slot : slots) {
    if (slot.kind != SlotKind::Free) continue;
    slot = Slot{};
    slot.kind = kind;
    return &slot;
  }
  return nullptr;
}

// The first held entry that `matches`; nullptr when none does.
template <typename Slot, int N, typename Matches>
Slot* FirstHeldSlot(Slot (&slots)[N], Matches matches) {
  for (Slot& slot : slots) {
    if (slot.kind == SlotKind::Held && matches(slot)) return &slot;
  }
  return nullptr;
}

}  // namespace platform::common
