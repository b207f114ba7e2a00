// platform/platform.h: the primitives that the portable core stands on.
//
// Each back end (platform/<host>/) implements every function here; the build links
// exactly one. The interface is shaped after what a DOS program has: a text screen
// and a BIOS keyboard, standard input and output that may be redirected, the command
// tail, the end of a process and, for the run-time services' one trap, a way back to
// the top level. Nothing here returns a host error code.
#pragma once

#include <cstddef>

namespace platform {

// ---- The run's start and end ----

// The bytes that followed the program's name on the command line, as the host keeps
// them. They stay valid until the process ends.
struct RawBytes {
  const char* data;
  int length;
};
RawBytes CommandTailBytes();

// Puts back every host setting that the start of the run took over (terminal modes,
// signal and break handling) and ends the process with the status.
[[noreturn]] void EndProcess(int status);

// ---- Memory ----

struct MemoryBlock {
  char* base;
  std::size_t size;
};
// One block for the text store, reserved once; the host may commit its pages only
// when they are first touched. A size of 0 means the host gave nothing.
MemoryBlock ReserveTextStoreMemory();

// ---- The top level ----

using TopLevelStep = void (*)();

// Calls `first`. While it runs, RestartAtTopLevel(next) abandons every frame below
// this call, with their return points, and calls `next` in their place. Returns when
// the step that was called last returns.
void RunAtTopLevel(TopLevelStep first);
[[noreturn]] void RestartAtTopLevel(TopLevelStep next);

// ---- Console channels, fixed when the run starts ----

bool StandardInputIsConsole();
bool StandardOutputIsConsole();

// ---- The text screen; rows and columns count from 1 ----

struct ScreenSize {
  int columns;  // W
  int rows;     // R; the text area is rows 1 to R-1
};
ScreenSize CurrentScreenSize();

struct ScreenPosition {
  int row;
  int column;
};
// Where the visible cursor stands now.
ScreenPosition ReadScreenCursor();

// Shows the code page 437 character in the cell, light grey on black.
void PutScreenCell(int row, int column, unsigned char character);

// Shows the cursor. A column of W+1 is the pending wrap: the cursor shows in column
// W, and the host may end that line before it hands the screen back.
void PlaceScreenCursor(int row, int column);

// Rows 2 to R-1 move up one row, row 1 is lost and row R-1 becomes blank.
void ScrollTextAreaUp();

// Blanks every row, row R included; the cursor goes to row 1, column 1.
void ClearWholeScreen();

void SoundBell();

// ---- The keyboard ----

// A key as the PC BIOS reports it: a character, or character 0 and the key's scan
// code for a key that yields no character.
struct PcKey {
  unsigned char character;
  unsigned char scanCode;
};

enum class KeyboardResult { NoKey, Key, InputEnded };

// Takes one key out of the type-ahead buffer. With `wait` false it never waits;
// with `wait` true it blocks until a key comes. InputEnded: the keyboard is gone.
KeyboardResult ReadKeyboard(PcKey& key, bool wait);

// Throws away every key typed so far.
void DiscardTypedKeys();

void PauseMilliseconds(int milliseconds);

// ---- Redirected standard input and output ----

// The next byte of standard input (0 to 255), or -1 when none is left.
int ReadStandardInputByte();

// Adds bytes to standard output. A failed or short write is lost without a report.
void WriteStandardOutput(const char* bytes, int count);

}  // namespace platform

// The portable program's entry, defined by the core and called by the back end's
// start-up once the host is prepared.
void RivetonMain();
