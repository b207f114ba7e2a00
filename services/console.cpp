// services/console.cpp: the screen model, the fit rule, redirected output and keys.
#include "services/console.h"

#include "platform/platform.h"
#include "services/command_tail.h"
#include "services/program_end.h"

namespace services {
namespace {

constexpr int TAB_WIDTH = 8;

enum : unsigned char {
  BELL = 7,
  TAB = 9,
  LINE_FEED = 10,
  HOME = 11,
  FORM_FEED = 12,
  CARRIAGE_RETURN = 13,
  CURSOR_RIGHT = 28,
  CURSOR_LEFT = 29,
  CURSOR_UP = 30,
  CURSOR_DOWN = 31,
};

struct ConsoleState {
  bool screenOutput = true;
  bool keyboardInput = true;
  // The screen cursor; column W+1 is the pending wrap. Unknown until first needed,
  // since the run takes over the screen as it finds it.
  bool cursorKnown = false;
  int row = 1;
  int column = 1;
  // Redirected output: the column count that stands in for the cursor, and the bytes
  // that end a line.
  int outputColumn = 1;
  Text outputLineEnd{"\r\n", 2};
  bool keyAwaited = false;
};
ConsoleState console;

int ColumnAfterTab(int column) {
  return ((column - 1) / TAB_WIDTH + 1) * TAB_WIDTH + 1;
}

// ---- The screen ----

// The screen brought up to date, and its size as it is now.
platform::ScreenSize ScreenUpToDate() {
  platform::BringScreenUpToDate();
  platform::ScreenSize size = platform::CurrentScreenSize();
  if (size.columns < 1) size.columns = 1;
  if (size.rows < 2) size.rows = 2;
  return size;
}

// The cursor, kept inside the text area of the screen as it is now.
void EnsureCursor(platform::ScreenSize size) {
  int lastTextRow = size.rows - 1;
  if (!console.cursorKnown) {
    platform::ScreenPosition position = platform::ReadScreenCursor();
    console.row = position.row;
    console.column = position.column;
    console.cursorKnown = true;
    // Below the text area (on the last row, where a shell leaves the cursor after the
    // command line on a full screen) printing starts on row R-1: the text area moves
    // up first, so that the row above the cursor, the command line, stays.
    if (console.row > lastTextRow) platform::ScrollTextAreaUp();
  }
  if (console.row < 1) console.row = 1;
  if (console.row > lastTextRow) console.row = lastTextRow;
  if (console.column < 1) console.column = 1;
  if (console.column > size.columns + 1) console.column = size.columns + 1;
}

void EndScreenLine(platform::ScreenSize size) {
  console.column = 1;
  if (console.row >= size.rows - 1) {
    platform::ScrollTextAreaUp();
    console.row = size.rows - 1;
  } else {
    console.row += 1;
  }
}

void ClearScreenModel() {
  platform::ClearWholeScreen();
  console.cursorKnown = true;
  console.row = 1;
  console.column = 1;
}

void PutGlyph(unsigned char character, platform::ScreenSize size) {
  if (console.column > size.columns) EndScreenLine(size);
  platform::PutScreenCell(console.row, console.column, character);
  console.column += 1;
}

void PutOnScreen(unsigned char character, platform::ScreenSize size) {
  int visibleColumn = console.column > size.columns ? size.columns : console.column;
  switch (character) {
    case BELL:
      platform::SoundBell();
      return;
    case TAB:
      // At least one blank, then blanks until a column of the form 8k+1.
      do {
        PutGlyph(' ', size);
      } while ((console.column - 1) % TAB_WIDTH != 0);
      return;
    case LINE_FEED:
    case CARRIAGE_RETURN:
      EndScreenLine(size);
      return;
    case HOME:
      console.row = 1;
      console.column = 1;
      return;
    case FORM_FEED:
      ClearScreenModel();
      return;
    case CURSOR_RIGHT:
      console.column = visibleColumn < size.columns ? visibleColumn + 1 : size.columns;
      return;
    case CURSOR_LEFT:
      console.column = visibleColumn > 1 ? visibleColumn - 1 : 1;
      return;
    case CURSOR_UP:
      console.column = visibleColumn;
      if (console.row > 1) console.row -= 1;
      return;
    case CURSOR_DOWN:
      console.column = visibleColumn;
      if (console.row < size.rows - 1) console.row += 1;
      return;
    default:
      PutGlyph(character, size);
      return;
  }
}

// ---- Redirected output ----

void WriteOutputBytes(const char* bytes, int count) {
  platform::WriteStandardOutput(bytes, count);
}

void EndOutputLine() {
  WriteOutputBytes(console.outputLineEnd.data, console.outputLineEnd.length);
  console.outputColumn = 1;
}

// A byte PutOnOutput writes as it is and counts as one column.
bool MovesOneColumn(unsigned char character) {
  return character != CARRIAGE_RETURN && character != LINE_FEED && character != TAB &&
         character != HOME && character != FORM_FEED;
}

void PutOnOutput(unsigned char character) {
  if (character == CARRIAGE_RETURN || character == LINE_FEED) {
    EndOutputLine();
    return;
  }
  char byte = static_cast<char>(character);
  WriteOutputBytes(&byte, 1);
  if (character == TAB) {
    console.outputColumn = ColumnAfterTab(console.outputColumn);
  } else if (character == HOME || character == FORM_FEED) {
    console.outputColumn = 1;
  } else {
    console.outputColumn += 1;
  }
}

// ---- Items ----

// The fit rule: the item of `length` columns starts on the next row unless it fits in
// the rest of this one or the cursor is in column 1.
bool ItemFits(int length, platform::ScreenSize size) {
  int column = console.screenOutput ? console.column : console.outputColumn;
  return length == 0 || column == 1 || length <= size.columns - column + 1;
}

void PrintItem(const char* bytes, int length, bool endLine) {
  platform::ScreenSize size = ScreenUpToDate();
  if (console.screenOutput) EnsureCursor(size);
  bool fits = ItemFits(length, size);

  if (console.screenOutput) {
    if (!fits) EndScreenLine(size);
    for (int i = 0; i < length; ++i) PutOnScreen(static_cast<unsigned char>(bytes[i]), size);
    if (endLine) EndScreenLine(size);
    platform::PlaceScreenCursor(console.row, console.column);
    return;
  }
  if (!fits) EndOutputLine();
  // A run of bytes that each move one column goes out in one piece.
  int i = 0;
  while (i < length) {
    int run = i;
    while (run < length && MovesOneColumn(static_cast<unsigned char>(bytes[run]))) ++run;
    if (run > i) {
      WriteOutputBytes(bytes + i, run - i);
      console.outputColumn += run - i;
      i = run;
      continue;
    }
    PutOnOutput(static_cast<unsigned char>(bytes[i++]));
  }
  if (endLine) EndOutputLine();
}

// ---- Names ----

unsigned char InCase(unsigned char character, LetterCase letterCase) {
  bool small = character >= 'a' && character <= 'z';
  return letterCase == LetterCase::Raised && small ? character - 'a' + 'A' : character;
}

// The columns the letter takes where the name is printed.
int LetterWidth(const platform::NameLetter& letter) {
  if (console.screenOutput) return letter.columns;
  return letter.outputAsSpelt ? letter.length : 1;
}

void PutLetterOnScreen(const platform::NameLetter& letter, LetterCase letterCase,
                       platform::ScreenSize size) {
  if (letter.letter == 0) {
    PutOnScreen(InCase(letter.character, letterCase), size);
    return;
  }
  // A wide letter does not begin in the last column.
  if (console.column + letter.columns - 1 > size.columns) EndScreenLine(size);
  platform::PutScreenLetter(console.row, console.column, letter.letter, letter.columns);
  console.column += letter.columns;
}

void PutLetterOnOutput(const char* bytes, const platform::NameLetter& letter,
                       LetterCase letterCase) {
  if (!letter.outputAsSpelt) {
    PutOnOutput(InCase(letter.character, letterCase));
    return;
  }
  WriteOutputBytes(bytes, letter.length);
  console.outputColumn += letter.length;
}

}  // namespace

int NameColumns(Text name) {
  int width = 0;
  for (int at = 0; at < name.length;) {
    platform::NameLetter letter = platform::NextNameLetter(name.data + at, name.length - at);
    width += LetterWidth(letter);
    at += letter.length;
  }
  return width;
}

int ColumnsLeftOnRow() {
  platform::ScreenSize size = ScreenUpToDate();
  if (!console.screenOutput) {
    int left = size.columns - console.outputColumn + 1;
    return left > 0 ? left : 0;
  }
  EnsureCursor(size);
  return size.columns - console.column + 1;
}

void PrintName(Text name, LetterCase letterCase) {
  platform::ScreenSize size = ScreenUpToDate();
  if (console.screenOutput) EnsureCursor(size);
  int width = NameColumns(name);
  bool fits = ItemFits(width, size);
  if (console.screenOutput && !fits) EndScreenLine(size);
  if (!console.screenOutput && !fits) EndOutputLine();
  for (int at = 0; at < name.length;) {
    platform::NameLetter letter = platform::NextNameLetter(name.data + at, name.length - at);
    if (console.screenOutput) {
      PutLetterOnScreen(letter, letterCase, size);
    } else {
      PutLetterOnOutput(name.data + at, letter, letterCase);
    }
    at += letter.length;
  }
  if (console.screenOutput) platform::PlaceScreenCursor(console.row, console.column);
}

namespace {

// ---- Keys ----

// Keys that yield no character and that the services report, by scan code: F1 to
// F12 alone and with Shift, Ctrl or Alt; Alt with a letter, a digit, minus or
// equals; the cursor and editing keys; Ctrl with Left, Right, Home, End, PgUp or
// PgDn; Shift-Tab; Ctrl-PrtSc; Ctrl-2.
constexpr bool IsKnownExtendedKey(unsigned char scanCode) {
  if (scanCode == 3 || scanCode == 15) return true;             // Ctrl-2, Shift-Tab
  if (scanCode >= 16 && scanCode <= 25) return true;            // Alt-Q .. Alt-P
  if (scanCode >= 30 && scanCode <= 38) return true;            // Alt-A .. Alt-L
  if (scanCode >= 44 && scanCode <= 50) return true;            // Alt-Z .. Alt-M
  if (scanCode >= 59 && scanCode <= 68) return true;            // F1 .. F10
  if (scanCode >= 71 && scanCode <= 83) {                       // cursor and editing block
    return scanCode != 74 && scanCode != 76 && scanCode != 78;  // keypad minus, 5, plus
  }
  return scanCode >= 84 && scanCode <= 140;  // shifted F keys .. Alt-F12
}

// Every key text is one of these constant texts, so keys cost no store.
struct KeyTexts {
  char single[256];
  char extended[256][2];
  constexpr KeyTexts() : single(), extended() {
    for (int i = 0; i < 256; ++i) {
      single[i] = static_cast<char>(i);
      extended[i][0] = 0;
      extended[i][1] = static_cast<char>(i);
    }
  }
};
constexpr KeyTexts keyTexts;

Text SingleCharacterText(unsigned char character) {
  return Text{&keyTexts.single[character], 1};
}

Text KeyText(platform::PcKey key) {
  if (key.character != 0) return SingleCharacterText(key.character);
  if (!IsKnownExtendedKey(key.scanCode)) return Text{};
  return Text{keyTexts.extended[key.scanCode], 2};
}

// The next byte of redirected input as a key; the empty text at the end of the input.
Text ReadRedirectedKey() {
  int byte = platform::ReadStandardInputByte();
  if (byte < 0) return Text{};
  return SingleCharacterText(static_cast<unsigned char>(byte));
}

}  // namespace

void StartConsole() {
  console = ConsoleState{};
  console.screenOutput = platform::StandardOutputIsConsole();
  console.keyboardInput = platform::StandardInputIsConsole();
}

bool ConsoleIsInteractive() {
  return console.screenOutput && console.keyboardInput;
}

void ClearScreen() {
  if (!console.screenOutput) {
    platform::ClearWholeScreen();  // the screen only: nothing reaches standard output
    return;
  }
  ClearScreenModel();
  platform::PlaceScreenCursor(console.row, console.column);
}

void PrintText(Text text) {
  PrintItem(text.data, text.length, false);
}
void PrintLine(Text text) {
  PrintItem(text.data, text.length, true);
}

NumberText MakeNumberText(std::int16_t number) {
  NumberText result{};
  int value = number;
  result.characters[result.length++] = value < 0 ? '-' : ' ';
  if (value < 0) value = -value;
  char digits[6];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) result.characters[result.length++] = digits[--count];
  result.characters[result.length++] = ' ';
  return result;
}

void PrintNumber(std::int16_t number) {
  NumberText text = MakeNumberText(number);
  PrintItem(text.characters, text.length, false);
}

void EndOutputLinesAsHostText() {
  Text lineEnd = HostHelpTexts().textLineEnd;
  if (!lineEnd.IsEmpty()) console.outputLineEnd = lineEnd;
}

void StartNewLine() {
  if (console.screenOutput) {
    platform::ScreenSize size = ScreenUpToDate();
    EnsureCursor(size);
    if (console.column == 1) return;
    EndScreenLine(size);
    platform::PlaceScreenCursor(console.row, console.column);
    return;
  }
  if (console.outputColumn != 1) EndOutputLine();
}

Text PollKey() {
  if (!console.keyboardInput) {
    Text key = ReadRedirectedKey();
    if (key.IsEmpty()) EndProgram();  // the end of redirected input ends the run
    return key;
  }
  platform::PcKey key{};
  for (;;) {
    switch (platform::ReadKeyboard(key, false, platform::KeyboardUse::KeyWait)) {
      case platform::KeyboardResult::NoKey:
        return Text{};
      case platform::KeyboardResult::InputEnded:
        EndProgram();
      case platform::KeyboardResult::Key: {
        Text text = KeyText(key);
        if (!text.IsEmpty()) return text;
        break;  // a key the services do not report: take the next one
      }
    }
  }
}

namespace {

// Blocks for the next key the services report; the empty text when the input ended.
Text WaitForKeyText(platform::KeyboardUse use) {
  if (!console.keyboardInput) return ReadRedirectedKey();
  platform::PcKey key{};
  for (;;) {
    switch (platform::ReadKeyboard(key, true, use)) {
      case platform::KeyboardResult::NoKey:
        break;
      case platform::KeyboardResult::InputEnded:
        return Text{};
      case platform::KeyboardResult::Key: {
        Text text = KeyText(key);
        if (!text.IsEmpty()) return text;
        break;
      }
    }
  }
}

}  // namespace

// Blocking in place of a tight poll: the same keys end the wait.
void WaitForKey() {
  console.keyAwaited = true;
  if (console.keyboardInput && !platform::KeyWaitsTakeKeys()) return;
  if (WaitForKeyText(platform::KeyboardUse::KeyWait).IsEmpty()) EndProgram();
}

bool WindowWaitsBeforeClosing() {
  return !console.keyAwaited && ConsoleIsInteractive() && platform::ConsoleClosesWithRun();
}

void WaitBeforeWindowCloses() {
  if (!WindowWaitsBeforeClosing()) return;
  StartNewLine();
  PrintText(HostHelpTexts().windowClosingLine);
  WaitForKey();
  StartNewLine();
}

int TakeKeyAsBytes(char* target) {
  Text key = WaitForKeyText(platform::KeyboardUse::DeviceInput);
  for (int i = 0; i < key.length; ++i) target[i] = key.data[i];
  return key.length;
}

}  // namespace services
