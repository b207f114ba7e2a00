// platform/win32/protection.h: what guards a file, given to the file that replaces it.
#pragma once

#include "platform/platform.h"
#include "platform/win32/windows_api.h"

namespace platform::win32 {

// Gives `replacement` what guards `original` as it stands now: its security descriptor
// (the owner and the group where the host lets the run set them, the DACL with its
// protected or inherited state, the SACL where the run holds the privilege for it) and
// its attributes (read-only aside; the archive attribute set, as on every file
// written). A part that already agrees is not set again; `changed` tells whether any
// was. AccessDenied when `original` is read-only, which is not to be replaced, or when
// the DACL cannot be given; either leaves the replacement for the caller to remove.
FileCondition KeepProtection(HANDLE original, HANDLE replacement, bool& changed);

// Whether the file's owner is the runner (the user of the run's token, or the owner it
// gives the files it makes) or the owner of `other` (INVALID_HANDLE_VALUE: none). On a
// volume that keeps no owners (FAT) nobody's file is told from another's: true.
bool OwnedByRunnerOr(HANDLE file, HANDLE other);

}  // namespace platform::win32
