// platform/posix/files.h: what the Linux back end's file primitives need of the piece
// that runs the process, and what the start and end of the process need of them.
#pragma once

namespace platform::posix {

// Called by the file primitives; defined by the piece that runs the process and found
// at the link: host.cpp in the program, the in-memory back end in the unit tests and
// the fuzz targets.
// Before every file operation: what the program has shown so far goes out first.
void ShowPendingOutput();
// When a plain file of `size` bytes is opened for reading: its lines will fill about
// as much of the text store.
void PrepareForReading(long long size);

// Removes every provisional replacement file still there.
void RemoveProvisionalFiles();
// The same from a signal handler: only async-signal-safe calls.
void RemoveProvisionalFilesFromSignal();
// Lets go of every file the run has open or holds (those it read, until replaced), of
// what it found of its paths and of the ending signals it held back: for a process
// that goes on after a run, such as a test.
void ReleaseEveryFile();

}  // namespace platform::posix
