// personaliser/error_trap.cpp: what the program says of a failure, on the screen and
// on standard error, and how the run ends after it.
#include "personaliser/error_trap.h"

#include "personaliser/identity.h"
#include "personaliser/reply_reader.h"
#include "services/command_tail.h"
#include "services/console.h"
#include "services/error_output.h"
#include "services/failure.h"
#include "services/program_end.h"

namespace personaliser {
namespace {

using services::ErrorNumber;
using services::Text;

struct TrapMessage {
  ErrorNumber number;
  Text line;
};

#define UNABLE RIVETON_NAME " unable to Continue.  "

constexpr TrapMessage TrapMessages[] = {
    {services::OUT_OF_MEMORY, UNABLE "Insufficient memory."_t},
    {services::FILE_NOT_FOUND, UNABLE "Cannot find file containing Reply text."_t},
    {services::DEVICE_IO_ERROR, UNABLE "Device I/O error."_t},
    {services::DISK_FULL, UNABLE "Disk Full."_t},
    {services::DISK_NOT_READY, UNABLE "Disk Not ready."_t},
    {services::PATH_FILE_ACCESS_ERROR, UNABLE "Path/File access error."_t},
    {services::PATH_NOT_FOUND, UNABLE "Path Not Found."_t},
};

#undef UNABLE

// The failure in words for standard error: the services' text of its number, or for a
// file too short because its lines end in LF alone, the host's note of what to do.
Text FailureInWords(ErrorNumber number) {
  Text note = services::HostHelpTexts().lineFeedsNote;
  if (number == services::INPUT_PAST_END_OF_FILE && !note.IsEmpty() && FirstLineHoldsLineFeeds())
    return note;
  return services::ErrorText(number);
}

// Besides the screen's line, the same failure on standard error, with the path.
[[noreturn]] void EndAfterLine(ErrorNumber number, bool screenGaveOnlyTheNumber) {
  services::ReportFailure(services::TakenCommandTailAsTyped(), FailureInWords(number), number,
                          screenGaveOnlyTheNumber);
  services::EndProgram();
}

}  // namespace

void ErrorTrap() {
  ErrorNumber number = services::CurrentErrorNumber();
  services::NoteExitStatus(number);
  for (const TrapMessage& message : TrapMessages) {
    if (message.number == number) {
      services::PrintLine(message.line);
      EndAfterLine(number, false);
    }
  }
  services::PrintText(GENERIC_FAILURE_PREFIX);
  services::PrintNumber(services::CurrentErrorNumber());
  services::PrintLine(" occurred."_t);
  EndAfterLine(number, true);
}

}  // namespace personaliser
