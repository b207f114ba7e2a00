// platform/win32/file_table.h: the table of the run's open handles. FileHandle is an
// index into it: each entry is the one record of what the opening of its file found,
// so that no later step looks a file up again by its path. Who else may have a file
// meanwhile, the share modes, the locks and the holds, is sharing.h's; the new file
// that replaces a held one is replacement.cpp's.
#pragma once

#include "platform/win32/windows_api.h"

#include "platform/common/slot_table.h"
#include "platform/platform.h"

namespace platform::win32 {

// What an entry is (platform/common/slot_table.h).
using Kind = common::SlotKind;

// A file as the host knows it, whatever its names: its volume and its index there.
struct Identity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};
bool IdentityOf(HANDLE handle, Identity& identity);
bool SameIdentity(const Identity& a, const Identity& b);

// One entry of the table: what one file of the run is. Its fields are grouped by the
// kinds of entry that use them; in an entry of another kind a field keeps the value
// Enter gave it.
struct Slot {
  // ---- Every kind ----
  Kind kind = Kind::Free;

  // ---- Plain, Held and Provisional ----
  // The host's handle of the file.
  HANDLE handle = INVALID_HANDLE_VALUE;

  // ---- Held only ----
  // The file's, as it was opened.
  Identity identity;
  // The full path it was opened by, on the process's heap.
  char* fullPath = nullptr;
  // The services closed it: it stays open, the hold kept, until it is replaced.
  bool closedByServices = false;
};

constexpr int SLOTS = 24;
extern Slot slots[SLOTS];

// The slot of a handle in use, or nullptr; its host handle, or INVALID_HANDLE_VALUE.
Slot* SlotOf(FileHandle handle);
FileHandle HandleOf(const Slot& slot);
HANDLE HostHandle(FileHandle handle);

// A free slot of the kind for the host's handle; nullptr when every slot is in use.
Slot* Enter(Kind kind, HANDLE handle);
// The slot is free again, its full path given back; its handle is the caller's.
void Free(Slot& slot);

// The held slot of the file, or of the full path it was opened by; nullptr when none.
Slot* HeldSlotWith(const Identity& identity);
Slot* HeldSlotFor(const char* fullPath);
// How many slots are held.
int HeldCount();

}  // namespace platform::win32
