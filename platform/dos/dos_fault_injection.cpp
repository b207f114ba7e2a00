// platform/dos/dos_fault_injection.cpp: DosFileCall for RIVFAULT.COM, a test build that
// makes the faults DOSBox never gives: critical errors (a drive not ready, a
// write-protected disk, unknown media, ...), sharing violations and DOS error codes.
//
// The plan is the file RIVFAULT.TXT in the current directory, read at the first file
// call; one fault a line:
//   FUNCTION OCCURRENCE KIND CODE      e.g. "3D 1 C 02": the first open meets a drive
//                                      that is not ready
// FUNCTION is the INT 21h function (hexadecimal), OCCURRENCE counts its calls from 1,
// KIND is C (a critical error with that INT 24h code: the installed handler is called
// as DOS calls it, and must answer "fail" on DOS 3 and later, "ignore" on DOS 2), X (a
// refusal whose extended error is CODE) or E (DOS error code CODE), all codes
// hexadecimal. The call that meets the fault is not made, unless the handler answered
// wrong: then it is, and the test sees the difference.
#include "platform/dos/dos_conditions.h"
#include "platform/dos/dos_file_call.h"

namespace platform::dos {
namespace {

struct Fault {
  std::uint8_t function;
  int occurrence;
  char kind;
  std::uint16_t code;
};

constexpr int MOST_FAULTS = 16;
Fault faults[MOST_FAULTS];
int faultCount = 0;
bool planRead = false;
int calls[256];

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The next number in the text, in base 16 or 10; false at the end of the line.
bool TakeNumber(const char*& at, const char* end, int base, unsigned& value) {
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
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
    if (complete)
      faults[faultCount++] =
          Fault{static_cast<std::uint8_t>(function), static_cast<int>(occurrence), kind,
                static_cast<std::uint16_t>(code)};
    while (at < end && *at != '\n') ++at;
    if (at < end) ++at;
  }
}

}  // namespace

FileCondition DosFileCall(Registers& registers) {
  if (!planRead) ReadPlan();
  std::uint8_t function = registers.ah();
  int occurrence = ++calls[function];
  for (int i = 0; i < faultCount; ++i) {
    const Fault& fault = faults[i];
    if (fault.function != function || fault.occurrence != occurrence) continue;
    DosOutcome outcome;
    outcome.carry = true;
    if (fault.kind == 'C') {
      dos_critical_error[0] = 0;
      // Fail, retry and ignore allowed; a disk error on writing.
      unsigned answer = RaiseCriticalError(0x39, fault.code);
      bool dos3 = DosVersion() >= 0x0300;
      if (dos_critical_error[0] == 0 || answer != (dos3 ? 3u : 0u)) break;
      outcome.carry = dos3;             // after "ignore", DOS 2 reports the call as done
      outcome.error = dos3 ? 0x53 : 0;  // "fail on INT 24h"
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
