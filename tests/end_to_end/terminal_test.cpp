// The program on a real terminal (tmux): its screens, the cursor, key waits, and the
// terminal put back as it was at every end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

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
// exit status, and then keeps the pane open.
std::string Wrapped(const std::string& arguments, const std::string& redirections = "") {
  return "stty -g > stty.before; " + Quoted(support::RivetonPath()) + " " + arguments + " " +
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

TEST_F(Terminal, BannerStandsWithTheCursorOnRow10AndNoKeyIsAwaited) {
  TmuxSession session(Wrapped("c:/mail/reply.msg"));
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  ExpectRows(session.Screen(), screens::BannerRows());
  EXPECT_EQ(session.CursorRow(), 10);
  EXPECT_EQ(session.CursorColumn(), 1);
  ExpectTerminalPutBack(session);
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

}  // namespace
