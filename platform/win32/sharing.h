// platform/win32/sharing.h: who else may have a file while the run has it. Reading
// shares a file with other readers, writing with nobody, as DOS's share modes do; a
// file the run read is held from its opening until it is replaced, written or removed
// by this run, or the run ends, by an exclusive lock on one byte far beyond the end of
// any file: readers are not blocked, another run is. Below that byte lie the locks of
// other programs, which a replacement must not go past. A hold is kept in the file's
// entry of the table of open handles (file_table.h).
#pragma once

#include "platform/win32/windows_api.h"

#include "platform/platform.h"
#include "platform/win32/file_table.h"

namespace platform::win32 {

// The most files the run holds at once; one opened beyond them is a plain entry.
constexpr int MOST_HELD = 4;

// The run's lock on that far byte of a file it opens to read, taken before its entry
// is: SharingViolation when another run has it.
FileCondition TakeHoldLock(HANDLE handle);

// Holds the plain file on `slot`, locked by TakeHoldLock and opened by the full path,
// for the run: NotEnoughMemory when the heap has no room for the path.
FileCondition TakeHold(Slot& slot, const char* fullPath);

// Whether another program holds a lock on any part of the file below that byte.
bool OthersHoldALock(HANDLE handle);

// Closes the held file: its lock goes with it.
void ReleaseHold(Slot& slot);
void ReleaseEveryHold();

// Writing or removing a file ends this run's own hold on it.
void ReleaseHoldsOn(const char* fullPath);

}  // namespace platform::win32
