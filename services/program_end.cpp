// services/program_end.cpp: EndProgram.
#include "services/program_end.h"

#include "platform/platform.h"
#include "services/failure.h"
#include "services/file_table.h"

namespace services {

void EndProgram() {
  PrepareFailureStateForEnd();
  CloseEveryFile();
  platform::EndProcess(0);
}

}  // namespace services
