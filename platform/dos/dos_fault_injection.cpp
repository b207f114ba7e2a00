// platform/dos/dos_fault_injection.cpp: DosFileCall for RIVFAULT.COM, a test build that
// makes the faults DOSBox never gives: critical errors (a drive not ready, a
// write-protected disk, unknown media, ...), sharing violations and DOS error codes.
//
// The plan is the file RIVFAULT.TXT in the current directory, read at the first file
// call; one fault a line:
//   FUNCTION OCCURRENCE KIND CODE [ALLOWED]   e.g. "3D 1 C 02": the first open meets a
//                                             drive that is not ready
// FUNCTION is the INT 21h function (hexadecimal), OCCURRENCE counts its calls from 1,
// KIND is C (a critical error with that INT 24h code), X (a refusal whose extended error
// is CODE) or E (DOS error code CODE), all codes hexadecimal.
//
// A critical error calls the installed handler as DOS calls it, with AH telling the
// answers DOS allows besides abort: ALLOWED is a word of the letters F (fail), R
// (retry) and I (ignore), or A for abort alone; FRI when it is left out. The handler's
// answer is then taken as DOS takes it. DOS 3 and later: an answer that is not allowed
// becomes fail (ignore, retry) or abort (fail). DOS 2: ignore, retry and abort, nothing
// else. Then:
//   fail    the call returns with carry set and AX 53h;
//   ignore  the call returns as done, and the handler's record makes it a failure;
//   retry   the call is made (the fault has passed), and the test sees the difference;
//   abort   DOS ends the program, as it does, without the end of the run; RIVFAULT
//           first writes "RIVFAULT: DOS ends the program (abort)" to standard output.
// Each answer is also written down, a line a critical error, at the end of RIVFAULT.LOG
// in the current directory: "answered fail, taken as abort".
//
// KIND T makes no fault: every call of FUNCTION (OCCURRENCE and CODE aside) is made as
// it comes, and written down first in RIVFAULT.LOG with the bytes it hands over or
// asks for (CX): "3F 0200" for a read of 512 bytes.
#include "platform/dos/conditions.h"
#include "platform/dos/dos_file_call.h"

namespace platform::dos {
namespace {

struct Fault {
  std::uint8_t function;
  int occurrence;
  char kind;
  std::uint16_t code;
  std::uint8_t allowed;  // INT 24h's AH bits: 08h fail, 10h retry, 20h ignore
};

enum : unsigned { IGNORE = 0, RETRY = 1, ABORT = 2, FAIL = 3 };
enum : std::uint8_t { FAIL_ALLOWED = 0x08, RETRY_ALLOWED = 0x10, IGNORE_ALLOWED = 0x20 };

constexpr int MOST_FAULTS = 16;
Fault faults[MOST_FAULTS];
int faultCount = 0;
bool planRead = false;
std::uint16_t calls[256];  // a count of each function's calls: a run makes far fewer than 65,536

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void SkipBlanks(const char*& at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
}

// The next number in the text, in base 16 or 10; false at the end of the line.
bool TakeNumber(const char*& at, const char* end, int base, unsigned& value) {
  SkipBlanks(at, end);
  if (at == end || *at == '\r' || *at == '\n') return false;
  value = 0;
  for (; at < end && HexDigit(*at) >= 0 && HexDigit(*at) < base; ++at)
    value = value * base + HexDigit(*at);
  return true;
}

void ReadPlan() {
  planRead = true;
  static const char name[] = "RIVFAULT.TXT";
  Registers open;
  open.ax = 0x3D00;
  open.dx = Offset(name);
  CallInterrupt21(&open);
  if (open.Carry()) return;
  static char text[512];
  Registers read;
  read.ax = 0x3F00;
  read.bx = open.ax;
  read.cx = sizeof text;
  read.dx = Offset(text);
  CallInterrupt21(&read);
  Registers close;
  close.ax = 0x3E00;
  close.bx = open.ax;
  CallInterrupt21(&close);
  const char* at = text;
  const char* end = text + (read.Carry() ? 0 : read.ax);
  while (at < end && faultCount < MOST_FAULTS) {
    unsigned function = 0;
    unsigned occurrence = 0;
    unsigned code = 0;
    bool complete = TakeNumber(at, end, 16, function) && TakeNumber(at, end, 10, occurrence);
    while (at < end && *at == ' ') ++at;
    char kind = at < end ? *at++ : 0;
    complete = complete && TakeNumber(at, end, 16, code);
    std::uint8_t allowed = FAIL_ALLOWED | RETRY_ALLOWED | IGNORE_ALLOWED;
    SkipBlanks(at, end);
    if (at < end && *at != '\r' && *at != '\n') allowed = 0;
    for (; at < end && *at != ' ' && *at != '\r' && *at != '\n'; ++at) {
      if (*at == 'F') allowed |= FAIL_ALLOWED;
      if (*at == 'R') allowed |= RETRY_ALLOWED;
      if (*at == 'I') allowed |= IGNORE_ALLOWED;
    }
    if (complete)
      faults[faultCount++] =
          Fault{static_cast<std::uint8_t>(function), static_cast<int>(occurrence), kind,
                static_cast<std::uint16_t>(code), allowed};
    while (at < end && *at != '\n') ++at;
    if (at < end) ++at;
  }
}

// The handler's answer as DOS takes it.
unsigned AsDosTakesIt(unsigned answer, std::uint8_t allowed) {
  if (DosVersion() < 0x0300) return answer <= ABORT ? answer : ABORT;
  if (answer == IGNORE && (allowed & IGNORE_ALLOWED) == 0) answer = FAIL;
  if (answer == RETRY && (allowed & RETRY_ALLOWED) == 0) answer = FAIL;
  if (answer == FAIL && (allowed & FAIL_ALLOWED) == 0) answer = ABORT;
  return answer > FAIL ? ABORT : answer;
}

void Append(char* line, int& length, const char* text) {
  while (*text != 0) line[length++] = *text++;
}

const char* AnswerWord(unsigned answer) {
  static const char* const words[] = {"ignore", "retry", "abort", "fail"};
  return answer <= FAIL ? words[answer] : "no answer of DOS's";
}

// Appends the line to RIVFAULT.LOG, through DOS itself.
void WriteDown(const char* line, int length) {
  static const char name[] = "RIVFAULT.LOG";
  Registers open;
  open.ax = 0x3D01;
  open.dx = Offset(name);
  CallInterrupt21(&open);
  if (open.Carry()) {
    open.ax = 0x3C00;
    open.cx = 0;
    open.dx = Offset(name);
    CallInterrupt21(&open);
    if (open.Carry()) return;
  }
  std::uint16_t handle = open.ax;
  Registers seek;
  seek.ax = 0x4202;
  seek.bx = handle;
  CallInterrupt21(&seek);
  Registers write;
  write.ax = 0x4000;
  write.bx = handle;
  write.cx = static_cast<std::uint16_t>(length);
  write.dx = Offset(line);
  CallInterrupt21(&write);
  Registers close;
  close.ax = 0x3E00;
  close.bx = handle;
  CallInterrupt21(&close);
}

void WriteDownAnswer(unsigned answer, unsigned taken) {
  char line[64];
  int length = 0;
  Append(line, length, "answered ");
  Append(line, length, AnswerWord(answer));
  Append(line, length, ", taken as ");
  Append(line, length, AnswerWord(taken));
  Append(line, length, "\r\n");
  WriteDown(line, length);
}

// "FF CCCC": the function and the bytes of its transfer, in hexadecimal.
void WriteDownTransfer(std::uint8_t function, std::uint16_t bytes) {
  static const char HEX[] = "0123456789ABCDEF";
  char line[9] = {HEX[function >> 4],
                  HEX[function & 0xF],
                  ' ',
                  HEX[bytes >> 12],
                  HEX[(bytes >> 8) & 0xF],
                  HEX[(bytes >> 4) & 0xF],
                  HEX[bytes & 0xF],
                  '\r',
                  '\n'};
  WriteDown(line, sizeof line);
}

[[noreturn]] void AbortAsDosDoes() {
  static const char line[] = "RIVFAULT: DOS ends the program (abort)\r\n";
  Registers write;
  write.ax = 0x4000;
  write.bx = 1;
  write.cx = sizeof line - 1;
  write.dx = Offset(line);
  CallInterrupt21(&write);
  ExitToDos(0);
}

}  // namespace

FileCondition DosFileCall(Registers& registers) {
  if (!planRead) ReadPlan();
  std::uint8_t function = registers.ah();
  int occurrence = ++calls[function];
  for (int i = 0; i < faultCount; ++i) {
    const Fault& fault = faults[i];
    if (fault.function == function && fault.kind == 'T') {
      WriteDownTransfer(function, registers.cx);
      continue;
    }
    if (fault.function != function || fault.occurrence != occurrence) continue;
    DosOutcome outcome;
    outcome.carry = true;
    if (fault.kind == 'C') {
      dos_critical_error[0] = 0;
      // A disk error on writing, with the answers the plan allows.
      unsigned answered = RaiseCriticalError(0x01 | fault.allowed, fault.code);
      unsigned answer = AsDosTakesIt(answered, fault.allowed);
      WriteDownAnswer(answered, answer);
      if (answer == ABORT) AbortAsDosDoes();
      if (answer == RETRY || dos_critical_error[0] == 0) break;
      outcome.carry = answer == FAIL;             // after "ignore" the call reports as done
      outcome.error = answer == FAIL ? 0x53 : 0;  // "fail on INT 24h"
      outcome.critical = true;
      outcome.criticalCode = dos_critical_error[2];
    } else if (fault.kind == 'X') {
      outcome.error = 0x05;
      outcome.extendedError = fault.code;
    } else {
      outcome.error = fault.code;
    }
    if (outcome.carry) registers.flags |= 0x0001;
    registers.ax = outcome.error;
    return ConditionOf(outcome);
  }
  return PerformDosFileCall(registers);
}

}  // namespace platform::dos
