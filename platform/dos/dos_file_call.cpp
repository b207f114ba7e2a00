// platform/dos/dos_file_call.cpp: what every file primitive on DOS goes through: INT
// 21h, DOS's answer, its extended error and any critical error, made one condition.
#include "platform/dos/dos_file_call.h"

#include "platform/dos/conditions.h"

namespace platform::dos {

// Makes the call and gathers carry, AX and the critical-error record into one DosOutcome, from
// which ConditionOf picks the condition.
FileCondition PerformDosFileCall(Registers& registers) {
  // A record left by an earlier call would make this one count as failed.
  dos_critical_error[0] = 0;
  CallInterrupt21(&registers);
  DosOutcome outcome;
  outcome.carry = registers.Carry();
  outcome.error = registers.ax;
  outcome.critical = dos_critical_error[0] != 0;
  outcome.criticalCode = dos_critical_error[2];
  if ((outcome.carry || outcome.critical) && DosVersion() >= 0x0300) {
    // A separate record, so that the caller's AX (a handle or byte count) survives.
    Registers extended;
    extended.ax = 0x5900;
    CallInterrupt21(&extended);
    outcome.extendedError = extended.ax;
  }
  FileCondition condition = ConditionOf(outcome);
  if (condition == FileCondition::WriteProtected) {
    Registers reset;
    reset.ax = 0x0D00;  // flush DOS's disk buffers
    CallInterrupt21(&reset);
  }
  return condition;
}

FileCondition CallWithPath(std::uint16_t ax, const char* path, std::uint16_t cx,
                           Registers& registers) {
  registers.ax = ax;
  registers.cx = cx;
  registers.dx = Offset(path);
  return DosFileCall(registers);
}

int LengthOf(const char* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void CopyText(char* target, const char* source) {
  while ((*target++ = *source++) != 0) {
  }
}

}  // namespace platform::dos
