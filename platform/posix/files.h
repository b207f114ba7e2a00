// platform/posix/files.h: what the POSIX back end's end of the process needs of its
// file primitives.
#pragma once

namespace platform::posix {

// Removes every provisional replacement file still there.
void RemoveProvisionalFiles();
// The same from a signal handler: only async-signal-safe calls.
void RemoveProvisionalFilesFromSignal();

}  // namespace platform::posix
