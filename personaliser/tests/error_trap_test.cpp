// ErrorTrap: one line for the failure at the cursor, then the end, with no key wait.
#include "personaliser/error_trap.h"

#include <gtest/gtest.h>

#include <string>

#include "personaliser/identity.h"
#include "services/command_tail.h"
#include "services/failure.h"
#include "tests/support/fake_platform.h"

namespace {

services::ErrorNumber numberToRaise = 0;

void FailUnderTheTrap() {
  services::SetErrorTrap(personaliser::ErrorTrap);
  services::RaiseFailure(numberToRaise, "Probe");
}

TEST(ErrorTrap, OwnLinesAndTheGenericLine) {
  struct Case {
    services::ErrorNumber number;
    std::string line;
  };
  const std::string generic = "RIVETON run-time services v1.0: error number ";
  const Case cases[] = {
      {7, "RIVETON unable to Continue.  Insufficient memory."},
      {53, "RIVETON unable to Continue.  Cannot find file containing Reply text."},
      {57, "RIVETON unable to Continue.  Device I/O error."},
      {61, "RIVETON unable to Continue.  Disk Full."},
      {71, "RIVETON unable to Continue.  Disk Not ready."},
      {75, "RIVETON unable to Continue.  Path/File access error."},
      {76, "RIVETON unable to Continue.  Path Not Found."},
      {62, generic + " 62  occurred."},
      {5, generic + " 5  occurred."},
      {70, generic + " 70  occurred."},
      {255, generic + " 255  occurred."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    fake::Host& host = fake::ResetHost();
    host.cursorAtStart = {10, 1};
    host.keys = {fake::Character('z')};
    numberToRaise = c.number;
    fake::RunProgram(FailUnderTheTrap);
    EXPECT_EQ(fake::ScreenRow(10), c.line);
    EXPECT_LE(c.line.size(), 80u);
    EXPECT_EQ(host.cursor.row, 11);
    EXPECT_EQ(host.cursor.column, 1);
    EXPECT_EQ(host.keys.size(), 1u);  // no key was awaited
    EXPECT_EQ(host.pauses, 0);
    EXPECT_EQ(host.exitStatus, c.number);  // the status tells the failure
  }
}

void FailWithTheTailTaken() {
  services::CommandTail();
  FailUnderTheTrap();
}

// Besides the screen's line, one on standard error with the path as typed: always
// where standard error goes elsewhere; on the screen itself only where its line gave
// the number alone; nowhere on a host without standard error.
TEST(ErrorTrap, TheFailureAndThePathOnStandardError) {
  using platform::ErrorChannel;
  struct Case {
    ErrorChannel channel;
    services::ErrorNumber number;
    std::string errors;
    std::string row11;
  };
  const std::string missing = "riveton: a/Reply.msg: File not found (error 53)\n";
  const std::string past = "riveton: a/Reply.msg: Input past end of file (error 62)";
  const Case cases[] = {
      {ErrorChannel::Elsewhere, 53, missing, ""}, {ErrorChannel::Elsewhere, 62, past + "\n", ""},
      {ErrorChannel::Screen, 53, "", ""},         {ErrorChannel::Screen, 62, "", past},
      {ErrorChannel::None, 62, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.channel) * 1000 + c.number);
    fake::Host& host = fake::ResetHost();
    host.cursorAtStart = {10, 1};
    host.commandTail = "  a/Reply.msg";
    host.errorChannel = c.channel;
    numberToRaise = c.number;
    fake::RunProgram(FailWithTheTailTaken);
    EXPECT_EQ(host.standardError, c.errors);
    EXPECT_EQ(fake::ScreenRow(11), c.row11);
    EXPECT_EQ(host.cursor.row, c.row11.empty() ? 11 : 12);
    EXPECT_EQ(host.exitStatus, c.number);
  }
}

TEST(Identity, TheNoticesBeginAndFitAsTheScreensNeed) {
  using personaliser::NOTICE_LINE;
  using personaliser::NOTICE_TEXT;
  ASSERT_GT(NOTICE_TEXT.length, 0);
  EXPECT_EQ(NOTICE_TEXT.data[0], ' ');
  EXPECT_LE(std::string("RIVETON " RIVETON_VERSION_TEXT).size() +
                static_cast<std::size_t>(NOTICE_TEXT.length),
            80u);
  EXPECT_LE(NOTICE_LINE.length, 80);
}

}  // namespace
