// The run sequence on the in-memory console with real files.
#include "personaliser/run_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_platform.h"
#include "tests/support/screens.h"
#include "tests/support/stamp_line.h"
#include "tests/support/temp_dir.h"

namespace {

struct InDirectory {
  std::filesystem::path was = std::filesystem::current_path();
  explicit InDirectory(const std::filesystem::path& path) { std::filesystem::current_path(path); }
  ~InDirectory() { std::filesystem::current_path(was); }
};

std::string ReplyWithBody(int lines) {
  std::string bytes =
      " ====\r\n BBS: BOARD\r\nDate: 12-18-2026 21:14\r\nFrom: DANA\r\n  To: ALL\r\n"
      "Subj: Plans                          Conf: RADIO\r\n ----\r\n";
  for (int i = 0; i < lines; ++i) bytes += std::string(70, 'b') + "\r\n";
  return bytes;
}

TEST(RunSequence, AReplyTooLargeForTheTextStoreFailsWith14AndStaysAsItWas) {
  support::TempDir directory;
  std::string original = ReplyWithBody(2000);  // about 144 KB, in a store of 64 KiB
  directory.Write("REPLY.MSG", original);
  fake::Host& host = fake::ResetHost();
  host.textStoreBytes = 64 << 10;
  host.commandTail = directory / "REPLY.MSG";
  fake::RunProgram(personaliser::RunSequence);
  EXPECT_EQ(fake::ScreenRow(7), " Working...");
  EXPECT_EQ(fake::ScreenRow(10), screens::FailureLine(14));
  EXPECT_EQ(host.exitStatus, 14);
  EXPECT_TRUE(directory.Read("REPLY.MSG") == original);
}

// The ends of a run and what each leaves: whether a key was awaited, the exit status,
// whether the screen was cleared, the last row printed, and the files named like the
// switches untouched.
TEST(RunSequence, HelpVersionUsageAndMissingHeaderEnds) {
  struct Case {
    const char* name;
    std::string tail;  // relative to the directory when it names a file
    bool keyAwaited;
    int status;
    bool cleared;
    int lastRow;  // of the rows printed from row 20 on, scrolling the text area
    std::string last;
  };
  // The last row of the help on the in-memory host.
  const std::string helpEnd =
      screens::HelpRows(screens::HelpHost{"prog", "/a/REPLY.MSG", "Exit status", "", "", "host"})
          .back();
  const Case cases[] = {
      {"an empty tail", "   ", true, 2, true, 17, "Press Any Key To Continue..."},
      {"--help", "--help", false, 0, false, 23, helpEnd},
      {"-h", "-h", false, 0, false, 23, helpEnd},
      {"/?, with blanks around", "  /?  ", false, 0, false, 23, helpEnd},
      {"--version", "--version", false, 0, false, 21,
       "Copyright (c) 2026 the RIVETON developers. MIT (Expat) licence."},
      {"-V", "-V", false, 0, false, 21,
       "Copyright (c) 2026 the RIVETON developers. MIT (Expat) licence."},
      {"--HELP is a name", "--HELP", true, 1, true, 9, "Press Any Key to Quit..."},
      {"-v is a name", "-v", true, 1, true, 9, "Press Any Key to Quit..."},
      {"more after the switch is a name", "--help me", false, 53, true, 10,
       screens::FailureLine(53)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir directory;
    // Replies without a header, named like the switches raised: only a name reaches them.
    const std::string headerless = " ====\r\nNo header\r\n\r\n\r\n\r\n\r\n\r\n";
    for (const char* name : {"--HELP", "-H", "-V", "--VERSION"}) directory.Write(name, headerless);
    InDirectory here(directory.Path());
    fake::Host& host = fake::ResetHost();
    host.commandTail = c.tail;
    host.cursorAtStart = {20, 1};
    host.keys = {fake::Character('k')};
    fake::RunProgram(personaliser::RunSequence);
    EXPECT_EQ(host.keys.empty(), c.keyAwaited);
    EXPECT_EQ(host.exitStatus, c.status);
    EXPECT_EQ(host.clears > 0, c.cleared);
    EXPECT_EQ(fake::ScreenRow(c.lastRow), c.last);
    for (const char* name : {"--HELP", "-H", "-V", "--VERSION"})
      EXPECT_EQ(directory.Read(name), headerless) << name;
  }
}

// Where the console's window closes with the run, every end that has not waited for a
// key already asks for one on a line of its own, so that the outcome can be read; the
// line above it tells what became of the reply, with its path (standard error is that
// console: a failure's own line there tells it).
TEST(RunSequence, AWindowOfItsOwnWaitsForAKeyAtTheEndUnderWhatBecameOfTheReply) {
  struct Case {
    const char* name;
    std::string tail;
    bool interactive;
    int closingRow;       // the row that asks for the key; 0 where none does
    std::string outcome;  // the row above it
    std::size_t keysTaken;
    int status;
  };
  const Case cases[] = {
      {"personalised", "REPLY.MSG", true, 11, screens::OutcomeLine("REPLY.MSG", false), 1, 0},
      {"a failure", "NONE.MSG", true, 12, screens::ErrorLine("NONE.MSG", 53), 1, 53},
      {"already personalised", "DONE.MSG", true, 12, screens::OutcomeLine("DONE.MSG", true), 1, 0},
      {"help", "--help", true, 23, "", 1, 0},
      {"the usage screen waited already", "", true, 0, "", 1, 2},
      {"the missing-header screen waited already", "HEADLESS.MSG", true, 0, "", 1, 1},
      {"input redirected: nobody reads the window", "REPLY.MSG", false, 0, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir directory;
    directory.Write("REPLY.MSG", ReplyWithBody(1));
    directory.Write("HEADLESS.MSG", " ====\r\nNo header\r\n\r\n\r\n\r\n\r\n\r\n");
    InDirectory here(directory.Path());
    fake::ResetHost().commandTail = "DONE.MSG";
    directory.Write("DONE.MSG", ReplyWithBody(1));
    fake::RunProgram(personaliser::RunSequence);  // personalised once
    fake::Host& host = fake::ResetHost();
    host.commandTail = c.tail;
    host.windowOfItsOwn = true;
    host.errorChannel = platform::ErrorChannel::Screen;
    host.inputIsConsole = c.interactive;
    host.standardInput = "k";
    host.cursorAtStart = {20, 1};
    host.keys = {fake::Character('k'), fake::Character('j')};
    fake::RunProgram(personaliser::RunSequence);
    EXPECT_EQ(host.exitStatus, c.status);
    EXPECT_EQ(host.keys.size(), 2 - c.keysTaken);
    int closing = 0;
    for (int row = 1; row <= 25; ++row) {
      if (fake::ScreenRow(row) == "Press a key to close.") closing = row;
    }
    EXPECT_EQ(closing, c.closingRow);
    if (!c.outcome.empty()) {
      EXPECT_EQ(fake::ScreenRow(closing - 1), c.outcome);
    }
  }
}

TEST(RunSequence, HelpIsTheTitleRowsWhatItDoesAndTheHostsUsage) {
  // The host's parts, a host that adds nothing to the exit statuses, and a word longer
  // than the help's rows, on a row of its own.
  for (const screens::HelpHost& parts :
       {screens::HelpHost{"prog", "/a/REPLY.MSG", "Ends", "or a word of its own", "as told",
                          "host"},
        screens::HelpHost{"prog", "/a/REPLY.MSG", "Ends", "", "", "host"},
        screens::HelpHost{"prog", "/a/REPLY.MSG", std::string(78, 'E'), "", "", "host"}}) {
    SCOPED_TRACE(parts.statusName + parts.noReplyNamedAlso);
    fake::Host& host = fake::ResetHost();
    host.commandTail = "--help";
    host.helpCommand = parts.command;
    host.helpExample = parts.example;
    host.helpClosingParts = parts.statusName + "\n" + parts.noReplyNamedAlso + "\n" +
                            parts.statusesAfter + "\n" + parts.manual + "\n";
    fake::RunProgram(personaliser::RunSequence);
    const std::vector<std::string> rows = screens::HelpRows(parts);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(fake::ScreenRow(int(i) + 1), rows[i]);
    EXPECT_EQ(host.cursor.row, int(rows.size()) + 1);
    EXPECT_EQ(host.cursor.column, 1);
    EXPECT_EQ(host.exitStatus, 0);
  }
}

TEST(RunSequence, AGoodReplyEndsWithTheBannerAndTheCursorOnRow10) {
  support::TempDir directory;
  directory.Write("REPLY.MSG", ReplyWithBody(3));
  fake::Host& host = fake::ResetHost();
  host.commandTail = "  " + (directory / "reply.msg");
  host.keys = {fake::Character('k')};
  fake::RunProgram(personaliser::RunSequence);
  EXPECT_EQ(fake::ScreenRow(10), "");
  EXPECT_EQ(host.cursor.row, 10);
  EXPECT_EQ(host.cursor.column, 1);
  EXPECT_EQ(host.keys.size(), 1u);  // no key was awaited
  EXPECT_TRUE(stamp::BeginsWithLine(directory.Read("REPLY.MSG")));
}

// Found by fuzzing: the body lines of an earlier run in the same process were still
// listed when the next run wrote its reply.
TEST(RunSequence, ASecondRunInTheSameProcessWritesOnlyItsOwnLines) {
  support::TempDir directory;
  const std::string header =
      " ====\r\n BBS: BOARD\r\nDate: 12-18-2026 21:14\r\nFrom: DANA\r\n  To: ALL\r\nSubj: S\r\n "
      "----\r\n";
  for (int run : {1, 2}) {
    std::string body;
    std::string framed;
    for (int line = 1; line <= (run == 1 ? 40 : 2); ++line) {
      // Lines of other lengths in each run: the runs lay the store out differently.
      std::string text = "run " + std::to_string(run) + " line " + std::to_string(line) +
                         std::string(run == 1 ? 37 : 3, '.');
      body += text + "\r\n";
      framed += " \xB2" + text + "\r\n";
    }
    directory.Write("REPLY.MSG", header + body);
    fake::Host& host = fake::ResetHost();
    host.commandTail = directory / "REPLY.MSG";
    fake::RunProgram(personaliser::RunSequence);
    std::string written = directory.Read("REPLY.MSG");
    std::size_t top = written.find("\xBB\r\n");
    std::size_t bottom = written.find(" \xC8\xCD");
    ASSERT_NE(top, std::string::npos);
    ASSERT_NE(bottom, std::string::npos);
    EXPECT_EQ(written.substr(top + 3, bottom - top - 3), framed) << "run " << run;
  }
}

}  // namespace
