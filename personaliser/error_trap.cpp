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

// The pieces are adjacent literals, so the compiler joins them and the _t at the end of each entry
// applies to the whole line.
#define UNABLE RIVETON_NAME " unable to Continue.  "

// A number without an entry here gets the generic line with the number in it.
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

// The failure in words for standard error, true to its cause: a reply too short for
// the header says so, and where its lines end in LF alone, how to convert it.
void ReportTheFailure(ErrorNumber number) {
  Text words = services::FailureWords(services::CurrentRunFailure());
  Text more{};
  if (number == services::INPUT_PAST_END_OF_FILE) {
    words = services::HostWordsText(platform::HostWords::TooFewLines);
    Text hint = services::HostHelpTexts().lineFeedsNote;
    if (!hint.IsEmpty() && FirstLineHoldsLineFeeds()) {
      words = services::HostWordsText(platform::HostWords::TooFewLinesInLineFeeds);
      more = hint;
    }
  }
  services::ReportOnStandardError(services::TakenCommandTailAsTyped(), words, more, number,
                                  services::ScreenCopy::Printed);
}

}  // namespace

void ErrorTrap() {
  ErrorNumber number = services::CurrentErrorNumber();
  services::NoteExitStatus(number);
  for (const TrapMessage& message : TrapMessages) {
    if (message.number == number) {
      services::PrintLine(message.line);
      ReportTheFailure(number);
      services::EndProgram();
    }
  }
  services::PrintText(GENERIC_FAILURE_PREFIX);
  services::PrintNumber(services::CurrentErrorNumber());
  services::PrintLine(" occurred."_t);
  ReportTheFailure(number);
  services::EndProgram();
}

}  // namespace personaliser
