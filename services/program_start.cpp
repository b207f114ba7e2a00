// services/program_start.cpp: RunProgram.
#include "services/program_start.h"

#include "platform/platform.h"
#include "services/command_tail.h"
#include "services/console.h"
#include "services/failure.h"
#include "services/file_table.h"
#include "services/program_end.h"
#include "services/text_store.h"

namespace services {

void RunProgram(void (*firstStep)()) {
  StartFailureState();
  StartConsole();
  StartCommandTail();
  StartFileTable();
  StartTextStore();
  FinishStarting();
  platform::RunAtTopLevel(firstStep);
  EndProgram();
}

}  // namespace services
