// platform/posix/files.h: what the POSIX back end's start and end of the process need
// of its file primitives.
#pragma once

namespace platform::posix {

// Called before every file operation: what the program has shown so far goes out
// first (the start sets it; nothing when unset).
void BeforeFileOperations(void (*show)());
// What every file primitive calls first.
void ShowPendingOutput();

// Called with its size when a plain file is opened for reading: its lines will fill
// about as much of the text store (the start sets it; nothing when unset).
void BeforeReadingAFile(void (*prepare)(long long size));

// Removes every provisional replacement file still there.
void RemoveProvisionalFiles();
// The same from a signal handler: only async-signal-safe calls.
void RemoveProvisionalFilesFromSignal();
// Lets go of every file the run has open or holds (those it read, until replaced), of
// what it found of its paths and of the ending signals it held back: for a process
// that goes on after a run, such as a test.
void ReleaseHeldFiles();

}  // namespace platform::posix
