// platform/dos/dos_host.h: what the DOS back end's pieces need of each other.
#pragma once

namespace platform::dos {

// Console: learns the text mode and the keyboard; at the end, writes out what is
// still buffered for redirected output.
void StartConsole();
void FinishConsole();

// Files: sets the program's own disk transfer area; at the end, removes every
// provisional replacement file still there.
void StartFiles();
void RemoveProvisionalFiles();

}  // namespace platform::dos
