// The program on a real terminal (tmux): its screens, the cursor, key waits, and the
// terminal put back as it was at every end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/end_to_end/screens.h"
#include "tests/support/process.h"
#include "tests/support/tmux_session.h"

namespace {

using support::TmuxSession;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the program in the pane and records the terminal settings around it, its
// exit status, and then keeps the pane open. With `gated`, the program starts only
// once the test has made the file "go" in the session's directory.
std::string Wrapped(const std::string& arguments, const std::string& redirections = "",
                    bool gated = false) {
  std::string gate = gated ? "while [ ! -e go ]; do sleep 0.01; done; " : "";
  return gate + "stty -g > stty.before; " + Quoted(support::RivetonPath()) + " " + arguments + " " +
         redirections + "; echo $? > status; stty -g > stty.after; exec sleep 600";
}

bool Exists(const TmuxSession& session, const std::string& name) {
  std::ifstream file(session.Directory() / name);
  return file.good();
}

bool WaitForEnd(TmuxSession& session) {
  return session.WaitUntil([&] { return !session.Directory().Read("stty.after").empty(); });
}

// The terminal is as it was: the same termios, no scroll region, auto-wrap on, the
// cursor shown.
void ExpectTerminalPutBack(TmuxSession& session, int rows = 25) {
  EXPECT_EQ(session.Directory().Read("stty.after"), session.Directory().Read("stty.before"));
  EXPECT_EQ(session.Format("#{scroll_region_upper},#{scroll_region_lower}"),
            "0," + std::to_string(rows - 1));
  EXPECT_EQ(session.Format("#{wrap_flag}"), "1");
  EXPECT_EQ(session.Format("#{cursor_flag}"), "1");
}

void ExpectRows(const std::vector<std::string>& screen, const std::vector<std::string>& rows) {
  ASSERT_GE(screen.size(), rows.size());
  std::size_t width = screen[0].size();
  for (std::size_t i = 0; i < screen.size(); ++i) {
    std::string expected = i < rows.size() ? rows[i] : "";
    expected.resize(width, ' ');
    EXPECT_EQ(screen[i], expected) << "row " << i + 1;
  }
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available())
      GTEST_SKIP() << "tmux is not installed; the test command installs it";
  }
};

TEST_F(Terminal, UsageScreenWaitsForAnyKeyWithoutEchoAndPutsTheTerminalBack) {
  for (const char* key : {"a", "Enter", "F1", "C-c", "Escape", "BSpace"}) {
    SCOPED_TRACE(key);
    TmuxSession session(Wrapped(""));
    ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
    ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 18; }));
    EXPECT_EQ(session.CursorColumn(), 1);
    ExpectRows(session.Screen(), screens::UsageRows());
    EXPECT_EQ(session.Format("#{scroll_region_upper},#{scroll_region_lower}"), "0,23");
    EXPECT_EQ(session.Format("#{wrap_flag}"), "0");
    EXPECT_FALSE(Exists(session, "status")) << "the program did not wait for a key";

    session.SendKeys({key});
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), "0\n");
    ExpectRows(session.Screen(), screens::UsageRows());  // kept, and the key not echoed
    ExpectTerminalPutBack(session);
  }
}

TEST_F(Terminal, BlanksOnlyIsNoArgument) {
  TmuxSession session(Wrapped("'   '"));
  ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
  ExpectRows(session.Screen(), screens::UsageRows());
  session.SendKeys({"x"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
}

TEST_F(Terminal, KeysOutsideTheTableDoNotEndTheWait) {
  TmuxSession session(Wrapped(""));
  ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
  // Alt-Up, Ctrl-Down and Alt-Del are keys the services drop; Alt-; yields no key.
  for (const char* key : {"M-Up", "C-Down", "M-DC", "M-Home"}) session.SendKeys({key});
  session.SendKeys({"-H", "1b", "3b"});  // Alt-; as the bytes a terminal sends
  EXPECT_FALSE(session.WaitUntil([&] { return Exists(session, "status"); }, 0.5));
  session.SendKeys({"q"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
}

TEST_F(Terminal, TheScreenFollowsTheTerminalSize) {
  TmuxSession session(Wrapped(""), 100, 40);
  ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
  ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 18; }));
  ExpectRows(session.Screen(), screens::UsageRows());
  EXPECT_EQ(session.Format("#{scroll_region_upper},#{scroll_region_lower}"), "0,38");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForEnd(session));
  ExpectTerminalPutBack(session, 40);
}

// The program's process: the child of the pane's shell.
int ProgramPid(TmuxSession& session) {
  int shell = std::stoi(session.Format("#{pane_pid}"));
  DIR* proc = opendir("/proc");
  int found = -1;
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    int pid = 0;
    std::string name;
    char state = 0;
    int parent = 0;
    if (stat >> pid >> name >> state >> parent && parent == shell && name == "(riveton)")
      found = pid;
  }
  closedir(proc);
  return found;
}

TEST_F(Terminal, TerminationAndHangUpPutTheTerminalBackAndExitWithZero) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    TmuxSession session(Wrapped(""));
    ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
    int pid = ProgramPid(session);
    ASSERT_GT(pid, 0);
    kill(pid, signalNumber);
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), "0\n");
    ExpectTerminalPutBack(session);
  }
}

TEST_F(Terminal, StopAndContinueHandTheTerminalBackAndTakeItAgain) {
  TmuxSession session(Wrapped(""));
  ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
  int pid = ProgramPid(session);
  ASSERT_GT(pid, 0);
  kill(pid, SIGTSTP);
  ASSERT_TRUE(session.WaitUntil([&] { return session.Format("#{wrap_flag}") == "1"; }));
  EXPECT_EQ(session.Format("#{scroll_region_lower}"), "24");
  kill(pid, SIGCONT);
  ASSERT_TRUE(session.WaitUntil([&] { return session.Format("#{scroll_region_lower}") == "23"; }));
  session.SendKeys({"k"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  ExpectTerminalPutBack(session);
}

TEST_F(Terminal, RedirectedOutputStillTakesKeysFromTheTerminal) {
  TmuxSession session(Wrapped("", "> usage.out"));
  ASSERT_TRUE(session.WaitUntil([&] { return !session.Directory().Read("usage.out").empty(); }));
  EXPECT_FALSE(session.WaitUntil([&] { return Exists(session, "status"); }, 0.3));
  session.SendKeys({"F1"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  EXPECT_EQ(session.Directory().Read("usage.out"),
            screens::AsRedirectedOutput(screens::UsageRows()));
  EXPECT_EQ(session.Directory().Read("stty.after"), session.Directory().Read("stty.before"));
}

TEST_F(Terminal, RedirectedInputThatIsEmptyEndsTheWaitAtOnce) {
  TmuxSession session(Wrapped("", "< /dev/null"));
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  ExpectRows(session.Screen(), screens::UsageRows());
  ExpectTerminalPutBack(session);
}

const char* REPLY_WITHOUT_HEADER =
    "Re: the meet\r\nno board line here\r\n3\r\n4\r\n5\r\n6\r\n7\r\nbody\r\n";

TEST_F(Terminal, TheMissingHeaderScreenShowsThePathInCapitalsAndWaitsForAKey) {
  TmuxSession session(Wrapped("reply.msg", "", true));
  session.Directory().Write("reply.msg", REPLY_WITHOUT_HEADER);
  session.Directory().Write("go", "");
  ASSERT_TRUE(session.WaitForText("Press Any Key to Quit..."));
  ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 10; }));
  ExpectRows(
      session.Screen(),
      {"", "", "THERE IS NO MESSAGE HEADER IN FILE REPLY.MSG!!", " Unable to Process Message.", "",
       "Change your SLMR Replies option to include message header in replies.", "", "",
       "Press Any Key to Quit..."});
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_FALSE(session.WaitUntil([&] { return Exists(session, "status"); }, 0.3));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "1\n");  // no message header
  EXPECT_EQ(session.Directory().Read("reply.msg"), REPLY_WITHOUT_HEADER);
  ExpectTerminalPutBack(session);
}

TEST_F(Terminal, ALongPathOnTheMissingHeaderScreenMovesToTheNextRow) {
  // The text before the path takes 35 columns, which leaves 45 on the row.
  struct Case {
    std::string folder;
    std::string row3;
    std::string row4;
  };
  const std::string before = "THERE IS NO MESSAGE HEADER IN FILE ";
  const Case cases[] = {
      // 45 characters fit; the "!!" then finds the row full and takes the next one.
      {"folder-for-a-longer-reply-path", before + "FOLDER-FOR-A-LONGER-REPLY-PATH/REPLY-FILE.MSG",
       "!!"},
      // 46 do not: the path itself starts the next row, with "!!" right after it.
      {"folder-for-a-longer-reply-paths", before,
       "FOLDER-FOR-A-LONGER-REPLY-PATHS/REPLY-FILE.MSG!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string path = c.folder + "/reply-file.msg";
    TmuxSession session(Wrapped("'" + path + "'", "", true));
    std::filesystem::create_directory(session.Directory().Path() / c.folder);
    session.Directory().Write(path, REPLY_WITHOUT_HEADER);
    session.Directory().Write("go", "");
    ASSERT_TRUE(session.WaitForText("Press Any Key to Quit..."));
    std::vector<std::string> screen = session.Screen();
    std::string row3 = c.row3;
    row3.resize(80, ' ');
    std::string row4 = c.row4;
    row4.resize(80, ' ');
    EXPECT_EQ(screen[2], row3);
    EXPECT_EQ(screen[3], row4);
    EXPECT_EQ(screen[4].substr(0, 27), " Unable to Process Message.");
    session.SendKeys({"q"});
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read(path), REPLY_WITHOUT_HEADER);
  }
}

TEST_F(Terminal, AFailureLineStandsOnRow10AndNoKeyIsAwaited) {
  TmuxSession session(Wrapped("missing/reply.msg"));
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "76\n");
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back("RIVETON unable to Continue.  Path Not Found.");
  ExpectRows(session.Screen(), rows);
  EXPECT_EQ(session.CursorRow(), 11);
  EXPECT_EQ(session.CursorColumn(), 1);
  ExpectTerminalPutBack(session);
}

TEST_F(Terminal, ASuccessfulRunLeavesTheBannerWithTheCursorOnRow10) {
  TmuxSession session(Wrapped("reply.msg", "", true));
  std::string reply =
      " ==\r\n BBS: B\r\nDate: 12-18-2026 21:14\r\nFrom: DANA\r\n  To: ALL\r\nSubj: S\r\n "
      "--\r\nbody\r\n";
  session.Directory().Write("reply.msg", reply);
  session.Directory().Write("go", "");
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  ExpectRows(session.Screen(), screens::BannerRows());
  EXPECT_EQ(session.CursorRow(), 10);
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_EQ(session.Directory().Read("reply.msg").substr(0, 10), "\xC8 RIVETON ");
}

TEST_F(Terminal, CodePage437ShowsAsItsGlyphs) {
  // The missing-header screen prints the path: its bytes 82h, C9h, CDh and BBh show as
  // the code page 437 characters e-acute and a corner, a rule and a corner of a frame.
  TmuxSession session(Wrapped("\"$(printf 'r\\202ply-\\311\\315\\273.msg')\"", "", true));
  session.Directory().Write("r\x82ply-\xc9\xcd\xbb.msg", REPLY_WITHOUT_HEADER);
  session.Directory().Write("go", "");
  ASSERT_TRUE(session.WaitForText("Press Any Key to Quit..."));
  std::string expected = "THERE IS NO MESSAGE HEADER IN FILE R\u00e9PLY-\u2554\u2550\u2557.MSG!!";
  EXPECT_EQ(session.Screen()[2].substr(0, expected.size()), expected);
  session.SendKeys({"q"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "1\n");
}

}  // namespace
