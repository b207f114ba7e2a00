// platform/win32/win32_host.h: what the Windows back end's pieces need of each other.
//
// The console's control handler runs on a thread of its own. Every step that changes
// which provisional files and held files exist runs under the run's guard, so that
// an interrupt finds them in a known state.
#pragma once

namespace platform::win32 {

// The start: the command tail, the guard, the control handler, the console.
void StartHost(int argc, wchar_t** argv);

void EnterGuard();
void LeaveGuard();

// Ends the run as Ctrl-C outside a key wait ends it: the provisional files marked for
// removal, the console's modes put back, the end a console program has for it. Safe on
// the control handler's thread.
[[noreturn]] void EndByBreak();

// Console: decides the channels and takes the console's input over; puts it back.
// The handler's form only sets modes: the run's own thread may be printing.
void StartConsole();
void RestoreConsole();
void RestoreConsoleFromHandler();
void FlushStandardOutput();

// A key wait is under way: Ctrl-C is then a key. TypeControlC puts that key into the
// console's input, for consoles that hand Ctrl-C to the handler even then.
bool InKeyWait();
void TypeControlC();

// Files, at the end: provisional files removed, held files let go. The handler's form
// only marks the provisional files so that they go when the process's handles close.
void RemoveProvisionalFiles();
void ReleaseEveryHold();
void MarkProvisionalFilesForRemoval();

}  // namespace platform::win32
