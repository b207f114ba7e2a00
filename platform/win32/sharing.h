// platform/win32/sharing.h: the run's open handles, and who else may have a file while
// the run has it. FileHandle is an index into the table of the run's handles. Reading
// shares a file with other readers, writing with nobody, as DOS's share modes do; a
// file the run read is held from its opening until it is replaced, written or removed
// by this run, or the run ends, by an exclusive lock on one byte far beyond the end of
// any file: readers are not blocked, another run is. Below that byte lie the locks of
// other programs, which a replacement must not go past.
#pragma once

#include "platform/win32/windows_api.h"

#include "platform/platform.h"

namespace platform::win32 {

enum class Kind : unsigned char { Free, Plain, Held, Provisional };

struct Identity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

struct Slot {
  Kind kind = Kind::Free;
  HANDLE handle = INVALID_HANDLE_VALUE;
  Identity identity;
  // Held: the full path it was opened by, on the process's heap; closed by the services,
  // the hold kept until the file is replaced.
  char* fullPath = nullptr;
  bool closedByServices = false;
};

constexpr int SLOTS = 24;
constexpr int MOST_HELD = 4;
extern Slot slots[SLOTS];

bool IdentityOf(HANDLE handle, Identity& identity);
bool SameIdentity(const Identity& a, const Identity& b);

// The slot of a handle in use, or nullptr; its host handle, or INVALID_HANDLE_VALUE.
Slot* SlotOf(FileHandle handle);
HANDLE HostHandle(FileHandle handle);

// Enters the host's handle in the table; with no room left it is closed again.
FileCondition Enter(HANDLE handle, Kind kind, FileHandle& entered);
void Free(int index);

// A copy of the full path for the held slot; false when the heap has no room for it.
bool KeepFullPath(Slot& slot, const char* fullPath);

// The held slot of the file, or of the full path it was opened by; -1 when none.
int HeldSlotWith(const Identity& identity);
int HeldSlotFor(const char* path);
int HeldCount();
void ReleaseHold(int index);

// Writing or removing a file ends this run's own hold on it.
void ReleaseHoldsOn(const char* path);

// The run's hold on the file read, its lock on that far byte: SharingViolation when
// another run has it.
FileCondition TakeHold(HANDLE handle);

// Whether another program holds a lock on any part of the file below that byte.
bool OthersHoldALock(HANDLE handle);

}  // namespace platform::win32
