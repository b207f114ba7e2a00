// services/program_end.cpp: EndProgram.
#include "services/program_end.h"

#include "platform/platform.h"
#include "services/failure.h"

namespace services {

void EndProgram() {
  PrepareFailureStateForEnd();
  platform::EndProcess(0);
}

}  // namespace services
