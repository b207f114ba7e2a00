// platform/posix/console.cpp: the text screen on a terminal, the keyboard, and
// redirected standard input and output.
//
// The screen model lives in the services; here a cell becomes a cursor move and a
// glyph, with the terminal's auto-wrap off and the text area (rows 1 to R-1) as its
// scroll region. Output is gathered and written when the cursor is placed, which
// ends every print operation, and before anything waits. The cells shown are kept,
// so that a stop and continue or a resize can paint the screen again.
//
// With the output on the terminal, keys are raw and without echo for the whole run, but
// the terminal's interrupt and quit keys act as signals except while a key is awaited:
// a run that is stuck can be stopped from the keyboard, and a key wait still takes
// Ctrl-C as a key. With the output elsewhere (a pipe to a pager, a file) and the keys
// from the terminal, key waits take no key and the terminal's modes are left as they
// are: a pager reading the same terminal keeps its keys and the modes it set. Only the
// keyboard read as a file takes them, for the span of the read.
//
// Its divisions, in order:
//   Output             the bytes gathered for the screen, standard output and standard
//                      error, and those prepared for a signal handler
//   The terminal       what the run knows of it and has changed, and the typed keys
//   Drawing            a cell, a letter or the cursor as control sequences; the size,
//                      the text area, the screen painted again
//   Signals noted      what the handlers noted, dealt with in the program's own flow
//   Input and answers  waiting for input, and questions to the terminal
//   Key modes          the modes for working, for a key wait and for a reading of the
//                      keyboard as a file
//   Start and end      the terminal taken over and put back, from a handler too
//   The primitives     the platform's console: screen, names, standard error,
//                      keyboard, standard input and output
//
// Rules that hold across its functions:
// - What is gathered goes out (FlushAll) when the cursor is placed, before anything
//   waits or reads standard input, before standard error is written, and at the end;
//   the screen's bytes reach standard output only where that is the screen.
// - A signal handler only writes what was prepared at the start (`screenRestore`,
//   `keyboardRestore`) and a pending line end, sets the terminal's modes and raises a
//   flag (`continued`, `resized`); the rest it calls for (the size read again, the
//   terminal taken over, the screen painted again) waits for TakeNoteOfSignals, at the
//   next update of the screen, key read or interrupted wait.
// - The key mode (`keyMode`) and the terminal's modes change together, with every
//   signal blocked (SwitchKeyMode), so that a handler finds the terminal in the mode
//   `keyMode` names; the modes found are put back only where they were changed
//   (KeyModesChanged).
// - The ending signals are caught (CatchEndingSignals) before the run first changes
//   the terminal: at the start, or at a reading of the keyboard as a file that takes
//   the modes then.
// - Questions to the terminal are written with echo off; an answer that comes after
//   its wait ran out is taken out of what the keyboard reads later, never a key.
#include "platform/posix/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/common/cp437.h"
#include "platform/common/letters.h"
#include "platform/platform.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/large_arrays.h"
#include "platform/posix/locale_names.h"
#include "platform/posix/screen_shadow.h"
#include "platform/posix/terminal_answers.h"
#include "platform/posix/terminal_keys.h"
#include "platform/posix/terminfo.h"

namespace platform::posix {
namespace {

// ---- Output ----

constexpr int ESC_TIME_MS = 50;
// How long a terminal may take to answer a question; one that never answers costs
// this once.
constexpr int ANSWER_TIME_MS = 300;

constexpr char CLEAR_SCREEN[] = "\033[H\033[2J";
constexpr char REGION_RESET[] = "\0337\033[r\0338";
constexpr char AUTO_WRAP_ON[] = "\033[?7h";
constexpr char AUTO_WRAP_OFF[] = "\033[?7l";
constexpr char META_SENDS_ESCAPE_ON[] = "\033[?1036h";
constexpr char META_SENDS_ESCAPE_OFF[] = "\033[?1036l";
// Auto-wrap and xterm's metaSendsEscape as they are, then the cursor position, which
// every terminal answers: its report ends the wait for the others.
constexpr char ASK_AUTO_WRAP[] = "\033[?7$p";
constexpr char ASK_META_SENDS_ESCAPE[] = "\033[?1036$p";
constexpr char ASK_CURSOR[] = "\033[6n";

void WriteAll(int fd, const char* bytes, int count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, static_cast<size_t>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // lost: the console reports no failure
    bytes += written;
    count -= static_cast<int>(written);
  }
}

template <int N>
void WriteLiteral(int fd, const char (&text)[N]) {
  WriteAll(fd, text, N - 1);
}

constexpr int OUTPUT_BUFFER_BYTES = 8192;

// The bytes lie apart, with the large arrays: a run that writes little to a
// descriptor touches none of its buffer's pages but the first.
struct OutputBuffer {
  int fd = 1;
  int length = 0;
  char* bytes = nullptr;

  void Flush() {
    WriteAll(fd, bytes, length);
    length = 0;
  }
  void Append(const char* data, int count) {
    while (count > 0) {
      if (length == OUTPUT_BUFFER_BYTES) Flush();
      int room = OUTPUT_BUFFER_BYTES - length;
      int part = count < room ? count : room;
      memcpy(bytes + length, data, static_cast<size_t>(part));
      length += part;
      data += part;
      count -= part;
    }
  }
  template <int N>
  void AppendLiteral(const char (&text)[N]) {
    Append(text, N - 1);
  }
  void AppendNumber(int value) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) Append(&digits[--count], 1);
  }
};

// Bytes made ready outside signal handlers, for a handler to write as they are.
struct Prepared {
  char bytes[64] = {};
  volatile sig_atomic_t length = 0;

  template <int N>
  void Add(const char (&text)[N]) {
    if (length + N - 1 > static_cast<int>(sizeof bytes)) return;
    memcpy(bytes + length, text, N - 1);
    length = length + N - 1;
  }
  void WriteTo(int fd) const { WriteAll(fd, bytes, length); }
};

// ---- The terminal ----

struct KeyQueue {
  static constexpr int CAPACITY = 64;
  PcKey keys[CAPACITY] = {};
  int first = 0;
  int count = 0;

  void Add(DecodedKey decoded) {
    if (!decoded.present || count == CAPACITY) return;
    keys[(first + count) % CAPACITY] = decoded.key;
    ++count;
  }
  PcKey Take() {
    PcKey key = keys[first];
    first = (first + 1) % CAPACITY;
    --count;
    return key;
  }
  int Room() const { return CAPACITY - count; }
};

struct Terminal {
  bool inputIsTerminal = false;
  // Standard output is a terminal that can place its cursor: the screen.
  bool outputIsTerminal = false;
  // Standard output is a terminal, one that can place its cursor or not.
  bool outputIsTty = false;
  // TERM names a terminal that takes control sequences.
  bool placesCursor = false;
  bool placesCursorKnown = false;
  bool utf8 = false;
  // The key modes are the program's: raw for the whole run, or with the output
  // elsewhere, the modes found for the working time and raw during a reading of the
  // keyboard as a file, taken when it comes (`modesWhenRead`).
  bool keysRaw = false;
  bool modesWhenRead = false;
  // Standard error is the terminal standard output is.
  bool errorOnScreen = false;
  // What the start found and changed, and so what the end puts back.
  bool autoWrapWasOff = false;
  bool metaSendsEscapeSet = false;
  termios saved{};
  termios working{};     // raw, no echo, the interrupt and quit keys raise their signals;
                         // with the output elsewhere, the modes as they were found
  termios keyWait{};     // raw, no echo, no signal keys
  termios deviceRead{};  // as while working, and Ctrl-Z a byte rather than a stop
  int columns = 80;
  int rows = 25;
  // Where the terminal's own cursor stands; 0 when unknown.
  int cursorRow = 0;
  int cursorColumn = 0;
  // Where the services last placed the cursor; 0 before they did.
  int placedRow = 0;
  int placedColumn = 0;
  bool wrapPending = false;
  // Set by the signal handlers.
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
};

// Set up by the compiler, not at start-up.
constinit Terminal terminal;
LARGE_ARRAY constinit char screenBytes[OUTPUT_BUFFER_BYTES];
LARGE_ARRAY constinit char standardOutputBytes[OUTPUT_BUFFER_BYTES];
LARGE_ARRAY constinit char standardErrorBytes[OUTPUT_BUFFER_BYTES];
constinit OutputBuffer screen{1, 0, screenBytes};
constinit OutputBuffer standardOutput{1, 0, standardOutputBytes};
constinit OutputBuffer standardError{2, 0, standardErrorBytes};
constinit TerminalKeyDecoder decoder;
constinit KeyQueue typedKeys;
LARGE_ARRAY constinit ScreenShadow shadow;
constinit Prepared screenRestore;    // for standard output
constinit Prepared keyboardRestore;  // for the keyboard's terminal

// Which of the terminal's key modes holds now, for a continue after a stop.
enum KeyMode : sig_atomic_t { WORKING, KEY_WAIT, DEVICE_READ };
volatile sig_atomic_t keyMode = WORKING;

const termios& ModeOf(sig_atomic_t mode) {
  if (mode == KEY_WAIT) return terminal.keyWait;
  return mode == DEVICE_READ ? terminal.deviceRead : terminal.working;
}

// Whether the terminal's modes are the program's now and must be put back at an end or
// a stop: always when the output is the terminal, else only during a key read. A mode
// put back when it was never changed would undo what a pager set meanwhile.
bool KeyModesChanged() {
  return terminal.keysRaw && (terminal.outputIsTty || keyMode != WORKING);
}
volatile sig_atomic_t wrapPendingAtSignal = 0;
// Answers still owed by the terminal after a wait that ran out: they are taken out of
// what the keyboard reads later, never seen as keys.
int answersOwed = 0;

// Where control sequences for the keyboard go: the terminal that standard input is.
int KeyboardControlFd() {
  return terminal.outputIsTerminal ? 1 : 0;
}

void FlushAll() {
  if (terminal.outputIsTerminal) {
    screen.Flush();
  } else {
    screen.length = 0;  // no screen on standard output: screen bytes never reach it
  }
  standardOutput.Flush();
}

// ---- Drawing ----

// The terminal's size as it says now; 80 by 25 when it says nothing, or gives a single
// row, which leaves no text area (as on Windows). Where the screen
// has become too short for the rows down to the cursor, the rows move up, as they
// would on a terminal, so that the last row printed (a key wait's prompt) still shows.
void ReadTerminalSize() {
  winsize size{};
  int columns = 80;
  int rows = 25;
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 1) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  if (terminal.placedRow > 0) {
    int lastTextRow = rows > 1 ? rows - 1 : 1;
    int lastPrinted = terminal.placedColumn > 1 ? terminal.placedRow : terminal.placedRow - 1;
    for (; lastPrinted > lastTextRow; --lastPrinted) {
      shadow.ScrollUp(terminal.rows - 1);
      --terminal.placedRow;
    }
  }
  terminal.columns = columns;
  terminal.rows = rows;
  shadow.Resize(terminal.rows, terminal.columns);
}

// DECSTBM homes the cursor; saving and restoring it around the change keeps it put.
void SetTextAreaRegion() {
  screen.AppendLiteral("\0337\033[1;");
  screen.AppendNumber(terminal.rows > 1 ? terminal.rows - 1 : 1);
  screen.AppendLiteral("r\0338");
}

// The terminal's state as the program runs it: the text area, auto-wrap off and, where
// the terminal has it, Alt sending Esc.
void TakeTerminalOver() {
  if (terminal.outputIsTerminal) {
    SetTextAreaRegion();
    if (!terminal.autoWrapWasOff) screen.AppendLiteral(AUTO_WRAP_OFF);
  }
  if (!terminal.metaSendsEscapeSet) return;
  if (terminal.outputIsTerminal) {
    screen.AppendLiteral(META_SENDS_ESCAPE_ON);
  } else {
    WriteLiteral(0, META_SENDS_ESCAPE_ON);
  }
}

void MoveTerminalCursor(int row, int column) {
  if (row == terminal.cursorRow && column == terminal.cursorColumn) return;
  screen.AppendLiteral("\033[");
  screen.AppendNumber(row);
  screen.Append(";", 1);
  screen.AppendNumber(column);
  screen.Append("H", 1);
  terminal.cursorRow = row;
  terminal.cursorColumn = column;
}

// Bytes that a terminal would take as a control are never written as they are.
void AppendGlyph(unsigned char character) {
  if (terminal.utf8) {
    char encoded[4];
    screen.Append(encoded, common::EncodeCp437AsUtf8(character, encoded));
    return;
  }
  bool shown = (character >= 0x20 && character < 0x7F) || character >= 0xA0;
  char byte = shown ? static_cast<char>(character) : '?';
  screen.Append(&byte, 1);
}

void DrawCell(int row, int column, unsigned char character) {
  MoveTerminalCursor(row, column);
  AppendGlyph(character);
  // With auto-wrap off, a character in the last column leaves the cursor there.
  terminal.cursorColumn = column < terminal.columns ? column + 1 : terminal.columns;
}

// A letter of a name, which only a UTF-8 terminal is given.
void DrawLetter(int row, int column, std::uint32_t letter, int columns) {
  MoveTerminalCursor(row, column);
  char encoded[4];
  screen.Append(encoded, common::EncodeUtf8(letter, encoded));
  int after = column + columns;
  terminal.cursorColumn = after <= terminal.columns ? after : terminal.columns;
}

// The placed cursor as the screen can show it now: inside the text area, a pending
// wrap in the last column.
void ShowPlacedCursor() {
  if (terminal.placedRow == 0) return;
  int lastTextRow = terminal.rows > 1 ? terminal.rows - 1 : 1;
  int row = terminal.placedRow < lastTextRow ? terminal.placedRow : lastTextRow;
  terminal.wrapPending = terminal.placedColumn > terminal.columns;
  wrapPendingAtSignal = terminal.wrapPending;
  MoveTerminalCursor(row, terminal.wrapPending ? terminal.columns : terminal.placedColumn);
}

// Paints again what the program has shown: the whole screen when it had cleared it,
// else the cells it wrote.
void Repaint() {
  bool owned = shadow.Owned();
  if (owned) {
    screen.AppendLiteral(CLEAR_SCREEN);
    terminal.cursorRow = 1;
    terminal.cursorColumn = 1;
  }
  for (int row = 1; row <= terminal.rows; ++row) {
    for (int column = 1; column <= terminal.columns; ++column) {
      int columns = 1;
      std::uint32_t letter = shadow.LetterAt(row, column, columns);
      if (letter != 0) {
        DrawLetter(row, column, letter, columns);
        continue;
      }
      int character = shadow.At(row, column);
      if (character < 0 || (owned && character == ' ')) continue;
      DrawCell(row, column, static_cast<unsigned char>(character));
    }
  }
  ShowPlacedCursor();
}

// ---- Signals noted ----

// What the signal handlers noted, dealt with in the program's own flow.
void TakeNoteOfSignals() {
  if (!terminal.outputIsTerminal) {
    if (terminal.continued) {
      if (terminal.metaSendsEscapeSet) WriteLiteral(0, META_SENDS_ESCAPE_ON);
      terminal.continued = 0;
    }
    if (terminal.resized) terminal.resized = 0;
    return;
  }
  bool repaint = false;
  if (terminal.continued) {
    terminal.continued = 0;
    terminal.cursorRow = 0;  // the shell has been at the terminal
    TakeTerminalOver();
    repaint = true;
  }
  if (terminal.resized) {
    terminal.resized = 0;
    ReadTerminalSize();
    SetTextAreaRegion();
    terminal.cursorRow = 0;
    repaint = true;
  }
  if (repaint) Repaint();
}

// ---- Input and answers ----

// Waits for input on standard input; false when the time passed first.
bool InputReady(int timeoutMs) {
  pollfd request{0, POLLIN, 0};
  for (;;) {
    int ready = poll(&request, 1, timeoutMs);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;  // the read that follows tells what went wrong
    TakeNoteOfSignals();
    FlushAll();
  }
}

void DecodeIntoQueue(const char* bytes, int length) {
  for (int i = 0; i < length; ++i)
    typedKeys.Add(decoder.Take(static_cast<unsigned char>(bytes[i])));
}

long MillisecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Writes the questions, which end with the cursor question, and reads the answers
// for a bounded time; keys typed meanwhile are kept. False when the cursor report
// did not come in time.
bool AskTerminal(const char* questions, int length, TerminalAnswers& answers) {
  FlushAll();
  WriteAll(KeyboardControlFd(), questions, length);
  ++answersOwed;
  char bytes[256];
  int held = 0;
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  for (;;) {
    long elapsedMs = MillisecondsSince(started);
    if (elapsedMs >= ANSWER_TIME_MS || held == static_cast<int>(sizeof bytes)) break;
    if (!InputReady(static_cast<int>(ANSWER_TIME_MS - elapsedMs))) break;
    ssize_t got = read(0, bytes + held, sizeof bytes - static_cast<size_t>(held));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    held = TakeAnswers(bytes, held + static_cast<int>(got), answers);
    if (answers.cursorReported) {
      --answersOwed;
      break;
    }
  }
  DecodeIntoQueue(bytes, held);
  return answers.cursorReported;
}

template <int N>
void AddQuestion(char* questions, int& length, const char (&text)[N]) {
  memcpy(questions + length, text, N - 1);
  length += N - 1;
}

// Asks how the terminal stands before the program changes it.
void AskAtStart() {
  char questions[64];
  int length = 0;
  if (terminal.outputIsTerminal) AddQuestion(questions, length, ASK_AUTO_WRAP);
  AddQuestion(questions, length, ASK_META_SENDS_ESCAPE);
  AddQuestion(questions, length, ASK_CURSOR);
  TerminalAnswers answers;
  AskTerminal(questions, length, answers);
  terminal.autoWrapWasOff =
      answers.autoWrap == ModeState::Reset || answers.autoWrap == ModeState::AlwaysReset;
  // Only xterm knows the mode; other terminals send Esc with Alt anyway.
  terminal.metaSendsEscapeSet = answers.metaSendsEscape == ModeState::Reset;
}

// ---- Key modes ----

// Made once, at the start, from empty.
void PrepareRestore() {
  if (terminal.outputIsTerminal) {
    screenRestore.Add(REGION_RESET);
    if (!terminal.autoWrapWasOff) screenRestore.Add(AUTO_WRAP_ON);
  }
  if (terminal.metaSendsEscapeSet) keyboardRestore.Add(META_SENDS_ESCAPE_OFF);
}

// The mode and the terminal change together, signals held back meanwhile, so that a
// handler always finds the terminal in the mode that `keyMode` names.
void SwitchKeyMode(sig_atomic_t mode) {
  if (!terminal.keysRaw) {
    keyMode = mode;
    return;
  }
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  keyMode = mode;
  tcsetattr(0, TCSANOW, &ModeOf(mode));
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

// ---- Start and end ----

// Whether TERM names a terminal that takes control sequences: its terminfo entry is
// read only when a terminal is there to be written to.
bool PlacesCursor() {
  if (!terminal.placesCursorKnown) {
    terminal.placesCursor = TerminalPlacesCursor();
    terminal.placesCursorKnown = true;
  }
  return terminal.placesCursor;
}

void FlushStandardOutput() {
  standardOutput.Flush();
}

void NoteTerminalEncoding() {
  terminal.utf8 = LocaleNamesUtf8(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"));
}

bool OutputIsTerminalDevice() {
  return terminal.outputIsTty;
}

bool TerminalTakenOver() {
  return terminal.keysRaw || terminal.outputIsTerminal || terminal.modesWhenRead;
}

// The modes of the terminal on standard input as they are now, and the program's own
// made from them.
bool TakeKeyModes() {
  if (tcgetattr(0, &terminal.saved) != 0) return false;
  termios raw = terminal.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal.keyWait = raw;
  raw.c_lflag |= ISIG;
  terminal.working = terminal.outputIsTty ? raw : terminal.saved;
  // The keyboard read as a file: the interrupt and quit keys stop it, and Ctrl-Z is the
  // byte that ends it, not a stop.
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  terminal.deviceRead = raw;
  return true;
}

// Whether standard output, a terminal (`outputIsTty`), and the descriptor are one
// terminal.
bool OnOutputsTerminal(bool outputIsTty, int b) {
  constexpr int a = 1;
  struct stat first {};
  struct stat second {};
  if (!outputIsTty || isatty(b) != 1) return false;
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return first.st_rdev == second.st_rdev;
}

void StartTerminal() {
  terminal = Terminal{};
  NoteTerminalEncoding();
  decoder = TerminalKeyDecoder(terminal.utf8);
  terminal.inputIsTerminal = isatty(0) == 1;
  terminal.outputIsTty = isatty(1) == 1;
  terminal.outputIsTerminal = terminal.outputIsTty && PlacesCursor();

  if (terminal.outputIsTerminal) ReadTerminalSize();
  terminal.errorOnScreen = OnOutputsTerminal(terminal.outputIsTty, 2);
  bool keysTaken = terminal.inputIsTerminal && terminal.outputIsTty;
  // What is changed from here on is put back at any end.
  if (terminal.outputIsTerminal || keysTaken) CatchEndingSignals();
  if (keysTaken && TakeKeyModes()) {
    // Taken before they change: a signal that comes with the change puts them back.
    terminal.keysRaw = true;
    // TCSANOW, never a flush: keys typed ahead stay for the first key wait.
    terminal.keysRaw = tcsetattr(0, TCSANOW, &terminal.working) == 0;
  }
  terminal.modesWhenRead = terminal.inputIsTerminal && !terminal.outputIsTty;
  // Asked with echo off, so that the answers do not show; with the output elsewhere the
  // terminal is not asked at all.
  if (terminal.keysRaw && terminal.outputIsTerminal) AskAtStart();
  TakeTerminalOver();
  PrepareRestore();
  FlushAll();
}

void RestoreTerminal() {
  if (terminal.outputIsTerminal && terminal.wrapPending) screen.AppendLiteral("\r\n");
  FlushAll();
  if (terminal.outputIsTerminal) {
    screenRestore.WriteTo(1);
    screenRestore.length = 0;
  }
  if (KeyModesChanged()) {
    keyboardRestore.WriteTo(KeyboardControlFd());
    keyboardRestore.length = 0;
    tcsetattr(0, TCSANOW, &terminal.saved);
  }
  terminal.keysRaw = false;
}

void RestoreTerminalFromSignal() {
  if (terminal.outputIsTerminal && wrapPendingAtSignal) WriteLiteral(1, "\r\n");
  screenRestore.WriteTo(1);
  if (KeyModesChanged()) {
    keyboardRestore.WriteTo(KeyboardControlFd());
    tcsetattr(0, TCSANOW, &terminal.saved);
  }
}

// Keys are raw again at once; the screen is taken over and painted again in the
// program's own flow, at its next output or key wait.
void ResumeTerminalFromSignal() {
  if (KeyModesChanged()) tcsetattr(0, TCSANOW, &ModeOf(keyMode));
  terminal.continued = 1;
}

void NoteTerminalResized() {
  terminal.resized = 1;
}

}  // namespace platform::posix

// ---- The primitives ----

namespace platform {

using posix::terminal;

bool StandardInputIsConsole() {
  return terminal.inputIsTerminal;
}
bool StandardOutputIsConsole() {
  return terminal.outputIsTerminal;
}

ScreenSize CurrentScreenSize() {
  return ScreenSize{terminal.columns, terminal.rows};
}

void BringScreenUpToDate() {
  posix::TakeNoteOfSignals();
}

ScreenPosition ReadScreenCursor() {
  ScreenPosition position{terminal.rows - 1, 1};
  if (!terminal.outputIsTerminal || !terminal.keysRaw) return position;
  posix::TerminalAnswers answers;
  if (posix::AskTerminal(posix::ASK_CURSOR, sizeof posix::ASK_CURSOR - 1, answers)) {
    position = answers.cursor;
    terminal.cursorRow = position.row;
    terminal.cursorColumn = position.column;
  }
  return position;
}

void PutScreenCell(int row, int column, unsigned char character) {
  posix::shadow.Put(row, column, character);
  posix::DrawCell(row, column, character);
}

void PlaceScreenCursor(int row, int column) {
  terminal.placedRow = row;
  terminal.placedColumn = column;
  posix::ShowPlacedCursor();
  posix::FlushAll();
}

void ScrollTextAreaUp() {
  posix::shadow.ScrollUp(terminal.rows - 1);
  // A line feed on the region's last row scrolls the region only.
  posix::MoveTerminalCursor(terminal.rows - 1, 1);
  posix::screen.Append("\n", 1);
}

void ClearWholeScreen() {
  if (terminal.outputIsTerminal) {
    posix::shadow.Clear();
    posix::screen.AppendLiteral(posix::CLEAR_SCREEN);
    terminal.cursorRow = 1;
    terminal.cursorColumn = 1;
    return;
  }
  // Output is redirected: the screen is the controlling terminal, if there is one that
  // takes control sequences.
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (posix::PlacesCursor()) posix::WriteLiteral(fd, posix::CLEAR_SCREEN);
  close(fd);
}

void SoundBell() {
  posix::screen.Append("\a", 1);
}

// A name's bytes in the terminal's encoding: letters of UTF-8 under a UTF-8 locale, else
// bytes of a single-byte one; what is no printable text there is '?'.
NameLetter NextNameLetter(const char* bytes, int length) {
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  bool printableByte = (first >= 0x20 && first < 0x7F) || (!terminal.utf8 && first >= 0xA0);
  if (printableByte || first < 0x80 || !terminal.utf8) {
    return NameLetter{1, 1, printableByte ? first : static_cast<unsigned char>('?'), 0, false};
  }
  std::uint32_t letter = 0;
  int taken = common::DecodeUtf8(bytes, length, letter);
  if (taken == 0) return NameLetter{1, 1, '?', 0, false};
  int columns = common::LetterColumns(letter);
  if (columns == 0) return NameLetter{taken, 1, '?', 0, false};
  return NameLetter{taken, columns, '?', letter, true};
}

void PutScreenLetter(int row, int column, std::uint32_t letter, int columns) {
  posix::shadow.PutLetter(row, column, letter, columns);
  posix::DrawLetter(row, column, letter, columns);
}

ErrorChannel StandardErrorChannel() {
  return terminal.errorOnScreen ? ErrorChannel::Screen : ErrorChannel::Elsewhere;
}

// After what was written to standard output, which may be the same file; each line in
// one write where it fits the buffer.
void WriteStandardError(const char* bytes, int count) {
  posix::FlushAll();
  posix::OutputBuffer& buffer = posix::standardError;
  for (int at = 0; at < count;) {
    if (bytes[at] == '\n') {
      buffer.Append("\n", 1);
      buffer.Flush();
      ++at;
      continue;
    }
    NameLetter letter = NextNameLetter(bytes + at, count - at);
    if (letter.outputAsSpelt) {
      buffer.Append(bytes + at, letter.length);
    } else {
      char character = static_cast<char>(letter.character);
      buffer.Append(&character, 1);
    }
    at += letter.length;
  }
}

namespace {

KeyboardResult TakeKey(PcKey& key, bool wait) {
  for (;;) {
    if (posix::typedKeys.count > 0) {
      key = posix::typedKeys.Take();
      return KeyboardResult::Key;
    }
    bool midSequence = posix::decoder.AwaitingMore();
    int timeoutMs = midSequence ? posix::ESC_TIME_MS : (wait ? -1 : 0);
    if (!posix::InputReady(timeoutMs)) {
      if (!midSequence) return KeyboardResult::NoKey;
      posix::typedKeys.Add(posix::decoder.TimeOut());
      continue;
    }
    char bytes[posix::KeyQueue::CAPACITY];
    ssize_t got = read(0, bytes, static_cast<size_t>(posix::typedKeys.Room()));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return KeyboardResult::InputEnded;
    int length = static_cast<int>(got);
    if (posix::answersOwed > 0) {
      posix::TerminalAnswers late;
      length = posix::TakeAnswers(bytes, length, late);
      if (late.cursorReported) --posix::answersOwed;
    }
    posix::DecodeIntoQueue(bytes, length);
  }
}

}  // namespace

// A key wait is the only time the interrupt and quit keys are keys. With the output
// elsewhere, only a reading of the keyboard as a file comes here, and takes the modes
// as they are then, and gives them back after it.
KeyboardResult ReadKeyboard(PcKey& key, bool wait, KeyboardUse use) {
  posix::TakeNoteOfSignals();
  posix::FlushAll();
  if (terminal.modesWhenRead && use == KeyboardUse::DeviceInput) {
    posix::CatchEndingSignals();  // the modes taken are put back at any end
    terminal.keysRaw = posix::TakeKeyModes();
  }
  posix::SwitchKeyMode(use == KeyboardUse::KeyWait ? posix::KEY_WAIT : posix::DEVICE_READ);
  KeyboardResult result = TakeKey(key, wait);
  posix::SwitchKeyMode(posix::WORKING);
  if (terminal.modesWhenRead) terminal.keysRaw = false;
  return result;
}

bool KeyWaitsTakeKeys() {
  return !terminal.modesWhenRead;
}

bool ConsoleClosesWithRun() {
  return false;
}

void DiscardTypedKeys() {
  if (terminal.inputIsTerminal) tcflush(0, TCIFLUSH);
  posix::typedKeys = posix::KeyQueue{};
  posix::decoder.Reset();
}

void PauseMilliseconds(int milliseconds) {
  posix::FlushAll();
  timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

int ReadStandardInputByte() {
  posix::FlushAll();
  for (;;) {
    unsigned char byte = 0;
    ssize_t got = read(0, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Gathered, and written before the program waits, touches a file or ends: what it
// shows comes in order with what it does, in a few writes.
void WriteStandardOutput(const char* bytes, int count) {
  posix::standardOutput.Append(bytes, count);
}

}  // namespace platform
