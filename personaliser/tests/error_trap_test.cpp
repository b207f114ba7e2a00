// ErrorTrap: one line for the failure at the cursor, then the end, with no key wait.
#include "personaliser/error_trap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Besides the screen's line, one on standard error with the path as typed, for every
// failure: where standard error is the screen's terminal, on the screen under the
// failure line; nowhere on a host without standard error.
TEST(ErrorTrap, TheFailureAndThePathOnStandardError) {
  using platform::ErrorChannel;
  struct Case {
    ErrorChannel channel;
    services::ErrorNumber number;
    std::string errors;
    std::vector<std::string> rowsFrom11;
  };
  const std::string missing = "riveton: a/Reply.msg: File not found (error 53)";
  const std::string shortReply =
      "riveton: a/Reply.msg: Fewer than seven lines, too few for a message header";
  const Case cases[] = {
      {ErrorChannel::Elsewhere, 53, missing + "\n", {}},
      {ErrorChannel::Elsewhere, 62, shortReply + " (error 62)\n", {}},
      {ErrorChannel::Screen, 53, "", {missing}},
      // No word broken: the last one that does not fit starts the next row.
      {ErrorChannel::Screen, 62, "", {shortReply, "(error 62)"}},
      {ErrorChannel::None, 62, "", {}},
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
    int row = 11;
    for (const std::string& expected : c.rowsFrom11) EXPECT_EQ(fake::ScreenRow(row++), expected);
    EXPECT_EQ(fake::ScreenRow(row), "");
    EXPECT_EQ(host.cursor.row, row);
    EXPECT_EQ(host.cursor.column, 1);
    EXPECT_EQ(host.exitStatus, c.number);
  }
}

// On the screen the line breaks between words, whatever the width; a path longer than
// a row starts a row of its own and wraps, its colon with it.
TEST(ErrorTrap, TheLineOnTheScreenBreaksOnlyBetweenWords) {
  struct Case {
    int columns;
    std::string tail;
    std::vector<std::string> rows;  // from the row after the failure line
  };
  const Case cases[] = {
      {40, "a/Reply.msg", {"riveton: a/Reply.msg: File not found", "(error 53)"}},
      {20,
       "a/very/long/path/to/Reply.msg",
       {"riveton:", "a/very/long/path/to/", "Reply.msg: File not", "found (error 53)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    fake::Host& host = fake::ResetHost(c.columns, 25);
    host.cursorAtStart = {10, 1};
    host.commandTail = c.tail;
    host.errorChannel = platform::ErrorChannel::Screen;
    numberToRaise = 53;
    fake::RunProgram(FailWithTheTailTaken);
    // The failure line's own, 68 characters, wraps as any item does.
    int row = 10 + (68 + c.columns - 1) / c.columns;
    for (const std::string& expected : c.rows) EXPECT_EQ(fake::ScreenRow(row++), expected);
    EXPECT_EQ(host.cursor.row, row);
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
