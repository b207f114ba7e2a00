// platform/posix/terminal.cpp: the text screen on a terminal, the keyboard, and
// redirected standard input and output.
//
// The screen model lives in the services; here a cell becomes a cursor move and a
// glyph, with the terminal's auto-wrap off and the text area (rows 1 to R-1) as its
// scroll region. Output is gathered and written when the cursor is placed, which
// ends every print operation, and before anything waits.
#include "platform/posix/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/common/cp437.h"
#include "platform/posix/terminal_keys.h"

namespace platform::posix {
namespace {

constexpr int ESC_TIME_MS = 50;
constexpr int CURSOR_REPORT_TIME_MS = 200;

constexpr char RESTORE_SCREEN[] = "\0337\033[r\0338\033[?7h\033[0m\033[?25h";
constexpr char META_SENDS_ESCAPE_ON[] = "\033[?1036h";
constexpr char META_SENDS_ESCAPE_OFF[] = "\033[?1036l";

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

struct OutputBuffer {
  int fd = 1;
  char bytes[8192];
  int length = 0;

  void Flush() {
    WriteAll(fd, bytes, length);
    length = 0;
  }
  void Append(const char* data, int count) {
    for (int i = 0; i < count; ++i) {
      if (length == static_cast<int>(sizeof bytes)) Flush();
      bytes[length++] = data[i];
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

struct KeyQueue {
  static constexpr int CAPACITY = 64;
  PcKey keys[CAPACITY];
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
  bool outputIsTerminal = false;
  bool utf8 = false;
  bool keysRaw = false;
  termios saved{};
  termios raw{};
  int columns = 80;
  int rows = 25;
  // Where the terminal's own cursor stands; 0 when unknown.
  int cursorRow = 0;
  int cursorColumn = 0;
  bool wrapPending = false;
};

Terminal terminal;
OutputBuffer screen;
OutputBuffer standardOutput;
TerminalKeyDecoder decoder;
KeyQueue typedKeys;

volatile sig_atomic_t resized = 0;
volatile sig_atomic_t wrapPendingAtSignal = 0;
// The scroll region sequence, made ready outside signal handlers for SIGCONT.
char regionSequence[40];
volatile sig_atomic_t regionLength = 0;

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

void ReadTerminalSize() {
  winsize size{};
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminal.columns = size.ws_col;
    terminal.rows = size.ws_row;
  } else {
    terminal.columns = 80;
    terminal.rows = 25;
  }
}

// DECSTBM homes the cursor; saving and restoring it around the change keeps it put.
void PrepareRegionSequence() {
  OutputBuffer text;
  text.AppendLiteral("\0337\033[1;");
  text.AppendNumber(terminal.rows > 1 ? terminal.rows - 1 : 1);
  text.AppendLiteral("r\0338");
  regionLength = 0;
  memcpy(regionSequence, text.bytes, static_cast<size_t>(text.length));
  regionLength = text.length;
}

void SetTextAreaRegion() {
  PrepareRegionSequence();
  screen.Append(regionSequence, regionLength);
}

void TakeNoteOfResize() {
  if (!resized || !terminal.outputIsTerminal) return;
  resized = 0;
  ReadTerminalSize();
  SetTextAreaRegion();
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

// Waits for input on standard input; false when the time passed first.
bool InputReady(int timeoutMs) {
  pollfd request{0, POLLIN, 0};
  for (;;) {
    int ready = poll(&request, 1, timeoutMs);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;  // the read that follows tells what went wrong
    TakeNoteOfResize();
    FlushAll();
  }
}

// Finds a cursor position report, ESC [ row ; column R, in the bytes.
bool FindCursorReport(const char* bytes, int length, int& start, int& end, ScreenPosition& found) {
  for (int i = 0; i + 1 < length; ++i) {
    if (bytes[i] != '\033' || bytes[i + 1] != '[') continue;
    int numbers[2] = {0, 0};
    int which = 0;
    int j = i + 2;
    bool digits = false;
    for (; j < length; ++j) {
      char byte = bytes[j];
      if (byte >= '0' && byte <= '9' && numbers[which] < 10000) {
        numbers[which] = numbers[which] * 10 + (byte - '0');
        digits = true;
      } else if (byte == ';' && which == 0 && digits) {
        which = 1;
        digits = false;
      } else {
        break;
      }
    }
    if (j < length && bytes[j] == 'R' && which == 1 && digits) {
      start = i;
      end = j + 1;
      found = ScreenPosition{numbers[0], numbers[1]};
      return true;
    }
  }
  return false;
}

void DecodeIntoQueue(const char* bytes, int length) {
  for (int i = 0; i < length; ++i)
    typedKeys.Add(decoder.Take(static_cast<unsigned char>(bytes[i])));
}

// Asks the terminal where its cursor is; keys typed meanwhile are kept.
bool QueryCursor(ScreenPosition& position) {
  if (!terminal.inputIsTerminal || !terminal.outputIsTerminal) return false;
  screen.AppendLiteral("\033[6n");
  FlushAll();
  char bytes[256];
  int length = 0;
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsedMs =
        (now.tv_sec - started.tv_sec) * 1000 + (now.tv_nsec - started.tv_nsec) / 1000000;
    if (elapsedMs >= CURSOR_REPORT_TIME_MS || length == static_cast<int>(sizeof bytes)) break;
    if (!InputReady(static_cast<int>(CURSOR_REPORT_TIME_MS - elapsedMs))) break;
    ssize_t got = read(0, bytes + length, sizeof bytes - static_cast<size_t>(length));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<int>(got);
    int start = 0;
    int end = 0;
    if (FindCursorReport(bytes, length, start, end, position)) {
      DecodeIntoQueue(bytes, start);
      DecodeIntoQueue(bytes + end, length - end);
      return true;
    }
  }
  DecodeIntoQueue(bytes, length);
  return false;
}

}  // namespace

// ---- Start and end ----

void StartTerminal() {
  setlocale(LC_CTYPE, "");  // only to learn how the terminal shows characters
  const char* codeset = nl_langinfo(CODESET);
  terminal = Terminal{};
  terminal.utf8 = codeset != nullptr && strcmp(codeset, "UTF-8") == 0;
  terminal.inputIsTerminal = isatty(0) == 1;
  terminal.outputIsTerminal = isatty(1) == 1;
  decoder = TerminalKeyDecoder(terminal.utf8);

  if (terminal.outputIsTerminal) {
    ReadTerminalSize();
    SetTextAreaRegion();
    screen.AppendLiteral("\033[?7l");
  }
  if (terminal.inputIsTerminal && tcgetattr(0, &terminal.saved) == 0) {
    termios raw = terminal.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal.raw = raw;
    if (tcsetattr(0, TCSADRAIN, &raw) == 0) {
      terminal.keysRaw = true;
      WriteLiteral(KeyboardControlFd(), META_SENDS_ESCAPE_ON);
    }
  }
  FlushAll();
}

void RestoreTerminal() {
  if (terminal.outputIsTerminal) {
    if (terminal.wrapPending) screen.AppendLiteral("\r\n");
    screen.AppendLiteral(RESTORE_SCREEN);
  }
  FlushAll();
  if (terminal.keysRaw) {
    WriteLiteral(KeyboardControlFd(), META_SENDS_ESCAPE_OFF);
    tcsetattr(0, TCSADRAIN, &terminal.saved);
    terminal.keysRaw = false;
  }
}

void RestoreTerminalFromSignal() {
  if (terminal.outputIsTerminal) {
    if (wrapPendingAtSignal) WriteLiteral(1, "\r\n");
    WriteLiteral(1, RESTORE_SCREEN);
  }
  if (terminal.keysRaw) {
    WriteLiteral(KeyboardControlFd(), META_SENDS_ESCAPE_OFF);
    tcsetattr(0, TCSADRAIN, &terminal.saved);
  }
}

void ResumeTerminalFromSignal() {
  if (terminal.outputIsTerminal) {
    WriteAll(1, regionSequence, regionLength);
    WriteLiteral(1, "\033[?7l");
  }
  if (terminal.keysRaw) {
    tcsetattr(0, TCSADRAIN, &terminal.raw);
    WriteLiteral(KeyboardControlFd(), META_SENDS_ESCAPE_ON);
  }
}

void NoteTerminalResized() {
  resized = 1;
}

}  // namespace platform::posix

// ---- The platform's console primitives ----

namespace platform {

using posix::terminal;

bool StandardInputIsConsole() {
  return terminal.inputIsTerminal;
}
bool StandardOutputIsConsole() {
  return terminal.outputIsTerminal;
}

ScreenSize CurrentScreenSize() {
  posix::TakeNoteOfResize();
  return ScreenSize{terminal.columns, terminal.rows};
}

ScreenPosition ReadScreenCursor() {
  ScreenPosition position{terminal.rows - 1, 1};
  if (posix::QueryCursor(position)) {
    terminal.cursorRow = position.row;
    terminal.cursorColumn = position.column;
  }
  return position;
}

void PutScreenCell(int row, int column, unsigned char character) {
  posix::MoveTerminalCursor(row, column);
  posix::AppendGlyph(character);
  // With auto-wrap off, a character in the last column leaves the cursor there.
  terminal.cursorColumn = column < terminal.columns ? column + 1 : terminal.columns;
}

void PlaceScreenCursor(int row, int column) {
  terminal.wrapPending = column > terminal.columns;
  posix::wrapPendingAtSignal = terminal.wrapPending;
  posix::MoveTerminalCursor(row, terminal.wrapPending ? terminal.columns : column);
  posix::FlushAll();
}

void ScrollTextAreaUp() {
  // A line feed on the region's last row scrolls the region only.
  posix::MoveTerminalCursor(terminal.rows - 1, 1);
  posix::screen.Append("\n", 1);
}

void ClearWholeScreen() {
  if (terminal.outputIsTerminal) {
    posix::screen.AppendLiteral("\033[H\033[2J");
    terminal.cursorRow = 1;
    terminal.cursorColumn = 1;
    return;
  }
  // Output is redirected: the screen is the controlling terminal, if there is one.
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  posix::WriteLiteral(fd, "\033[H\033[2J");
  close(fd);
}

void SoundBell() {
  posix::screen.Append("\a", 1);
}

KeyboardResult ReadKeyboard(PcKey& key, bool wait) {
  posix::FlushAll();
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
    posix::DecodeIntoQueue(bytes, static_cast<int>(got));
  }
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

void WriteStandardOutput(const char* bytes, int count) {
  posix::standardOutput.Append(bytes, count);
  if (memchr(bytes, '\n', static_cast<size_t>(count)) != nullptr) posix::standardOutput.Flush();
}

}  // namespace platform
