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

// Texts one after another in a target of so many bytes; what does not fit is left out.
struct TextWriter {
  char* target;
  int room;
  int length = 0;

  void Add(Text text) {
    for (int i = 0; i < text.length && length < room; ++i) target[length++] = text.data[i];
  }
  // `text` after `separator`, or nothing where `text` is empty.
  void AddAfter(Text separator, Text text) {
    if (text.IsEmpty()) return;
    Add(separator);
    Add(text);
  }
};

}  // namespace

int ExitStatusesSentence(char* target, int room) {
  HostHelp host = HostHelpTexts();
  TextWriter sentence{target, room};
  sentence.Add(host.statusName);
  sentence.Add(
      ": 0 personalised (or already), 1 no message header (the reply is left as it "
      "was), 2 no reply named"_t);
  sentence.AddAfter(" "_t, host.noReplyNamedAlso);
  sentence.Add(", else the failure line's number (53 no such file, 61 disk full, ...)"_t);
  sentence.AddAfter(", "_t, host.statusesAfter);
  sentence.Add("."_t);
  return sentence.length;
}

void StartExitStatus() {
  exitStatus = EXIT_SUCCESS_STATUS;
  outcome = Text{};
}

void NoteOutcome(Text words) {
  outcome = words;
}

void NoteExitStatus(int status) {
  // Noting 0 leaves the status open, so a later failure's number still counts.
  if (exitStatus != EXIT_SUCCESS_STATUS) return;
  // Both 300 and -1 become 255.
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
