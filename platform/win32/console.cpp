// platform/win32/console.cpp: the text screen on the console's visible window, the
// keyboard from the console's input records, and redirected standard input and output.
//
// The screen model lives in the services; here cells become runs of glyphs written
// with their colour, gathered on one row and written when the cursor is placed, which
// ends every print operation, and before anything waits. Nothing is written to the
// console as a text stream, so its modes and code pages for text stay as they were.
#include "platform/win32/windows_api.h"

#include "platform/common/cp437.h"
#include "platform/common/letters.h"
#include "platform/platform.h"
#include "platform/win32/console_keys.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_host.h"

namespace platform::win32 {
namespace {

constexpr WORD LIGHT_GREY_ON_BLACK = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr int RUN_CAPACITY = 256;
constexpr int KEY_CAPACITY = 64;

struct Window {
  SHORT left = 0;
  SHORT top = 0;
  int columns = 80;
  int rows = 25;
};

struct Console {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  DWORD savedInputMode = 0;
  DWORD outputMode = 0;
  Window window;
  bool wrapPending = false;
  // Where the model last placed the cursor.
  int cursorRow = 1;
  int cursorColumn = 1;
};
Console console;

// Cells waiting to be written: consecutive columns of one row.
struct CellRun {
  CHAR_INFO cells[RUN_CAPACITY];
  int row = 0;
  int column = 0;
  int length = 0;
};
CellRun run;

struct KeyQueue {
  PcKey keys[KEY_CAPACITY];
  int first = 0;
  int count = 0;

  void Add(PcKey key) {
    if (count == KEY_CAPACITY) return;
    keys[(first + count) % KEY_CAPACITY] = key;
    ++count;
  }
  PcKey Take() {
    PcKey key = keys[first];
    first = (first + 1) % KEY_CAPACITY;
    --count;
    return key;
  }
};
KeyQueue typedKeys;

volatile LONG keyWait = 0;

struct OutputBuffer {
  char bytes[8192];
  int length = 0;
};
OutputBuffer standardOutput;

struct ErrorOutput {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool isConsole = false;
  bool onScreen = false;  // the console the screen is on
  // Gathered for a console, which takes UTF-16; for a file, code page 437 as standard
  // output has it.
  wchar_t units[2048];
  int unitCount = 0;
  char bytes[2048];
  int byteCount = 0;
};
ErrorOutput standardError;

// Whether the console's window is the run's own, asked once: 0 not asked, 1 yes, -1 no.
int windowOfItsOwn = 0;

// While the run works Ctrl-C is the console's break key; keys are read raw.
constexpr DWORD WORKING_INPUT_MODE = ENABLE_PROCESSED_INPUT;
constexpr DWORD RAW_INPUT_MODE = 0;

void ReadWindow(HANDLE output, Window& window) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  window.left = info.srWindow.Left;
  window.top = info.srWindow.Top;
  window.columns = info.srWindow.Right - info.srWindow.Left + 1;
  window.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (window.columns < 1) window.columns = 80;
  if (window.rows < 2) window.rows = 25;
}

COORD CellAt(int row, int column) {
  return COORD{static_cast<SHORT>(console.window.left + column - 1),
               static_cast<SHORT>(console.window.top + row - 1)};
}

void FlushCells() {
  if (run.length == 0) return;
  COORD origin = CellAt(run.row, run.column);
  SMALL_RECT region{origin.X, origin.Y, static_cast<SHORT>(origin.X + run.length - 1), origin.Y};
  WriteConsoleOutputW(console.output, run.cells, COORD{static_cast<SHORT>(run.length), 1},
                      COORD{0, 0}, &region);
  run.length = 0;
}

// Blanks `rows` rows of the window from `firstRow` on, on the given screen buffer.
void BlankRows(HANDLE output, const Window& window, int firstRow, int rows) {
  for (int row = firstRow; row < firstRow + rows; ++row) {
    COORD start{window.left, static_cast<SHORT>(window.top + row - 1)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', static_cast<DWORD>(window.columns), start, &done);
    FillConsoleOutputAttribute(output, LIGHT_GREY_ON_BLACK, static_cast<DWORD>(window.columns),
                               start, &done);
  }
}

void SetInputMode(DWORD mode) {
  if (console.inputIsConsole) SetConsoleMode(console.input, mode);
}

// Takes the events waiting in the console's input, keeping the keys among them.
bool TakeInputEvents() {
  INPUT_RECORD records[16];
  DWORD got = 0;
  if (!ReadConsoleInputW(console.input, records, 16, &got)) return false;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
    ConsoleKeyEvent event;
    event.keyDown = record.bKeyDown != 0;
    event.virtualKey = record.wVirtualKeyCode;
    event.scanCode = record.wVirtualScanCode;
    event.character = static_cast<char16_t>(record.uChar.UnicodeChar);
    event.controlState = record.dwControlKeyState;
    PcKey key{};
    if (!TranslateKeyEvent(event, key)) continue;
    int repeats = record.wRepeatCount > 0 ? record.wRepeatCount : 1;
    for (int n = 0; n < repeats; ++n) typedKeys.Add(key);
  }
  return true;
}

void WriteAll(HANDLE handle, const char* bytes, int count) {
  while (count > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0)
      return;  // lost: the console reports no failure
    bytes += written;
    count -= static_cast<int>(written);
  }
}

// Whether the console has a window on the desktop and shows it. USER32 is loaded only
// for the question, by a run alone on its console.
bool ConsoleWindowShown() {
  HWND window = GetConsoleWindow();
  if (window == nullptr) return false;
  HMODULE user = LoadLibraryW(L"user32.dll");
  if (user == nullptr) return false;
  using IsWindowVisibleCall = BOOL(WINAPI*)(HWND);
  auto call = reinterpret_cast<IsWindowVisibleCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(user, "IsWindowVisible")));
  return call != nullptr && call(window) != FALSE;
}

}  // namespace

void StartConsole() {
  console = Console{};
  console.input = GetStdHandle(STD_INPUT_HANDLE);
  console.output = GetStdHandle(STD_OUTPUT_HANDLE);
  console.inputIsConsole = GetConsoleMode(console.input, &console.savedInputMode) != 0;
  console.outputIsConsole = GetConsoleMode(console.output, &console.outputMode) != 0;
  standardError.handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD errorMode = 0;
  standardError.isConsole = GetConsoleMode(standardError.handle, &errorMode) != 0;
  // A process has one console at most: both on a console are on the same one.
  standardError.onScreen = standardError.isConsole && console.outputIsConsole;
  if (console.outputIsConsole) ReadWindow(console.output, console.window);
  SetInputMode(WORKING_INPUT_MODE);
}

// A pending wrap ends its line, so that what follows the program starts on a row of
// its own, as after the 80th character on the PC screen.
void RestoreConsole() {
  if (console.outputIsConsole) {
    FlushCells();
    if (console.wrapPending) {
      ReadWindow(console.output, console.window);
      int lastTextRow = console.window.rows - 1;
      if (console.cursorRow >= lastTextRow) {
        ScrollTextAreaUp();
        PlaceScreenCursor(lastTextRow, 1);
      } else {
        PlaceScreenCursor(console.cursorRow + 1, 1);
      }
    }
  }
  RestoreConsoleFromHandler();
}

void RestoreConsoleFromHandler() {
  if (console.inputIsConsole) SetConsoleMode(console.input, console.savedInputMode);
}

void FlushStandardOutput() {
  WriteAll(console.output, standardOutput.bytes, standardOutput.length);
  standardOutput.length = 0;
}

void FlushStandardError() {
  ErrorOutput& error = standardError;
  if (error.isConsole && error.unitCount > 0) {
    DWORD written = 0;
    WriteConsoleW(error.handle, error.units, static_cast<DWORD>(error.unitCount), &written,
                  nullptr);
  }
  if (!error.isConsole) WriteAll(error.handle, error.bytes, error.byteCount);
  error.unitCount = 0;
  error.byteCount = 0;
}

// Adds a letter, as the console shows it or as code page 437 has it ('?' where not).
void AddErrorLetter(std::uint32_t letter) {
  ErrorOutput& error = standardError;
  if (error.isConsole) {
    if (error.unitCount + 2 > static_cast<int>(sizeof error.units / sizeof error.units[0]))
      FlushStandardError();
    if (letter >= 0x10000) {
      error.units[error.unitCount++] = static_cast<wchar_t>(0xD800 + ((letter - 0x10000) >> 10));
      error.units[error.unitCount++] = static_cast<wchar_t>(0xDC00 + ((letter - 0x10000) & 0x3FF));
    } else {
      error.units[error.unitCount++] = static_cast<wchar_t>(letter);
    }
    return;
  }
  if (error.byteCount == static_cast<int>(sizeof error.bytes)) FlushStandardError();
  int byte = letter <= 0xFFFF ? Cp437ByteOf(static_cast<char16_t>(letter)) : -1;
  error.bytes[error.byteCount++] = byte < 0 ? '?' : static_cast<char>(byte);
}

bool InKeyWait() {
  return keyWait != 0;
}

void TypeControlC() {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = 'C';
  record.Event.KeyEvent.wVirtualScanCode = 46;
  record.Event.KeyEvent.uChar.UnicodeChar = 3;
  record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  DWORD written = 0;
  WriteConsoleInputW(console.input, &record, 1, &written);
}

}  // namespace platform::win32

// ---- The platform's console primitives ----

namespace platform {

using win32::console;

bool StandardInputIsConsole() {
  return console.inputIsConsole;
}
bool StandardOutputIsConsole() {
  return console.outputIsConsole;
}

// The window as it is now: where the user scrolled or resized it, the cells gathered
// for the old place go out there first.
void BringScreenUpToDate() {
  if (!console.outputIsConsole) return;
  win32::Window now = console.window;
  win32::ReadWindow(console.output, now);
  if (now.left != console.window.left || now.top != console.window.top) win32::FlushCells();
  console.window = now;
}

ScreenSize CurrentScreenSize() {
  return ScreenSize{console.window.columns, console.window.rows};
}

ScreenPosition ReadScreenCursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console.output, &info))
    return ScreenPosition{console.window.rows - 1, 1};
  return ScreenPosition{info.dwCursorPosition.Y - console.window.top + 1,
                        info.dwCursorPosition.X - console.window.left + 1};
}

void PutScreenCell(int row, int column, unsigned char character) {
  win32::CellRun& run = win32::run;
  bool follows = run.length > 0 && row == run.row && column == run.column + run.length;
  if (!follows || run.length == win32::RUN_CAPACITY) {
    win32::FlushCells();
    run.row = row;
    run.column = column;
  }
  CHAR_INFO& cell = run.cells[run.length++];
  cell.Char.UnicodeChar = static_cast<WCHAR>(common::Cp437Glyph(character));
  cell.Attributes = win32::LIGHT_GREY_ON_BLACK;
}

void PlaceScreenCursor(int row, int column) {
  win32::FlushCells();
  console.wrapPending = column > console.window.columns;
  console.cursorRow = row;
  console.cursorColumn = column;
  if (console.wrapPending) column = console.window.columns;  // shown in column W
  SetConsoleCursorPosition(console.output, win32::CellAt(row, column));
}

void ScrollTextAreaUp() {
  win32::FlushCells();
  const win32::Window& window = console.window;
  int textRows = window.rows - 1;
  if (textRows < 2) {
    win32::BlankRows(console.output, window, 1, 1);
    return;
  }
  SHORT right = static_cast<SHORT>(window.left + window.columns - 1);
  SHORT lastTextRow = static_cast<SHORT>(window.top + textRows - 1);
  SMALL_RECT moved{window.left, static_cast<SHORT>(window.top + 1), right, lastTextRow};
  SMALL_RECT textArea{window.left, window.top, right, lastTextRow};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = win32::LIGHT_GREY_ON_BLACK;
  ScrollConsoleScreenBufferW(console.output, &moved, &textArea, COORD{window.left, window.top},
                             &blank);
}

void ClearWholeScreen() {
  if (console.outputIsConsole) {
    win32::FlushCells();
    win32::BlankRows(console.output, console.window, 1, console.window.rows);
    PlaceScreenCursor(1, 1);
    return;
  }
  // Output is redirected: the screen is the console, if the process has one.
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return;
  win32::Window window;
  win32::ReadWindow(screen, window);
  win32::BlankRows(screen, window, 1, window.rows);
  SetConsoleCursorPosition(screen, COORD{window.left, window.top});
  CloseHandle(screen);
}

// A name's bytes are UTF-8 (a lone surrogate as its own three bytes, which is no
// letter); a letter shows as itself where code page 437 lacks it, one beyond the
// console's cells of one UTF-16 unit as '?'.
NameLetter NextNameLetter(const char* bytes, int length) {
  std::uint32_t letter = 0;
  int taken = common::DecodeUtf8(bytes, length, letter);
  if (taken == 0) {
    taken = 1;  // a lone surrogate, or bytes that are none: one '?' for the sequence
    while (taken < length && taken < 3 && (static_cast<unsigned char>(bytes[taken]) & 0xC0) == 0x80)
      ++taken;
    return NameLetter{taken, 1, '?', 0, false};
  }
  int columns = common::LetterColumns(letter);
  if (columns == 0 || letter >= 0x10000) return NameLetter{taken, 1, '?', 0, false};
  int byte = win32::Cp437ByteOf(static_cast<char16_t>(letter));
  if (byte >= 0) return NameLetter{taken, 1, static_cast<unsigned char>(byte), 0, false};
  return NameLetter{taken, columns, '?', letter, false};
}

// A wide letter's two cells carry it twice, marked as its leading and trailing half.
void PutScreenLetter(int row, int column, std::uint32_t letter, int columns) {
  for (int half = 0; half < columns; ++half) {
    win32::CellRun& run = win32::run;
    bool follows = run.length > 0 && row == run.row && column + half == run.column + run.length;
    if (!follows || run.length == win32::RUN_CAPACITY) {
      win32::FlushCells();
      run.row = row;
      run.column = column + half;
    }
    CHAR_INFO& cell = run.cells[run.length++];
    cell.Char.UnicodeChar = static_cast<WCHAR>(letter);
    cell.Attributes = win32::LIGHT_GREY_ON_BLACK;
    if (columns == 2)
      cell.Attributes |= half == 0 ? COMMON_LVB_LEADING_BYTE : COMMON_LVB_TRAILING_BYTE;
  }
}

bool KeyWaitsTakeKeys() {
  return true;
}

// From a desktop (Explorer, a file dropped on the program) the console's window is the
// run's alone, and shown; from cmd or PowerShell other processes share it. A console
// under Wine in a terminal is the run's alone too, but no window is shown: the terminal
// stays when the run ends. That console has no title, which every console window has;
// asking Wine for its window instead would make one, costing the first run of a fresh
// terminal seconds at its end.
bool ConsoleClosesWithRun() {
  if (win32::windowOfItsOwn == 0) {
    DWORD processes[2];
    wchar_t title[1024];  // room for a long path: a title cut short may count as none
    bool alone = GetConsoleProcessList(processes, 2) == 1;
    bool titled = alone && GetConsoleTitleW(title, 1024) > 0;
    win32::windowOfItsOwn = titled && win32::ConsoleWindowShown() ? 1 : -1;
  }
  return win32::windowOfItsOwn > 0;
}

ErrorChannel StandardErrorChannel() {
  return win32::standardError.onScreen ? ErrorChannel::Screen : ErrorChannel::Elsewhere;
}

// After what was written to standard output, which may be the same file.
void WriteStandardError(const char* bytes, int count) {
  win32::FlushStandardOutput();
  for (int at = 0; at < count;) {
    if (bytes[at] == '\n') {
      win32::AddErrorLetter('\r');
      win32::AddErrorLetter('\n');
      win32::FlushStandardError();
      ++at;
      continue;
    }
    std::uint32_t letter = 0;
    int taken = common::DecodeUtf8(bytes + at, count - at, letter);
    if (taken == 0 || letter < 0x20) {
      NameLetter shown = NextNameLetter(bytes + at, count - at);
      win32::AddErrorLetter(shown.character);
      at += shown.length;
      continue;
    }
    win32::AddErrorLetter(letter);
    at += taken;
  }
}

void SoundBell() {
  win32::FlushCells();
  if ((console.outputMode & ENABLE_PROCESSED_OUTPUT) == 0) return;
  DWORD written = 0;
  WriteConsoleW(console.output, L"\a", 1, &written, nullptr);
}

// The keys are read raw, Ctrl-C among them. The keyboard read as a file keeps Ctrl-C
// the break, so that a reading without end can be stopped, whether the console hands
// it to the control handler (a terminal's signal, under Wine) or as a key.
KeyboardResult ReadKeyboard(PcKey& key, bool wait, KeyboardUse use) {
  win32::FlushCells();
  bool keyWait = use == KeyboardUse::KeyWait;
  if (win32::typedKeys.count == 0) {
    win32::SetInputMode(win32::RAW_INPUT_MODE);
    win32::keyWait = keyWait ? 1 : 0;
    bool ended = false;
    while (win32::typedKeys.count == 0 && !ended) {
      DWORD waiting = 0;
      ended = !GetNumberOfConsoleInputEvents(console.input, &waiting);
      if (ended || (waiting == 0 && !wait)) break;
      ended = !win32::TakeInputEvents();  // blocks until an event comes
    }
    win32::keyWait = 0;
    win32::SetInputMode(win32::WORKING_INPUT_MODE);
    if (ended) return KeyboardResult::InputEnded;
    if (win32::typedKeys.count == 0) return KeyboardResult::NoKey;
  }
  key = win32::typedKeys.Take();
  if (!keyWait && key.character == 3) win32::EndByBreak();
  return KeyboardResult::Key;
}

void DiscardTypedKeys() {
  if (console.inputIsConsole) FlushConsoleInputBuffer(console.input);
  win32::typedKeys = win32::KeyQueue{};
}

void PauseMilliseconds(int milliseconds) {
  win32::FlushCells();
  win32::FlushStandardOutput();
  Sleep(static_cast<DWORD>(milliseconds));
}

int ReadStandardInputByte() {
  win32::FlushStandardOutput();
  unsigned char byte = 0;
  DWORD got = 0;
  if (!::ReadFile(console.input, &byte, 1, &got, nullptr) || got != 1) return -1;
  return byte;
}

void WriteStandardOutput(const char* bytes, int count) {
  win32::OutputBuffer& buffer = win32::standardOutput;
  bool lineEnded = false;
  for (int i = 0; i < count; ++i) {
    if (buffer.length == static_cast<int>(sizeof buffer.bytes)) win32::FlushStandardOutput();
    buffer.bytes[buffer.length++] = bytes[i];
    lineEnded = lineEnded || bytes[i] == '\n';
  }
  if (lineEnded) win32::FlushStandardOutput();
}

}  // namespace platform
