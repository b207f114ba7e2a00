// The run sequence on the in-memory console with real files.
#include "personaliser/run_sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_platform.h"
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
  EXPECT_EQ(fake::ScreenRow(10), "RIVETON run-time services v1.0: error number  14  occurred.");
  EXPECT_EQ(host.exitStatus, 14);
  EXPECT_TRUE(directory.Read("REPLY.MSG") == original);
}

// The ends of a run and what each leaves: the screen's row 17, whether a key was
// awaited, the exit status, and the file named like the help switch untouched.
TEST(RunSequence, HelpUsageAndMissingHeaderEnds) {
  struct Case {
    const char* name;
    platform::HelpStyle style;
    std::string tail;  // relative to the directory when it names a file
    bool keyAwaited;
    int status;
    bool cleared;
  };
  const Case cases[] = {
      {"an empty tail", platform::HelpStyle::UsageScreen, "   ", true, 0, true},
      {"/? on DOS is the usage screen", platform::HelpStyle::UsageScreen, " /? ", true, 0, true},
      {"--help on DOS names a file", platform::HelpStyle::UsageScreen, "--help", true, 1, true},
      {"--help on a host with a shell", platform::HelpStyle::UsageRows, "--help", false, 0, false},
      {"-h", platform::HelpStyle::UsageRows, "-h", false, 0, false},
      {"/?", platform::HelpStyle::UsageRows, "/?", false, 0, false},
      {"--HELP is a name", platform::HelpStyle::UsageRows, "--HELP", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir directory;
    // A reply without a header, named like the switch: only "--HELP" reaches it.
    directory.Write("--HELP", " ====\r\nNo header\r\n\r\n\r\n\r\n\r\n\r\n");
    InDirectory here(directory.Path());
    fake::Host& host = fake::ResetHost();
    host.helpStyle = c.style;
    host.commandTail = c.tail;
    host.cursorAtStart = {20, 1};
    host.keys = {fake::Character('k')};
    fake::RunProgram(personaliser::RunSequence);
    EXPECT_EQ(host.keys.empty(), c.keyAwaited);
    EXPECT_EQ(host.exitStatus, c.status);
    EXPECT_EQ(host.clears > 0, c.cleared);
    if (c.style == platform::HelpStyle::UsageRows && c.status == 0) {
      // The rows follow what the screen held from row 20 on, scrolling the text area.
      EXPECT_EQ(fake::ScreenRow(7), "RIVETON  - Designed to Personalize your Offline Mail Replies");
      EXPECT_EQ(fake::ScreenRow(23), "Press Any Key To Continue...");
      EXPECT_EQ(host.cursor.row, 24);
    }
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
  EXPECT_EQ(directory.Read("REPLY.MSG").substr(0, 10), "\xC8 RIVETON ");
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
