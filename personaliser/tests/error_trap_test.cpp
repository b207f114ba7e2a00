// ErrorTrap: one line for the failure at the cursor, then the end, with no key wait.
#include "personaliser/error_trap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "personaliser/identity.h"
#include "services/command_tail.h"
#include "services/failure.h"
#include "tests/support/fake_platform.h"
#include "tests/support/screens.h"

namespace {

// Raises failures by number on an in-memory host and checks the row ErrorTrap prints, the cursor,
// the keys left and the exit status. The entry handed to fake::RunProgram takes no arguments, so
// each of these tests stores the number in numberToRaise before the run, and FailUnderTheTrap
// installs the trap and raises it. A separate test holds the identity notices to the width of the
// screen.
services::ErrorNumber numberToRaise = 0;

void FailUnderTheTrap() {
  services::SetErrorTrap(personaliser::ErrorTrap);
  services::RaiseFailure(numberToRaise, "Probe");
}

TEST(ErrorTrap, OwnLinesAndTheGenericLine) {
  // The numbers with a line of their own, and some with the generic one.
  const services::ErrorNumber numbers[] = {7, 53, 57, 61, 71, 75, 76, 62, 5, 70, 255};
  for (services::ErrorNumber number : numbers) {
    const std::string line = screens::FailureLine(number);
    SCOPED_TRACE(number);
    fake::Host& host = fake::ResetHost();
    host.cursorAtStart = {10, 1};
    host.keys = {fake::Character('z')};
    numberToRaise = number;
    fake::RunProgram(FailUnderTheTrap);
    EXPECT_EQ(fake::ScreenRow(10), line);
    EXPECT_LE(line.size(), 80u);
    EXPECT_EQ(host.cursor.row, 11);
    EXPECT_EQ(host.cursor.column, 1);
    EXPECT_EQ(host.keys.size(), 1u);  // no key was awaited
    EXPECT_EQ(host.pauses, 0);
    EXPECT_EQ(host.exitStatus, number);  // the status tells the failure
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
  const std::string missing = screens::ErrorLine("a/Reply.msg", 53);
  const std::string shortReply = screens::ErrorLineStart("a/Reply.msg") + screens::TOO_FEW_LINES;
  const Case cases[] = {
      {ErrorChannel::Elsewhere, 53, missing + "\n", {}},
      {ErrorChannel::Elsewhere,
       62,
       screens::ErrorLine("a/Reply.msg", 62, screens::TOO_FEW_LINES) + "\n",
       {}},
      {ErrorChannel::Screen, 53, "", {missing}},
      // No word broken: the last one that does not fit starts the next row.
      {ErrorChannel::Screen, 62, "", {shortReply, screens::ErrorNumberText(62)}},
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
      {40,
       "a/Reply.msg",
       {screens::ErrorLineStart("a/Reply.msg") + support::ErrorTextOf(53),
        screens::ErrorNumberText(53)}},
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
    // The failure line's own wraps as any item does.
    int line = static_cast<int>(screens::FailureLine(53).size());
    int row = 10 + (line + c.columns - 1) / c.columns;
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
