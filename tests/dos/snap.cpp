// tests/dos/snap.cpp: SNAP.COM, which runs a program in DOSBox as a user at the
// keyboard would, and writes down what the screen showed.
//
//   SNAP [/DOS1] OUTPUT KEYS PROGRAM [ARGUMENTS]
//
// KEYS is "-" for none, or BIOS key words in hexadecimal separated by commas (1E61 is
// the letter a, 3B00 F1). Each time the program reads a key, SNAP takes the screen as
// it stands and then gives the next key (Esc once they are used up). OUTPUT gets one
// block per screen taken, and one more after the program ended:
//   screen N reads R cursor ROW COLUMN rows ROWS columns COLUMNS
//   ... ROWS rows of COLUMNS characters ...
// then "exit CODE" and "unserved COUNT" (reads after the keys ran out).
//
// With /DOS1 the program meets DOS as DOS 1 knows it: its version call (30h) gets
// DOS 1's answer (AL 0), and OUTPUT ends with "dos2call FUNCTION" for each call of a
// function DOS 1 does not have (above 2Eh, the first 16, hexadecimal).
#include <cstdint>

#include "platform/dos/dos_machine.h"

using platform::dos::Offset;
using platform::dos::Registers;

extern "C" {
__attribute__((section(".data.command_tail"))) char dos_command_tail[128] = {0};
volatile std::uint8_t dos_critical_error[3];
std::uint8_t dos_critical_answer;
__attribute__((aligned(4))) char hook_stack[2048];
extern std::uint16_t previous_keyboard_vector[2];  // in the code segment
void KeyboardHook();
// In the code segment too: the /DOS1 hook and what it wrote down.
extern std::uint16_t previous_dos_vector[2];
extern std::uint8_t dos2_calls[16];
extern std::uint16_t dos2_call_count;
void Dos1Hook();
unsigned RunChild(const char* program, const void* parameterBlock);
unsigned ResizeProgramMemory(unsigned paragraphs);
std::uint16_t ServeKey();
extern std::uint16_t data_segment;  // in the code segment
}

namespace {

constexpr int MOST_SCREENS = 6;
constexpr int MOST_ROWS = 50;
constexpr int MOST_COLUMNS = 80;

struct Screen {
  int rows;
  int columns;
  int cursorRow;
  int cursorColumn;
  int reads;
  char cells[MOST_ROWS * MOST_COLUMNS];
};
Screen screens[MOST_SCREENS];
int screenCount = 0;

std::uint16_t keys[64];
int keyCount = 0;
int nextKey = 0;
int reads = 0;
int unserved = 0;

unsigned BiosByte(unsigned offset) {
  return ReadFarByte(0x40, offset);
}

void TakeScreen() {
  if (screenCount == MOST_SCREENS) return;
  Screen& screen = screens[screenCount++];
  screen.rows = static_cast<int>(BiosByte(0x84)) + 1;
  screen.columns = static_cast<int>(ReadFarWord(0x40, 0x4A));
  if (screen.rows < 2 || screen.rows > MOST_ROWS) screen.rows = 25;
  if (screen.columns > MOST_COLUMNS) screen.columns = MOST_COLUMNS;
  unsigned cursor = ReadFarWord(0x40, 0x50);
  screen.cursorRow = static_cast<int>(cursor >> 8) + 1;
  screen.cursorColumn = static_cast<int>(cursor & 0xFF) + 1;
  screen.reads = reads;
  unsigned segment = BiosByte(0x49) == 7 ? 0xB000 : 0xB800;
  unsigned start = ReadFarWord(0x40, 0x4E);
  unsigned width = ReadFarWord(0x40, 0x4A);
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      unsigned cell = ReadFarWord(
          segment,
          start + (static_cast<unsigned>(row) * width + static_cast<unsigned>(column)) * 2);
      screen.cells[row * screen.columns + column] = static_cast<char>(cell & 0xFF);
    }
  }
}

// ---- Output ----

char output[512];
int outputLength = 0;
std::uint16_t outputHandle = 0;

void Flush() {
  Registers registers;
  registers.ax = 0x4000;
  registers.bx = outputHandle;
  registers.cx = static_cast<std::uint16_t>(outputLength);
  registers.dx = Offset(output);
  CallInterrupt21(&registers);
  outputLength = 0;
}

void Put(char byte) {
  if (outputLength == static_cast<int>(sizeof output)) Flush();
  output[outputLength++] = byte;
}
void Put(const char* text) {
  while (*text != 0) Put(*text++);
}
void PutHex(unsigned value) {
  const char digits[] = "0123456789ABCDEF";
  Put(digits[(value >> 4) & 0xF]);
  Put(digits[value & 0xF]);
}
void PutNumber(int value) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) Put(digits[--count]);
}

void WriteResults(const char* path, unsigned exitCode, bool dos1) {
  Registers registers;
  registers.ax = 0x3C00;
  registers.cx = 0;
  registers.dx = Offset(path);
  CallInterrupt21(&registers);
  if (registers.Carry()) return;
  outputHandle = registers.ax;
  for (int i = 0; i < screenCount; ++i) {
    const Screen& screen = screens[i];
    Put("screen ");
    PutNumber(i + 1);
    Put(" reads ");
    PutNumber(screen.reads);
    Put(" cursor ");
    PutNumber(screen.cursorRow);
    Put(" ");
    PutNumber(screen.cursorColumn);
    Put(" rows ");
    PutNumber(screen.rows);
    Put(" columns ");
    PutNumber(screen.columns);
    Put("\r\n");
    for (int row = 0; row < screen.rows; ++row) {
      for (int column = 0; column < screen.columns; ++column)
        Put(screen.cells[row * screen.columns + column]);
      Put("\r\n");
    }
  }
  Put("exit ");
  PutNumber(static_cast<int>(exitCode));
  Put("\r\nunserved ");
  PutNumber(unserved);
  Put("\r\n");
  if (dos1) {
    unsigned psp = CodeSegment();
    unsigned count = ReadFarWord(psp, reinterpret_cast<std::uintptr_t>(&dos2_call_count));
    for (unsigned i = 0; i < count; ++i) {
      Put("dos2call ");
      PutHex(ReadFarByte(psp, reinterpret_cast<std::uintptr_t>(dos2_calls) + i));
      Put("\r\n");
    }
  }
  Flush();
  registers.ax = 0x3E00;
  registers.bx = outputHandle;
  CallInterrupt21(&registers);
}

// ---- The command tail: OUTPUT KEYS PROGRAM [ARGUMENTS] ----

char outputPath[80];
char program[80];
char childTail[128];

int TakeWord(const char* tail, int at, int end, char* word, int capacity) {
  while (at < end && tail[at] == ' ') ++at;
  int length = 0;
  while (at < end && tail[at] != ' ') {
    if (length + 1 < capacity) word[length++] = tail[at];
    ++at;
  }
  word[length] = 0;
  return at;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void ParseKeys(const char* text) {
  if (text[0] == '-') return;
  unsigned value = 0;
  bool digits = false;
  for (const char* at = text;; ++at) {
    int digit = HexDigit(*at);
    if (digit >= 0) {
      value = value * 16 + static_cast<unsigned>(digit);
      digits = true;
      continue;
    }
    if (digits && keyCount < 64) keys[keyCount++] = static_cast<std::uint16_t>(value);
    value = 0;
    digits = false;
    if (*at == 0) return;
  }
}

struct ParameterBlock {
  std::uint16_t environment;
  std::uint16_t tailOffset;
  std::uint16_t tailSegment;
  std::uint16_t firstFcbOffset;
  std::uint16_t firstFcbSegment;
  std::uint16_t secondFcbOffset;
  std::uint16_t secondFcbSegment;
} __attribute__((packed));
ParameterBlock parameters;

}  // namespace

std::uint16_t ServeKey() {
  ++reads;
  TakeScreen();
  if (nextKey < keyCount) return keys[nextKey++];
  ++unserved;
  return 0x011B;  // Esc: a program left waiting would keep DOSBox running
}

extern "C" [[noreturn]] void DosStart() {
  const char* tail = dos_command_tail + 1;
  int end = static_cast<unsigned char>(dos_command_tail[0]);
  char keyText[128];
  int at = TakeWord(tail, 0, end, outputPath, sizeof outputPath);
  bool dos1 = outputPath[0] == '/' && outputPath[1] == 'D' && outputPath[2] == 'O' &&
              outputPath[3] == 'S' && outputPath[4] == '1' && outputPath[5] == 0;
  if (dos1) at = TakeWord(tail, at, end, outputPath, sizeof outputPath);
  at = TakeWord(tail, at, end, keyText, sizeof keyText);
  at = TakeWord(tail, at, end, program, sizeof program);
  ParseKeys(keyText);
  int length = 0;
  for (int i = at; i < end && length < 126; ++i) childTail[1 + length++] = tail[i];
  childTail[0] = static_cast<char>(length);
  childTail[1 + length] = '\r';

  // Give the memory above SNAP's own back to DOS, for the program.
  unsigned psp = CodeSegment();
  unsigned dataSegment = ReadFarWord(psp, reinterpret_cast<std::uintptr_t>(&data_segment));
  ResizeProgramMemory(dataSegment + 0x1000 - psp);

  Registers vector;
  vector.ax = 0x3516;
  CallInterrupt21(&vector);
  std::uintptr_t previous = reinterpret_cast<std::uintptr_t>(previous_keyboard_vector);
  WriteFarWord(psp, previous, vector.bx);
  WriteFarWord(psp, previous + 2, vector.es);
  SetInterruptVector(0x16, psp, reinterpret_cast<std::uintptr_t>(KeyboardHook));
  Registers dosVector;
  if (dos1) {
    dosVector.ax = 0x3521;
    CallInterrupt21(&dosVector);
    std::uintptr_t previousDos = reinterpret_cast<std::uintptr_t>(previous_dos_vector);
    WriteFarWord(psp, previousDos, dosVector.bx);
    WriteFarWord(psp, previousDos + 2, dosVector.es);
    SetInterruptVector(0x21, psp, reinterpret_cast<std::uintptr_t>(Dos1Hook));
  }

  parameters = ParameterBlock{0,
                              Offset(childTail),
                              static_cast<std::uint16_t>(dataSegment),
                              0x5C,
                              static_cast<std::uint16_t>(psp),
                              0x6C,
                              static_cast<std::uint16_t>(psp)};
  unsigned exitCode = RunChild(program, &parameters);

  if (dos1) SetInterruptVector(0x21, dosVector.es, dosVector.bx);
  SetInterruptVector(0x16, vector.es, vector.bx);
  TakeScreen();
  WriteResults(outputPath, exitCode, dos1);
  ExitToDos(0);
}
