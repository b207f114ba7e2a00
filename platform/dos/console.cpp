// platform/dos/console.cpp: the text screen written directly, the BIOS cursor and
// keyboard, and redirected standard input and output through DOS handles.
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_machine.h"
#include "platform/platform.h"

namespace platform::dos {
namespace {

// Serves the platform's console calls from DOS and the BIOS: cells go straight to video memory,
// while the cursor, scrolling and keys go through interrupts. The shared Console record holds the
// video segment and keyboard kind, which StartConsole finds and later calls rely on, and a buffer
// for standard output. That buffer is emptied at a newline, when full, before a read or a pause,
// and by FinishConsole, without which a last unfinished line could be lost.
constexpr unsigned BIOS_DATA = 0x40;
constexpr unsigned LIGHT_GREY_ON_BLACK = 0x07;

struct Console {
  unsigned videoSegment = 0xB800;
  bool enhancedKeyboard = false;
  char output[128];
  int outputLength = 0;
};
Console console;

unsigned BiosByte(unsigned offset) {
  return ReadFarByte(BIOS_DATA, offset);
}
unsigned BiosWord(unsigned offset) {
  return ReadFarWord(BIOS_DATA, offset);
}
unsigned ActivePage() {
  return BiosByte(0x62);
}

void FlushOutput() {
  // DOS takes a write of zero bytes as an order to cut the file off at its present position, so an
  // empty buffer makes no call.
  if (console.outputLength == 0) return;
  Registers registers;
  registers.ax = 0x4000;
  registers.bx = 1;
  registers.cx = static_cast<std::uint16_t>(console.outputLength);
  registers.dx = Offset(console.output);
  CallInterrupt21(&registers);  // a failed or short write is lost without a report
  console.outputLength = 0;
}

void CallVideo(Registers& registers) {
  CallInterrupt10(&registers);
}

// The BIOS tick count: 18.2 a second.
unsigned long Ticks() {
  return BiosWord(0x6C) | (static_cast<unsigned long>(BiosWord(0x6E)) << 16);
}

}  // namespace

void StartConsole() {
  // Mode 7 is the monochrome text mode, whose memory lies at B000h; the colour text modes use
  // B800h.
  console.videoSegment = BiosByte(0x49) == 7 ? 0xB000 : 0xB800;
  console.enhancedKeyboard = (BiosByte(0x96) & 0x10) != 0;
}

void FinishConsole() {
  FlushOutput();
}

}  // namespace platform::dos

namespace platform {

using dos::console;
using dos::Registers;

void BringScreenUpToDate() {}

ScreenSize CurrentScreenSize() {
  int columns = static_cast<int>(dos::BiosWord(0x4A));
  int rows = static_cast<int>(dos::BiosByte(0x84)) + 1;  // kept by EGA and later
  if (columns < 1) columns = 80;
  // The byte holds the rows less one; a 0 from an adapter that does not keep it gives 1 here and
  // so 25 rows.
  if (rows < 2) rows = 25;
  return ScreenSize{columns, rows};
}

ScreenPosition ReadScreenCursor() {
  Registers registers;
  registers.ax = 0x0300;
  registers.bx = static_cast<std::uint16_t>(dos::ActivePage() << 8);
  dos::CallVideo(registers);
  // The BIOS counts from 0, with the row in DH: 0900h becomes row 10, column 1.
  return ScreenPosition{(registers.dx >> 8) + 1, (registers.dx & 0xFF) + 1};
}

void PutScreenCell(int row, int column, unsigned char character) {
  ScreenSize size = CurrentScreenSize();
  unsigned cell = static_cast<unsigned>((row - 1) * size.columns + (column - 1));
  // Each cell is two bytes, the character low and the colour high: on 80 columns, row 10, column 1
  // is cell 720, 1440 bytes into the active page.
  WriteFarWord(console.videoSegment, dos::BiosWord(0x4E) + cell * 2,
               (dos::LIGHT_GREY_ON_BLACK << 8) | character);
}

void PlaceScreenCursor(int row, int column) {
  ScreenSize size = CurrentScreenSize();
  if (column > size.columns) column = size.columns;  // the pending wrap shows in column W
  Registers registers;
  registers.ax = 0x0200;
  registers.bx = static_cast<std::uint16_t>(dos::ActivePage() << 8);
  registers.dx =
      dos::Word(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
  dos::CallVideo(registers);
}

void ScrollTextAreaUp() {
  ScreenSize size = CurrentScreenSize();
  Registers registers;
  registers.ax = 0x0601;
  registers.bx = dos::LIGHT_GREY_ON_BLACK << 8;
  registers.cx = 0;
  // With 25 rows the bottom is 23, counted from 0, so the window ends at row 24 and the last row
  // stays put.
  registers.dx = dos::Word(static_cast<std::uint8_t>(size.rows - 2),
                           static_cast<std::uint8_t>(size.columns - 1));
  dos::CallVideo(registers);
}

void ClearWholeScreen() {
  ScreenSize size = CurrentScreenSize();
  Registers registers;
  registers.ax = 0x0600;
  registers.bx = dos::LIGHT_GREY_ON_BLACK << 8;
  registers.cx = 0;
  registers.dx = dos::Word(static_cast<std::uint8_t>(size.rows - 1),
                           static_cast<std::uint8_t>(size.columns - 1));
  dos::CallVideo(registers);
  PlaceScreenCursor(1, 1);
}

// A name's bytes are code page 437, each one character of the screen.
NameLetter NextNameLetter(const char* bytes, int) {
  return NameLetter{1, 1, static_cast<unsigned char>(bytes[0]), 0, false};
}

void PutScreenLetter(int row, int column, std::uint32_t, int) {
  PutScreenCell(row, column, '?');
}

// Key waits take their key whatever the output is: a DOS pipe runs its programs one
// after the other, so no pager reads the keyboard meanwhile.
bool KeyWaitsTakeKeys() {
  return true;
}

bool ConsoleClosesWithRun() {
  return false;
}

// The callers of a DOS program read its screen and its errorlevel, never standard error.
ErrorChannel StandardErrorChannel() {
  return ErrorChannel::None;
}
void WriteStandardError(const char*, int) {}

void SoundBell() {
  Registers registers;
  registers.ax = 0x0E07;
  registers.bx = static_cast<std::uint16_t>(dos::ActivePage() << 8);
  dos::CallVideo(registers);
}

KeyboardResult ReadKeyboard(PcKey& key, bool wait, KeyboardUse) {
  dos::FlushOutput();
  Registers registers;
  if (!wait) {
    registers.ax = console.enhancedKeyboard ? 0x1100 : 0x0100;
    // This call just looks: the key stays in the BIOS buffer until the read below takes it out.
    CallInterrupt16(&registers);
    if (registers.Zero()) return KeyboardResult::NoKey;
  }
  registers.ax = console.enhancedKeyboard ? 0x1000 : 0x0000;
  CallInterrupt16(&registers);
  unsigned char character = registers.al();
  unsigned char scanCode = registers.ah();
  // The keys of the separate cursor block come with E0h in place of the character.
  if (character == 0xE0 && scanCode != 0) character = 0;
  key = PcKey{character, scanCode};
  return KeyboardResult::Key;
}

void DiscardTypedKeys() {
  PcKey key{};
  while (ReadKeyboard(key, false, KeyboardUse::KeyWait) == KeyboardResult::Key) {
  }
}

void PauseMilliseconds(int milliseconds) {
  dos::FlushOutput();
  // The tick rate in whole numbers: 1000 ms gives 182000 / 10000 = 18, plus 1. The added tick
  // makes even a pause of 0 wait for the next change.
  unsigned long ticks = static_cast<unsigned long>(milliseconds) * 182 / 10000 + 1;
  unsigned long start = dos::Ticks();
  for (;;) {
    unsigned long now = dos::Ticks();
    // The count falls back to 0, and the unsigned difference would be huge and end the pause at
    // once; the wait starts over instead.
    if (now < start) start = now;  // midnight
    if (now - start >= ticks) return;
  }
}

int ReadStandardInputByte() {
  dos::FlushOutput();
  unsigned char byte = 0;
  Registers registers;
  registers.ax = 0x3F00;
  registers.bx = 0;
  registers.cx = 1;
  registers.dx = dos::Offset(&byte);
  CallInterrupt21(&registers);
  // At the end of the input DOS reports success with AX = 0, so the carry alone does not tell it.
  if (registers.Carry() || registers.ax != 1) return -1;
  return byte;
}

void WriteStandardOutput(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (console.outputLength == static_cast<int>(sizeof console.output)) dos::FlushOutput();
    console.output[console.outputLength++] = bytes[i];
    if (bytes[i] == '\n') dos::FlushOutput();
  }
}

}  // namespace platform
