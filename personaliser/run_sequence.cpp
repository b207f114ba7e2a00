// personaliser/run_sequence.cpp: the run sequence and the program's entry.
#include "personaliser/run_sequence.h"

#include "personaliser/error_trap.h"
#include "personaliser/reply_reader.h"
#include "personaliser/reply_writer.h"
#include "personaliser/screens.h"
#include "platform/platform.h"
#include "services/command_tail.h"
#include "services/error_output.h"
#include "services/failure.h"
#include "services/program_end.h"
#include "services/program_start.h"

namespace personaliser {
namespace {

// Holds the order of one run and the reply's path, which the reader and the writer get through
// ReplyPath(). The path is empty until RunSequence sets it, after the switches and the empty tail
// have been dealt with. RivetonMain hands the sequence to services::RunProgram.
services::GivenPath replyPath{services::Text{}};

}  // namespace

services::GivenPath ReplyPath() {
  return replyPath;
}

void RunSequence() {
  // Comes first, so that a failure in any later step finds the trap in place.
  services::SetErrorTrap(ErrorTrap);
  services::Text tail = services::CommandTail();
  // Each of these screens ends the run.
  services::CommandRequest request = services::RequestedByCommandLine();
  if (request == services::CommandRequest::Help) ShowHelp();
  if (request == services::CommandRequest::Version) ShowVersion();
  if (tail.IsEmpty()) ShowUsageScreen();
  ShowBannerScreen();
  // Has to precede ReadReplyFile and WritePersonalisedReply, which work on this path.
  replyPath = services::CommandTailPath();
  ReadReplyFile();
  WritePersonalisedReply();
  // Noted only once the writer has returned, so a failed run never claims this outcome.
  services::NoteOutcome(services::HostWordsText(platform::HostWords::Personalised));
  services::EndProgram();
}

}  // namespace personaliser

void RivetonMain() {
  services::RunProgram(personaliser::RunSequence);
}
