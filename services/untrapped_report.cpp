// services/untrapped_report.cpp: the report of a failure that reaches no trap, and the
// end of the run after it.
#include "services/untrapped_report.h"

#include "platform/platform.h"
#include "services/command_tail.h"
#include "services/console.h"
#include "services/error_output.h"
#include "services/failure.h"
#include "services/file_table.h"
#include "services/program_end.h"

namespace services {
namespace {

// Long enough that a key already on its way is thrown away with the others.
constexpr int PAUSE_BEFORE_KEY_PROMPT_MS = 250;

Text TextOfName(const char* name) {
  int length = 0;
  while (name[length] != 0) ++length;
  return Text{name, length};
}

}  // namespace

void MakeUntrappedFailureReport() {
  RunFailure failure = CurrentRunFailure();
  bool starting = StillStarting();
  NoteExitStatus(failure.number);

  StartNewLine();
  PrintText(ErrorText(failure.number));
  if (!starting && failure.place != nullptr) {
    PrintText(" in "_t);
    PrintText(TextOfName(failure.place));
  }
  PrintLine(Text{});
  ReportOnStandardError(starting ? Text{} : TakenCommandTailAsTyped(), FailureWords(failure),
                        Text{}, failure.number, ScreenCopy::Printed);

  MarkTrapActive();
  CloseEveryFile();  // a failure here is reported the same way, and the rest are closed

  if (CurrentErrorNumber() != NO_FAILURE && !starting && ConsoleIsInteractive()) {
    StartNewLine();
    PrintText("Hit any key to return to system"_t);
    platform::PauseMilliseconds(PAUSE_BEFORE_KEY_PROMPT_MS);
    platform::DiscardTypedKeys();
    WaitForKey();
    StartNewLine();
  }
  if (!starting) WaitBeforeWindowCloses();
  platform::EndProcess(ExitStatus());
}

}  // namespace services
