// tests/support/fake_platform.h: an in-memory back end for unit tests of the
// portable core: a screen of cells, a key queue, redirected streams, and an end of
// the process that returns to the test instead of leaving it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace fake {

struct Host {
  // Set up by the test.
  bool inputIsConsole = true;
  bool outputIsConsole = true;
  int columns = 80;
  int rows = 25;
  platform::ScreenPosition cursorAtStart{1, 1};
  std::string commandTail;
  // What the host found on its command line (ByTail: the services decide from the tail).
  platform::CommandLineAsks commandLineAsks = platform::CommandLineAsks::ByTail;
  bool keyWaitsTakeKeys = true;
  bool windowOfItsOwn = false;
  platform::ErrorChannel errorChannel = platform::ErrorChannel::Elsewhere;
  // Names spelt in UTF-8 (letters as Unicode, '?' for bytes that are none), else a
  // byte each, as DOS spells them.
  bool utf8Names = false;
  // What the help text tells of the host.
  std::string helpCommand = "prog";
  std::string helpExample = "/a/REPLY.MSG";
  // Each ended by LF: the status's name, what else 2 stands for, what follows the
  // failure's number, the manual's place.
  std::string helpClosingParts = "Exit status\n\n\nhost\n";
  std::string lineFeedsNote = "lines end in LF";
  std::string windowClosingLine = "Press a key to close.";
  std::deque<platform::PcKey> keys;
  // Keys typed only after the next throw-away of typed keys.
  std::deque<platform::PcKey> keysAfterDiscard;
  std::string standardInput;
  std::size_t textStoreBytes = 1 << 20;
  platform::TimeOfDay time{12, 0, 0, 0};
  platform::CalendarDate date{1993, 3, 7};

  // Seen by the test.
  std::vector<std::string> cells;  // rows of `columns` bytes
  platform::ScreenPosition cursor{1, 1};
  int bells = 0;
  int scrolls = 0;
  int clears = 0;
  int pauses = 0;
  int discards = 0;
  bool waitedWithNoKeyLeft = false;
  std::string standardOutput;
  std::string standardError;
  // Letters of names shown, by row and column; their cells hold '#'.
  std::map<std::pair<int, int>, std::uint32_t> letters;
  int exitStatus = -1;
};

// A fresh host: a blank screen of the given size, nothing queued.
Host& ResetHost(int columns = 80, int rows = 25);
Host& CurrentHost();

// Runs the program's start (every service prepared) and `firstStep` at the top level,
// and returns when the run ends; the exit status is then in CurrentHost().
void RunProgram(void (*firstStep)());

// Row `row` of the screen (1-based), with its trailing blanks removed.
std::string ScreenRow(int row);

platform::PcKey Character(char character);
platform::PcKey Extended(unsigned char scanCode);

}  // namespace fake
