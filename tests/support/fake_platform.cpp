// tests/support/fake_platform.cpp: the in-memory back end: the screen, keys, streams,
// clock and end of a unit test's run, beside the real files of the Linux back end.
#include "tests/support/fake_platform.h"

#include "platform/posix/room_hooks.h"

#include "platform/common/letters.h"

#include <setjmp.h>

#include <cstring>

#include "services/program_start.h"

namespace fake {
namespace {

// Keeps a whole platform in memory: the portable core calls the platform functions, which read
// what the test put into one shared host and record there what the core did. ResetHost comes
// first, since the screen has no cells before it; then the test fills in the host, calls
// RunProgram and looks at the host again. The end of the process and a restart at the top level
// are both long jumps, back into RunProgram and RunAtTopLevel.
Host host;
std::vector<char> textStore;

// Good only while RunProgram is still on the stack; running tells EndProcess whether it is.
jmp_buf endOfRun;
bool running = false;
jmp_buf topLevel;
// A long jump carries no pointer, so the step to run after it is left here.
platform::TopLevelStep volatile nextStep = nullptr;

}  // namespace

// The same object is assigned over, so a reference from an earlier call stays valid but shows the
// new state.
Host& ResetHost(int columns, int rows) {
  host = Host{};
  host.columns = columns;
  host.rows = rows;
  host.cells.assign(static_cast<std::size_t>(rows),
                    std::string(static_cast<std::size_t>(columns), ' '));
  return host;
}

Host& CurrentHost() {
  return host;
}

void RunProgram(void (*firstStep)()) {
  running = true;
  // setjmp gives 0 at first and the run starts; EndProcess makes it give 1, which skips the start
  // and falls through to the return.
  if (setjmp(endOfRun) == 0) services::RunProgram(firstStep);
  running = false;
}

// Rows outside the screen throw from at(): row 0 wraps round to a huge index.
std::string ScreenRow(int row) {
  std::string text = host.cells.at(static_cast<std::size_t>(row - 1));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

platform::PcKey Character(char character) {
  return platform::PcKey{static_cast<unsigned char>(character), 0};
}
platform::PcKey Extended(unsigned char scanCode) {
  return platform::PcKey{0, scanCode};
}

}  // namespace fake

// The real files' calls to the piece that runs the process: the screen is in memory,
// with nothing waiting to go out, and the text store is made ready as it is.
namespace platform::posix {
void ShowPendingOutput() {}
void PrepareForReading(long long) {}
}  // namespace platform::posix

namespace platform {

using fake::host;

// The bytes are a view into the host's string, good only until the test changes it.
RawBytes CommandTailBytes() {
  return RawBytes{host.commandTail.data(), static_cast<int>(host.commandTail.size())};
}

RawBytes CommandTailNameBytes() {
  return CommandTailBytes();
}

CommandLineAsks ReadCommandLine() {
  return host.commandLineAsks;
}

bool KeyWaitsTakeKeys() {
  return host.keyWaitsTakeKeys;
}
bool ConsoleClosesWithRun() {
  return host.windowOfItsOwn;
}
ErrorChannel StandardErrorChannel() {
  return host.errorChannel;
}
void WriteStandardError(const char* bytes, int count) {
  host.standardError.append(bytes, static_cast<std::size_t>(count));
}

// Reads bytes[0] at once, so the name must have at least one byte left.
NameLetter NextNameLetter(const char* bytes, int length) {
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (!host.utf8Names || first < 0x80) return NameLetter{1, 1, first, 0, false};
  std::uint32_t letter = 0;
  int taken = common::DecodeUtf8(bytes, length, letter);
  // Bytes that do not decode still use up one byte, so a caller walking the name moves on.
  if (taken == 0) return NameLetter{1, 1, '?', 0, false};
  return NameLetter{taken, common::LetterColumns(letter), '?', letter, true};
}

// A letter two columns wide at column 5 is recorded once, under column 5, and marks cells 5 and 6.
void PutScreenLetter(int row, int column, std::uint32_t letter, int columns) {
  host.letters[{row, column}] = letter;
  for (int cell = column; cell < column + columns; ++cell) PutScreenCell(row, cell, '#');
}

HostHelp HostHelpTexts() {
  auto bytes = [](const std::string& text) {
    return RawBytes{text.data(), static_cast<int>(text.size())};
  };
  return HostHelp{bytes(host.helpCommand), bytes(host.helpExample), bytes(host.helpClosingParts),
                  bytes(host.lineFeedsNote), bytes(host.windowClosingLine)};
}

void EndProcess(int status) {
  host.exitStatus = status;
  posix::ReleaseEveryFile();  // the files are the real ones, and the process goes on
  // Outside RunProgram there is no live frame to jump back to.
  if (!fake::running) std::abort();
  longjmp(fake::endOfRun, 1);
}

// Each call refills the store with zeros and may move it, so an earlier block must no longer be
// used.
MemoryBlock ReserveTextStoreMemory() {
  fake::textStore.assign(host.textStoreBytes, 0);
  return MemoryBlock{fake::textStore.data(), fake::textStore.size()};
}

void RunAtTopLevel(TopLevelStep first) {
  fake::nextStep = first;
  // The result is not looked at, because the first pass and each restart go on alike to run
  // nextStep. This function must still be active when RestartAtTopLevel jumps.
  setjmp(fake::topLevel);
  fake::nextStep();
}

void RestartAtTopLevel(TopLevelStep next) {
  fake::nextStep = next;
  longjmp(fake::topLevel, 1);
}

bool StandardInputIsConsole() {
  return host.inputIsConsole;
}
bool StandardOutputIsConsole() {
  return host.outputIsConsole;
}

void BringScreenUpToDate() {}

ScreenSize CurrentScreenSize() {
  return ScreenSize{host.columns, host.rows};
}
ScreenPosition ReadScreenCursor() {
  return host.cursorAtStart;
}

void PutScreenCell(int row, int column, unsigned char character) {
  // A cell off the screen ends the test at once instead of writing outside the rows.
  if (row < 1 || row > host.rows || column < 1 || column > host.columns) std::abort();
  host.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
      static_cast<char>(character);
}

void PlaceScreenCursor(int row, int column) {
  host.cursor = ScreenPosition{row, column};
}

// The bottom row stays in place: of 25 rows, 2 to 24 move up to 1 to 23, row 24 turns blank and
// row 25 is kept.
void ScrollTextAreaUp() {
  ++host.scrolls;
  int last = host.rows - 1;
  for (int row = 1; row < last; ++row)
    host.cells[static_cast<std::size_t>(row - 1)] = host.cells[static_cast<std::size_t>(row)];
  host.cells[static_cast<std::size_t>(last - 1)] =
      std::string(static_cast<std::size_t>(host.columns), ' ');
}

void ClearWholeScreen() {
  ++host.clears;
  for (std::string& row : host.cells) row.assign(static_cast<std::size_t>(host.columns), ' ');
}

void SoundBell() {
  ++host.bells;
}

// With the queue empty, a waiting read reports the end of input, so a test that queued too few
// keys ends instead of hanging.
KeyboardResult ReadKeyboard(PcKey& key, bool wait, KeyboardUse) {
  if (host.keys.empty()) {
    if (!wait) return KeyboardResult::NoKey;
    host.waitedWithNoKeyLeft = true;  // a real keyboard would wait here for good
    return KeyboardResult::InputEnded;
  }
  key = host.keys.front();
  host.keys.pop_front();
  return KeyboardResult::Key;
}

void DiscardTypedKeys() {
  ++host.discards;
  // The later keys replace the queue and their own list is emptied, so a second discard leaves no
  // keys unless the test adds more.
  host.keys.assign(host.keysAfterDiscard.begin(), host.keysAfterDiscard.end());
  host.keysAfterDiscard.clear();
}

// Only counted, so tests lose no time to pauses.
void PauseMilliseconds(int) {
  ++host.pauses;
}

int ReadStandardInputByte() {
  if (host.standardInput.empty()) return -1;
  // Through unsigned char, byte 0xFF comes back as 255 and cannot be taken for the -1 that marks
  // the end.
  unsigned char byte = static_cast<unsigned char>(host.standardInput.front());
  host.standardInput.erase(0, 1);
  return byte;
}

TimeOfDay ReadTimeOfDay() {
  return host.time;
}
CalendarDate ReadDate() {
  return host.date;
}

void WriteStandardOutput(const char* bytes, int count) {
  host.standardOutput.append(bytes, static_cast<std::size_t>(count));
}

}  // namespace platform
