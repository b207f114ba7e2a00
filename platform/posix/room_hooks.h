// platform/posix/room_hooks.h: the hooks between the Linux back end's rooms: what the
// file primitives (files, directory entries, replacement) need of the room that runs
// the process, and what the start and the end of the process need of them. Each is
// declared here and defined by the one room it names, and found at the link.
#pragma once

namespace platform::posix {

// ---- Defined by the room that runs the process ----
// host.cpp in the program; the in-memory back end in the unit tests and the fuzz
// targets. Called by the file primitives.

// Before every file operation: what the program has shown so far goes out first.
void ShowPendingOutput();
// When a plain file of `size` bytes is opened for reading: its lines will fill about
// as much of the text store.
void PrepareForReading(long long size);

// ---- Defined by the file rooms ----
// Called at the end of the process, from its signal handlers, and by a test.

// Removes every provisional replacement file still there (replacement.cpp).
void RemoveProvisionalFiles();
// The same from a signal handler: only async-signal-safe calls (replacement.cpp).
void RemoveProvisionalFilesFromSignal();
// Lets go of every file the run has open or holds (those it read, until replaced), of
// what it found of its paths and of the ending signals it held back: for a process
// that goes on after a run, such as a test (files.cpp).
void ReleaseEveryFile();

}  // namespace platform::posix
