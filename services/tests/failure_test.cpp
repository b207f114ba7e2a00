// Error numbers, raising, the trap and the untrapped report.
#include "services/failure.h"

#include <gtest/gtest.h>

#include <string>

#include "services/console.h"
#include "services/program_end.h"
#include "tests/support/error_texts.h"
#include "tests/support/fake_platform.h"

namespace {

using services::ErrorNumber;

// A Text is bounded by its length, so the string is built from both fields and not up to a NUL.
std::string AsString(services::Text text) {
  return std::string(text.data, static_cast<std::size_t>(text.length));
}

TEST(ErrorText, EveryNumberOfTheTableAndUnprintableForTheRest) {
  for (const auto& [number, text] : support::ERROR_TEXTS) {
    SCOPED_TRACE(number);
    EXPECT_EQ(AsString(services::ErrorText(static_cast<ErrorNumber>(number))), text);
  }
  for (ErrorNumber number : {1, 0, 6, 256, -1}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(AsString(services::ErrorText(number)), "Unprintable error");
  }
}

// What the trap saw when it was entered.
struct Seen {
  // The steps are plain functions without captures, so they report through this one object; each
  // test that reads it resets it first.
  bool trapEntered = false;
  ErrorNumber number = 0;
  bool trapActive = false;
  std::string place;
  // Set behind the raise in the failing step and behind the call in its caller, so false shows
  // that neither went on.
  bool stepWentOn = false;
} seen;

// Everything is read before EndProgram, which clears the failure number.
void RecordingTrap() {
  seen.trapEntered = true;
  seen.number = services::CurrentErrorNumber();
  seen.trapActive = services::TrapActive();
  seen.place = services::CurrentRunFailure().place;
  services::EndProgram();
}

void StepThatFails() {
  services::RaiseFailure(53, "OpenForInput");
  seen.stepWentOn = true;
}

void TrappedRun() {
  services::SetErrorTrap(RecordingTrap);
  StepThatFails();
  seen.stepWentOn = true;
}

// The step fails one call below the function that set the trap, so the test also covers leaving
// nested calls.
TEST(Trap, AFailureAfterSetErrorTrapReachesTheTrapWithItsNumber) {
  seen = Seen{};
  fake::Host& host = fake::ResetHost();
  fake::RunProgram(TrappedRun);
  EXPECT_TRUE(seen.trapEntered);
  EXPECT_EQ(seen.number, 53);
  EXPECT_TRUE(seen.trapActive);
  EXPECT_EQ(seen.place, "OpenForInput");
  EXPECT_FALSE(seen.stepWentOn);
  // No status was noted: a failure that the trap takes does not by itself change the exit status.
  EXPECT_EQ(host.exitStatus, 0);
  // EndProgram cleared the number and left TrapActive set.
  EXPECT_EQ(services::CurrentErrorNumber(), 0);
  EXPECT_TRUE(services::TrapActive());
}

// Raises a second failure while the trap is active, which goes to the report instead of entering
// the trap again.
void TrapThatFailsAgain() {
  seen.trapEntered = true;
  services::RaiseFailure(62, "ReadLine");
}

void RunWhoseTrapFails() {
  services::SetErrorTrap(TrapThatFailsAgain);
  // Leaves the cursor behind the text on row 1, so the report has to begin a row of its own.
  services::PrintText(services::Text{"Working", 7});
  services::RaiseFailure(53, "OpenForInput");
}

TEST(UntrappedReport, AFailureInsideTheTrapIsReportedWithItsPlaceAndAKeyPrompt) {
  seen = Seen{};
  fake::Host& host = fake::ResetHost();
  host.cursorAtStart = {1, 1};
  host.keys = {fake::Character('a')};  // typed before the prompt: thrown away
  // Two keys, to show that the wait takes exactly one: k ends it and m is still there afterwards.
  host.keysAfterDiscard = {fake::Character('k'), fake::Character('m')};
  fake::RunProgram(RunWhoseTrapFails);
  EXPECT_TRUE(seen.trapEntered);
  EXPECT_EQ(fake::ScreenRow(1), "Working");
  EXPECT_EQ(fake::ScreenRow(2), "Input past end of file in ReadLine");
  EXPECT_EQ(fake::ScreenRow(3), "Hit any key to return to system");
  EXPECT_EQ(host.cursor.row, 4);
  EXPECT_EQ(host.cursor.column, 1);
  EXPECT_EQ(host.pauses, 1);
  EXPECT_EQ(host.discards, 1);
  ASSERT_EQ(host.keys.size(), 1u);  // one key ended the wait
  EXPECT_EQ(host.keys.front().character, 'm');
  EXPECT_EQ(host.exitStatus, 62);  // the failure the report names
}

TEST(UntrappedReport, NoKeyPromptWhenEitherChannelIsRedirected) {
  // Each pass redirects one channel and leaves the other on the console, so either alone must be
  // enough to drop the prompt.
  for (bool outputRedirected : {true, false}) {
    SCOPED_TRACE(outputRedirected ? "output redirected" : "input redirected");
    seen = Seen{};
    fake::Host& host = fake::ResetHost();
    host.outputIsConsole = !outputRedirected;
    host.inputIsConsole = outputRedirected;
    // Has to be still there at the end, which shows that no key was read from the redirected
    // input.
    host.standardInput = "k";
    fake::RunProgram(RunWhoseTrapFails);
    if (outputRedirected) {
      EXPECT_EQ(host.standardOutput, "Working\r\nInput past end of file in ReadLine\r\n");
    } else {
      EXPECT_EQ(fake::ScreenRow(2), "Input past end of file in ReadLine");
      EXPECT_EQ(fake::ScreenRow(3), "");
    }
    EXPECT_EQ(host.pauses, 0);
    EXPECT_EQ(host.standardInput, "k");
    EXPECT_EQ(host.exitStatus, 62);
  }
}

void RunWithoutTrap() {
  services::RaiseFailure(76, "OpenForInput");
}

// Installs a trap although it must not be entered; otherwise the case would show no more than the
// one without a trap.
void RunRaisingAFatalNumber() {
  services::SetErrorTrap(RecordingTrap);
  services::RaiseFailure(300, "StartTextStore");
}

TEST(UntrappedReport, FailuresNoTrapTakes) {
  struct Case {
    const char* name;
    void (*run)();
    std::string line;
    int status;
  };
  // The second status is 255 and not 300, because NoteExitStatus holds larger numbers to that
  // limit.
  const Case cases[] = {
      {"no trap installed", RunWithoutTrap, support::ErrorTextOf(76) + " in OpenForInput", 76},
      {"a number above 255 is never trapped", RunRaisingAFatalNumber,
       support::ErrorTextOf(300) + " in StartTextStore", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Renewed for each case, or the screen and the record of the first would carry over into the
    // second.
    seen = Seen{};
    fake::Host& host = fake::ResetHost();
    host.keysAfterDiscard = {fake::Character('k')};
    fake::RunProgram(c.run);
    EXPECT_FALSE(seen.trapEntered);
    EXPECT_EQ(fake::ScreenRow(1), c.line);
    EXPECT_EQ(fake::ScreenRow(2), "Hit any key to return to system");
    // The key was used up, so the run did wait at the prompt.
    EXPECT_TRUE(host.keys.empty());
    EXPECT_EQ(host.exitStatus, c.status);
  }
}

// Uses the trap's flag to show that the program's first step was reached.
void NeverRuns() {
  seen.trapEntered = true;
}

TEST(UntrappedReport, AFailureWhileStartingNamesNoPlaceAndAsksForNoKey) {
  seen = Seen{};
  fake::Host& host = fake::ResetHost();
  // StartTextStore then fails before RunProgram's first step is called, so NeverRuns must not be
  // entered.
  host.textStoreBytes = 0;  // the host gives the text store no memory
  host.keysAfterDiscard = {fake::Character('k')};
  fake::RunProgram(NeverRuns);
  EXPECT_FALSE(seen.trapEntered);
  EXPECT_EQ(fake::ScreenRow(1), "Out of memory");
  // The prompt is missing although a key is ready, so the missing wait is due to the early failure
  // and not to a lack of input.
  EXPECT_EQ(fake::ScreenRow(2), "");
  EXPECT_EQ(host.pauses, 0);
  EXPECT_EQ(host.exitStatus, 7);
}

}  // namespace
