// services/program_start.cpp: every service made ready, and the run started at the top
// level.
#include "services/program_start.h"

#include "platform/platform.h"
#include "services/command_tail.h"
#include "services/console.h"
#include "services/failure.h"
#include "services/file_table.h"
#include "services/program_end.h"
#include "services/text_store.h"
#include "services/untrapped_report.h"

namespace services {
namespace {

void (*programFirstStep)() = nullptr;

// Runs at the top level, so that a failure while the services start is cut back to
// it like any other.
void StartServicesAndRun() {
  StartConsole();
  StartCommandTail();
  StartFileTable();
  StartTextStore();
  FinishStarting();
  programFirstStep();
}

}  // namespace

void RunProgram(void (*firstStep)()) {
  StartFailureState(MakeUntrappedFailureReport);
  StartExitStatus();
  programFirstStep = firstStep;
  platform::RunAtTopLevel(StartServicesAndRun);
  EndProgram();
}

}  // namespace services
