// platform/posix/replacement.h: a file replaced in one step. The new file is written
// in the directory of the file it replaces, without a name where the host allows it
// (O_TMPFILE), else under a provisional name; it is given what guards the old file,
// flushed, and only then takes the old file's name, after a check that the name
// still leads to the file the run read. Every step works through the directory the
// file was read from, never through its path.
#pragma once

#include "platform/platform.h"
#include "platform/posix/sharing.h"

namespace platform::posix {

// Whether the run may replace the held file: it can keep the file's owner, it may
// change the directory, and neither is marked immutable or append-only (chattr +i,
// +a). Removes nothing.
FileCondition CheckReplaceable(const Slot& held);

// Starts the new file that is to replace the held file, in its directory, as a
// provisional slot.
FileCondition StartReplacement(Slot& held, FileHandle& handle);

// Protects, flushes, names and renames the new file over the old one, then flushes
// the directory. On failure before the rename the old file is as it was and nothing
// of the new one is left; a failure of the last flush leaves the new file in place.
// Once the new file has the name, ending signals wait for the end of the process. The
// slot is free in every case.
FileCondition FinishReplacement(Slot& replacement);

// Removes the new file; the old file stays as it was. The slot is free.
void AbandonReplacement(Slot& replacement);

}  // namespace platform::posix
