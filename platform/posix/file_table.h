// platform/posix/file_table.h: the table of the run's open files. FileHandle is an
// index into it: each entry is the one record of what the opening of its file found
// (descriptor, directory, name, identity), so that no later step looks a file up again
// by its path. Who else may have a file meanwhile, the locks and the holds, is
// sharing.h's; the new file that replaces a held one is replacement.cpp's.
#pragma once

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>

#include "platform/common/slot_table.h"
#include "platform/platform.h"

namespace platform::posix {

// What an entry is (platform/common/slot_table.h).
using Kind = common::SlotKind;

// A file as the host knows it, whatever its names.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
};
Identity IdentityOf(const struct stat& status);
bool SameIdentity(const Identity& a, const Identity& b);

// One entry of the table: what one file of the run is and where it lies. Its fields
// are grouped by the kinds of entry that use them; in an entry of another kind a
// field keeps the value Enter gave it.
struct Slot {
  // ---- Every kind ----
  Kind kind = Kind::Free;

  // ---- Plain, Held and Provisional ----
  // The file, open. Provisional: -1 until the new file is made.
  int fd = -1;
  // The file's, as it was opened or made; only the Held and the Provisional entries'
  // are read.
  Identity identity;

  // ---- Held and Provisional ----
  // Held: the directory the file lies in, open for the run; -1 where the host reached
  // the file in a way of its own (/dev/stdin), which leaves nowhere to replace it.
  // Provisional: the held file's directory, borrowed (the held entry closes it).
  int directory = -1;
  // Held: the file's name in `directory`, never a link. Provisional: its provisional
  // name there, once it has one.
  char name[NAME_MAX + 1] = {};

  // ---- Held only ----
  // The full path it was opened by, kept apart from the entries so that a look along
  // them touches few pages; "" for one too long to be asked for again.
  const char* fullPath = nullptr;
  // The services closed it: it stays open, its reader's lock kept, until it is
  // replaced.
  bool closedByServices = false;
  // The host granted the hold's flock besides the reader's lock.
  bool flocked = false;

  // ---- Provisional only ----
  // The entry of the held file it is to replace.
  int replaced = -1;
  // The provisional name exists and is this file's. The signal handlers read it: set
  // only once `directory` and `name` are.
  volatile sig_atomic_t named = 0;
};

constexpr int SLOTS = 32;
extern Slot slots[SLOTS];

// The slot of a handle in use, or nullptr.
Slot* SlotOf(FileHandle handle);
FileHandle HandleOf(const Slot& slot);

// A free slot of the kind for the descriptor; nullptr when every slot is in use.
Slot* Enter(Kind kind, int fd);
// The slot is free again; its descriptors are the caller's.
void Free(Slot& slot);

// The held slot of the file, or of the full path it was opened by; nullptr when none.
Slot* HeldSlotWith(const Identity& identity);
Slot* HeldSlotFor(const char* fullPath);

}  // namespace platform::posix
