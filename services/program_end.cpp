// services/program_end.cpp: the end of every run, and the status it ends with.
#include "services/program_end.h"

#include "platform/platform.h"
#include "services/command_tail.h"
#include "services/console.h"
#include "services/error_output.h"
#include "services/failure.h"
#include "services/file_table.h"

namespace services {
namespace {

constexpr int LARGEST_EXIT_STATUS = 255;

int exitStatus = EXIT_SUCCESS_STATUS;
Text outcome{};

}  // namespace

void StartExitStatus() {
  exitStatus = EXIT_SUCCESS_STATUS;
  outcome = Text{};
}

void NoteOutcome(Text words) {
  outcome = words;
}

void NoteExitStatus(int status) {
  if (exitStatus != EXIT_SUCCESS_STATUS) return;
  exitStatus = status < 0 || status > LARGEST_EXIT_STATUS ? LARGEST_EXIT_STATUS : status;
}

int ExitStatus() {
  return exitStatus;
}

void EndProgram() {
  PrepareFailureStateForEnd();
  CloseEveryFile();
  // The reply is in place, or as it was, meanwhile.
  if (!outcome.IsEmpty() && WindowWaitsBeforeClosing())
    PrintOutcomeLine(TakenCommandTailAsTyped(), outcome);
  WaitBeforeWindowCloses();
  platform::EndProcess(exitStatus);
}

}  // namespace services
