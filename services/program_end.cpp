// services/program_end.cpp: the end of every run, and the status it ends with.
#include "services/program_end.h"

#include "platform/platform.h"
#include "services/console.h"
#include "services/failure.h"
#include "services/file_table.h"

namespace services {
namespace {

constexpr int LARGEST_EXIT_STATUS = 255;

int exitStatus = EXIT_SUCCESS_STATUS;

}  // namespace

void StartExitStatus() {
  exitStatus = EXIT_SUCCESS_STATUS;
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
  WaitBeforeWindowCloses();  // the reply is in place, or as it was, meanwhile
  platform::EndProcess(exitStatus);
}

}  // namespace services
