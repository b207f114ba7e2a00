// The program on a real terminal (tmux): its screens, the cursor, key waits, and the
// terminal put back as it was at every end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/support/fault_injection.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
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
// once the test has made the file "go" in the session's directory; `wrapper` comes
// before the program (strace and its options).
std::string Wrapped(const std::string& arguments, const std::string& redirections = "",
                    bool gated = false, const std::string& wrapper = "") {
  std::string gate = gated ? "while [ ! -e go ]; do sleep 0.01; done; " : "";
  return "ulimit -c 0; stty -g > stty.before; " + gate + wrapper + Quoted(support::RivetonPath()) +
         " " + arguments + " " + redirections +
         "; echo $? > status; stty -g > stty.after; exec sleep 600";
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
// The cases that reach the program's own process (they signal it, stop it, look at its
// open files), which under valgrind is valgrind's.
using TerminalProcess = Terminal;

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
    EXPECT_EQ(session.Directory().Read("status"), "2\n");  // no reply named
    ExpectRows(session.Screen(), screens::UsageRows());    // kept, and the key not echoed
    ExpectTerminalPutBack(session);
  }
}

TEST_F(Terminal, BlanksOnlyIsNoArgument) {
  TmuxSession session(Wrapped("'   '"));
  ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
  ExpectRows(session.Screen(), screens::UsageRows());
  session.SendKeys({"x"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "2\n");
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
  EXPECT_EQ(session.Directory().Read("status"), "2\n");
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

// The program's process: in the session of the pane's shell, which leads it (a child
// of the shell, or of a subshell of its pipeline).
// Looked for until it is seen, for a few seconds on a loaded machine; -1 when it is not.
int ProgramPid(TmuxSession& session) {
  int shell = std::stoi(session.Format("#{pane_pid}"));
  int found = -1;
  session.WaitUntil(
      [&] {
        DIR* proc = opendir("/proc");
        while (dirent* entry = readdir(proc)) {
          std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
          int pid = 0;
          std::string name;
          char state = 0;
          int parent = 0;
          int group = 0;
          int leader = 0;
          if (stat >> pid >> name >> state >> parent >> group >> leader && leader == shell &&
              name == "(riveton)")
            found = pid;
        }
        closedir(proc);
        return found > 0;
      },
      5);
  return found;
}

// Every signal that ends a process, a fault's sent by another process and the
// real-time ones among them.
TEST_F(TerminalProcess, TerminationAndHangUpPutTheTerminalBackAndEndByTheSignal) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGTRAP, SIGSYS, SIGSEGV, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(signalNumber);
    TmuxSession session(Wrapped(""));
    ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
    int pid = ProgramPid(session);
    ASSERT_GT(pid, 0);
    kill(pid, signalNumber);
    ASSERT_TRUE(WaitForEnd(session));
    // The shell sees the signal that ended the program.
    EXPECT_EQ(session.Directory().Read("status"), std::to_string(128 + signalNumber) + "\n");
    ExpectTerminalPutBack(session);
  }
}

// Whoever started the run may have it ignore a hang-up and an interrupt (a hook's
// trap, nohup): the run that takes the terminal over still ignores them, in a key wait
// too, and ends as it would have; the signals it was not told to ignore it catches.
TEST_F(TerminalProcess, AHangUpAndAnInterruptIgnoredAtTheStartStayIgnored) {
  TmuxSession session("trap '' HUP INT; " + Wrapped(""));
  ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
  int pid = ProgramPid(session);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(support::InSignalMask(pid, "SigIgn", SIGHUP));
  EXPECT_TRUE(support::InSignalMask(pid, "SigIgn", SIGINT));
  EXPECT_TRUE(support::InSignalMask(pid, "SigCgt", SIGTERM));
  kill(pid, SIGHUP);
  kill(pid, SIGINT);
  session.SendKeys({"x"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "2\n");  // the usage screen's own end
  ExpectRows(session.Screen(), screens::UsageRows());
  ExpectTerminalPutBack(session);
}

// The first moment the run has something to put back is the terminal's modes taken at
// the start: a termination that comes with that call finds its handler in place, and
// the terminal is put back.
TEST_F(TerminalProcess, ATerminationAsTheTerminalIsTakenOverPutsItBack) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  const std::string tracer = "strace -f -qq -o trace -e trace=ioctl ";
  int taking = 0;
  {
    TmuxSession session(Wrapped("", "", false, tracer));
    ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
    session.SendKeys({"x"});
    ASSERT_TRUE(WaitForEnd(session));
    std::istringstream trace(session.Directory().Read("trace"));
    int count = 0;
    for (std::string line; std::getline(trace, line) && taking == 0;) {
      if (line.find("ioctl(") == std::string::npos) continue;
      ++count;
      if (line.find("TCSETS") != std::string::npos) taking = count;
    }
  }
  ASSERT_GT(taking, 0) << "the run never took the terminal's modes";
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    TmuxSession session(Wrapped("", "", false,
                                tracer + "-e inject=ioctl:signal=" + std::to_string(signalNumber) +
                                    ":when=" + std::to_string(taking) + " "));
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), std::to_string(128 + signalNumber) + "\n");
    ExpectTerminalPutBack(session);
  }
}

TEST_F(TerminalProcess, StopAndContinueHandTheTerminalBackAndTakeItAgain) {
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
  EXPECT_EQ(session.Directory().Read("status"), "2\n");
  ExpectTerminalPutBack(session);
}

// With the output in a file and the keys on the terminal, nobody sees the screen that
// would ask for a key: the rows are written whole, and the run ends without a wait.
TEST_F(Terminal, RedirectedOutputTakesNoKeyFromTheTerminal) {
  TmuxSession session(Wrapped("", "> usage.out"));
  ASSERT_TRUE(WaitForEnd(session));  // no key is sent
  EXPECT_EQ(session.Directory().Read("status"), "2\n");
  EXPECT_EQ(session.Directory().Read("usage.out"),
            screens::AsRedirectedOutput(screens::UsageRows()));
  EXPECT_EQ(session.Directory().Read("stty.after"), session.Directory().Read("stty.before"));
}

TEST_F(Terminal, RedirectedInputThatIsEmptyEndsTheWaitAtOnce) {
  TmuxSession session(Wrapped("", "< /dev/null"));
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "2\n");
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
  ExpectRows(session.Screen(), screens::MissingHeaderRows("REPLY.MSG"));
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
  const std::string before = screens::NO_HEADER_START;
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
    const std::string advice = screens::MissingHeaderRows("")[3];  // under the path's rows
    EXPECT_EQ(screen[4].substr(0, advice.size()), advice);
    session.SendKeys({"q"});
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read(path), REPLY_WITHOUT_HEADER);
  }
}

// The failure line on row 10, and standard error's line that names the reply under it.
TEST_F(Terminal, AFailureLineStandsOnRow10AndNoKeyIsAwaited) {
  TmuxSession session(Wrapped("missing/reply.msg"));
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "76\n");
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(screens::FailureLine(76));
  rows.push_back(screens::ErrorLine("missing/reply.msg", 76));
  ExpectRows(session.Screen(), rows);
  EXPECT_EQ(session.CursorRow(), 12);
  EXPECT_EQ(session.CursorColumn(), 1);
  ExpectTerminalPutBack(session);
}

// Every failure names the reply: standard error on the same terminal is printed under
// the failure line, broken between words where a row ends; standard error elsewhere
// gets the line, and the screen nothing more.
TEST_F(Terminal, EveryFailureNamesThePathUnderItsLine) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string redirections;
    std::vector<std::string> screenLines;  // under the failure line
    std::string logged;
  };
  const std::string shortReply = screens::ErrorLineStart("short.msg") + screens::TOO_FEW_LINES;
  const std::string missing = screens::ErrorLine("missing/reply.msg", 76);
  const Case cases[] = {
      {"the number alone", "short.msg", "", {shortReply, screens::ErrorNumberText(62)}, ""},
      {"a line of its own", "missing/reply.msg", "", {missing}, ""},
      {"standard error in a file",
       "short.msg",
       "2> errors.log",
       {},
       screens::ErrorLine("short.msg", 62, screens::TOO_FEW_LINES) + "\n"},
      {"a line of its own, standard error in a file",
       "missing/reply.msg",
       "2> errors.log",
       {},
       missing + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession session(Wrapped(c.arguments, c.redirections, true));
    session.Directory().Write("short.msg", "1\r\n2\r\n");
    session.Directory().Write("go", "");
    ASSERT_TRUE(WaitForEnd(session));
    std::vector<std::string> rows = screens::BannerRows();
    rows.push_back(c.arguments == "short.msg" ? screens::FailureLine(62)
                                              : screens::FailureLine(76));
    rows.insert(rows.end(), c.screenLines.begin(), c.screenLines.end());
    ExpectRows(session.Screen(), rows);
    EXPECT_EQ(session.CursorRow(), static_cast<int>(rows.size()) + 1);
    EXPECT_EQ(session.Directory().Read("errors.log"), c.logged);
    ExpectTerminalPutBack(session);
  }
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
  EXPECT_TRUE(stamp::BeginsWithLine(session.Directory().Read("reply.msg")));
}

// The path shows as the user typed it, in the terminal's encoding: letters beyond ASCII
// as themselves (a wide one in two cells), ASCII letters raised, what is no printable
// text (a byte that is no UTF-8, 7Fh) as '?'; the file is still the one typed.
TEST_F(Terminal, APathShowsInTheTerminalsEncoding) {
  struct Case {
    std::string folder;
    std::string shown;  // the folder as the missing-header row shows it
  };
  const Case cases[] = {
      {"\xCE\x9E\xCE\xAD\xCE\xBD\xCE\xBF", "\xCE\x9E\xCE\xAD\xCE\xBD\xCE\xBF"},  // Greek
      {"\xC3\x85lesund, post", "\xC3\x85LESUND, POST"},
      {"r\x82ply-\x9B\x7F", "R?PLY-??"},
      {"\xE9\x83\xB5\xE4\xBE\xBF", "\xE9\x83\xB5\xE4\xBE\xBF"},  // two wide letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::string path = c.folder + "/reply.msg";
    TmuxSession session(Wrapped(Quoted(path), "", true));
    std::filesystem::create_directory(session.Directory().Path() / c.folder);
    session.Directory().Write(path, REPLY_WITHOUT_HEADER);
    session.Directory().Write("go", "");
    ASSERT_TRUE(session.WaitForText("Press Any Key to Quit..."));
    std::string expected = screens::NO_HEADER_START + c.shown + "/REPLY.MSG!!";
    EXPECT_EQ(session.Screen()[2].substr(0, expected.size()), expected);
    session.SendKeys({"q"});
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), "1\n");
    EXPECT_EQ(session.Directory().Read(path), REPLY_WITHOUT_HEADER);
  }
}

// ---- What a user at a terminal expects ----

// Whether the process has the file open.
bool HoldsOpen(int pid, const std::filesystem::path& path) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether the terminal's keys are as the program sets them while it reads the keyboard
// as a file: signal keys on, Ctrl-Z no stop.
bool ReadsTheKeyboardAsAFile(TmuxSession& session) {
  std::string modes;
  support::Succeeds({"stty", "-a", "-F", session.Format("#{pane_tty}")}, &modes);
  return modes.find("susp = <undef>") != std::string::npos &&
         modes.find("-isig") == std::string::npos;
}

TEST_F(TerminalProcess, CtrlCAndCtrlBackslashEndARunThatReadsForEver) {
  struct Case {
    const char* name;
    const char* key;
    int signalNumber;
    bool keyboard;  // the reply is the keyboard itself (KYBD:), not a FIFO
  };
  const Case cases[] = {
      {"Ctrl-C on a FIFO", "C-c", SIGINT, false},
      {"Ctrl-\\ on a FIFO", "C-\\", SIGQUIT, false},
      {"Ctrl-C on KYBD:", "C-c", SIGINT, true},
      {"Ctrl-\\ on KYBD:", "C-\\", SIGQUIT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shell holds the FIFO open as a writer before the run starts, and sends
    // nothing: the run waits for ever. The shell catches the signals itself, so that it
    // lives on to record the status.
    TmuxSession session(
        "trap : INT QUIT; ulimit -c 0; mkfifo reply.msg; stty -a > stty.before; "
        "exec 3<>reply.msg; " +
        Quoted(support::RivetonPath()) + (c.keyboard ? " kybd:" : " reply.msg") +
        " 3>&-; status=$?; date +%s%N > ended; echo $status > status; "
        "stty -a > stty.after; exec 3>&-; exec sleep 600");
    ASSERT_TRUE(session.WaitForText(" Working..."));
    int pid = ProgramPid(session);
    ASSERT_GT(pid, 0);
    if (c.keyboard) {
      ASSERT_TRUE(session.WaitUntil([&] { return ReadsTheKeyboardAsAFile(session); }));
      session.SendKeys({"a", "b"});  // lines of the reply, not keys of a screen
    } else {
      ASSERT_TRUE(
          session.WaitUntil([&] { return HoldsOpen(pid, session.Directory() / "reply.msg"); }));
    }

    auto sent = std::chrono::system_clock::now();
    session.SendKeys({c.key});
    ASSERT_TRUE(WaitForEnd(session));
    std::chrono::nanoseconds ended(std::stoll(session.Directory().Read("ended")));
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(ended - sent.time_since_epoch());
    std::printf("%s ended the run %lld ms after it was sent\n", c.key,
                static_cast<long long>(took.count()));
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_EQ(session.Directory().Read("status"), std::to_string(128 + c.signalNumber) + "\n");
    for (const std::string& name : session.Directory().Names())
      EXPECT_EQ(name.find("riveton-new"), std::string::npos) << name;
    // Nothing echoed, nothing cleared; under the banner the shell may report the signal.
    std::vector<std::string> screen = session.Screen();
    screen.resize(screens::BannerRows().size());
    ExpectRows(screen, screens::BannerRows());
    ExpectTerminalPutBack(session);
  }
}

// A key polled for on the terminal: no key while none is typed, without a wait, then
// each key as it comes, decoded as a key wait decodes it.
TEST_F(Terminal, APollTakesAKeyWithoutWaitingForOne) {
  TmuxSession session(Quoted(support::FileProbePath()) +
                      " poll mark ready poll-until-key poll-until-key; exec sleep 600");
  ASSERT_TRUE(session.WaitForText("ready"));
  std::vector<std::string> screen = session.Screen();
  EXPECT_EQ(screen[0].substr(0, 6), "poll  ");  // nothing typed: the empty text
  session.SendKeys({"a"});
  ASSERT_TRUE(session.WaitForText("key a"));
  session.SendKeys({"F1"});
  EXPECT_TRUE(session.WaitForText("key \\x00;"));  // NUL and F1's scan code, 59
  EXPECT_TRUE(session.WaitForText("done"));
}

TEST_F(Terminal, AKeyTypedAheadOfTheUsageScreenEndsItsWait) {
  TmuxSession session(Wrapped("", "", true));
  session.SendKeys({"k"});
  // Echoed by the shell's terminal, and still unread when the program starts.
  ASSERT_TRUE(session.WaitForText("k"));
  session.Directory().Write("go", "");
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "2\n");
  ExpectRows(session.Screen(), screens::UsageRows());
  ExpectTerminalPutBack(session);
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char pair[3];
  for (unsigned char byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += std::string(pair) + " ";
  }
  return hex;
}

// Whether the terminal tmux emulates answers a mode request (DECRQM) for auto-wrap.
bool TmuxAnswersModeRequests() {
  TmuxSession session(
      "stty raw -echo min 0 time 10; printf '\\033[?7$p'; dd bs=64 count=1 2>/dev/null > answer; "
      "echo done > asked; exec sleep 600");
  if (!session.WaitUntil([&] { return Exists(session, "asked"); })) return false;
  return session.Directory().Read("answer").find("$y") != std::string::npos;
}

// tmux 3.3a answers no mode request: there a terminal's answers are typed ahead of the
// run, where the program's first read finds them as it would find a real terminal's.
TEST_F(Terminal, AutoWrapAndAltAsEscAreLeftAsTheTerminalHadThem) {
  const std::string CSI = "\x1b[";
  struct Case {
    const char* name;
    bool wrapBefore;
    std::string answers;
    bool wrapAfter;
    bool altSet;  // the program sets xterm's metaSendsEscape, and resets it at the end
  };
  std::vector<Case> cases = {
      {"no answer: auto-wrap is put back on", false, "", true, false},
      {"both modes reset", false, CSI + "?7;2$y" + CSI + "?1036;2$y", false, true},
      {"both modes set", true, CSI + "?7;1$y" + CSI + "?1036;1$y", true, false},
  };
  if (TmuxAnswersModeRequests()) {
    std::printf("this tmux answers mode requests: its own answers are used\n");
    cases = {{"auto-wrap off, as tmux answers", false, "", false, false},
             {"auto-wrap on, as tmux answers", true, "", true, false}};
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession session(std::string("printf '\\033[?7") + (c.wrapBefore ? "h" : "l") + "'; " +
                        Wrapped("", "", true));
    ASSERT_TRUE(session.WaitUntil([&] { return Exists(session, "stty.before"); }));
    ASSERT_EQ(session.Format("#{wrap_flag}"), c.wrapBefore ? "1" : "0");
    if (!c.answers.empty()) {
      std::vector<std::string> keys = {"-H"};
      std::string hex = Hex(c.answers);
      for (std::size_t at = 0; at < hex.size(); at += 3) keys.push_back(hex.substr(at, 2));
      session.SendKeys(keys);
      ASSERT_TRUE(session.WaitForText("$y"));  // echoed while the shell waits
    }
    std::string output = session.Directory() / "output";
    session.PipeOutputTo(output);
    session.Directory().Write("go", "");
    ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
    EXPECT_EQ(session.Format("#{wrap_flag}"), "0");
    session.SendKeys({"k"});
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), "2\n");
    EXPECT_EQ(session.Format("#{wrap_flag}"), c.wrapAfter ? "1" : "0");
    EXPECT_EQ(session.Directory().Read("stty.after"), session.Directory().Read("stty.before"));

    // The end sends what the start changed, nothing more.
    std::string restore = std::string("\0337\033[r\0338") + (c.wrapAfter ? "\033[?7h" : "") +
                          (c.altSet ? "\033[?1036l" : "");
    EXPECT_TRUE(session.WaitUntil([&] {
      return EndsWith(session.Directory().Read("output"), restore);
    })) << session.Directory().Read("output");
    std::string bytes = session.Directory().Read("output");
    EXPECT_EQ(bytes.find("\033[?1036h") != std::string::npos, c.altSet);
    EXPECT_EQ(bytes.find("\033[0m"), std::string::npos);
    EXPECT_EQ(bytes.find("\033[?25"), std::string::npos);
  }
}

// After the stop and fg the wait is a key wait still: Ctrl-C is a key like any other.
TEST_F(TerminalProcess, AStopAndFgDuringTheUsageWaitShowTheUsageScreenAgain) {
  for (const char* key : {"k", "C-c"}) {
    SCOPED_TRACE(key);
    // An interactive shell with job control, as a user has it.
    TmuxSession session("PS1='$ ' ENV= exec sh -i");
    session.SendKeys({"stty -g > stty.before; " + Quoted(support::RivetonPath()), "Enter"});
    ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
    ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 18; }));
    int pid = ProgramPid(session);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTSTP);
    ASSERT_TRUE(session.WaitForText("Stopped"));  // the shell's lines under the usage screen
    session.SendKeys({"fg; echo $? > status; stty -g > stty.after", "Enter"});

    std::vector<std::string> usage = screens::UsageRows();
    usage.resize(25);
    for (std::string& row : usage) row.resize(80, ' ');
    EXPECT_TRUE(session.WaitUntil([&] { return session.Screen() == usage; }));
    ExpectRows(session.Screen(), screens::UsageRows());
    EXPECT_EQ(session.CursorRow(), 18);
    EXPECT_EQ(session.CursorColumn(), 1);
    EXPECT_EQ(session.Format("#{scroll_region_upper},#{scroll_region_lower}"), "0,23");
    EXPECT_FALSE(Exists(session, "status")) << "the program no longer waits for its key";

    session.SendKeys({key});
    ASSERT_TRUE(session.WaitUntil([&] { return !session.Directory().Read("stty.after").empty(); }));
    EXPECT_EQ(session.Directory().Read("status"), "2\n");
    ExpectTerminalPutBack(session);
  }
}

// The program with its output in a pipe to `reader`, in a shell on the terminal, once
// the test has made the file "go": the program's own status, and the terminal's
// settings before and after the pipeline.
std::string Piped(const std::string& arguments, const std::string& reader) {
  return "while [ ! -e go ]; do sleep 0.01; done; stty -a > stty.before; { " +
         Quoted(support::RivetonPath()) + " " + arguments + "; echo $? > status; } | " + reader +
         "; stty -a > stty.after; exec sleep 600";
}

std::string TerminalModes(TmuxSession& session) {
  std::string modes;
  support::Succeeds({"stty", "-a", "-F", session.Format("#{pane_tty}")}, &modes);
  return modes;
}

// A pager that reads the keys from the same terminal saves its modes when it starts
// and puts them back when it quits: they must be the terminal's own, untouched by the
// run that writes into the pager, which takes none of its keys: a screen that asks for
// a key is written whole, and the run ends.
TEST_F(Terminal, APipedRunLeavesTheTerminalsModesAsTheyWere) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string reader;
    std::string shown;  // before the key, when one is sent
    std::string key;
    int status;
  };
  const std::string less = "LESS= less";
  const Case cases[] = {
      {"a good reply, to cat", "reply.msg", "cat", "", "", 0},
      {"a failure, to cat", "none.msg", "cat", "", "", 53},
      {"a missing header, to cat", "headerless.msg", "cat", "", "", 1},
      {"the usage, to cat", "", "cat", "", "", 2},
      {"a good reply, to less", "reply.msg", less, " Working...", "q", 0},
      {"a failure, to less", "none.msg", less, "Cannot find file", "q", 53},
      {"help, to less", "--help", less, "Manual:", "q", 0},
      {"a missing header, to less", "headerless.msg", less, "Press Any Key to Quit...", "q", 1},
      {"the usage, to less", "", less, "Press Any Key To Continue...", "q", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession session(Piped(c.arguments, c.reader));
    session.Directory().Write("reply.msg", reply::FileOf(reply::Header{}, {"text"}));
    session.Directory().Write("headerless.msg", REPLY_WITHOUT_HEADER);
    session.Directory().Write("go", "");
    if (!c.key.empty()) {
      ASSERT_TRUE(session.WaitForText(c.shown));
      session.SendKeys({c.key});
    }
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), std::to_string(c.status) + "\n");
    EXPECT_EQ(session.Directory().Read("stty.after"), session.Directory().Read("stty.before"));
    if (c.status == 0 && c.arguments == "reply.msg") {
      EXPECT_TRUE(stamp::BeginsWithLine(session.Directory().Read("reply.msg")));
    }
  }
}

// While the run works the terminal has its own modes, and a screen that would wait
// for a key waits for none: only the keyboard read as a file takes the modes, for the
// span of the read.
TEST_F(TerminalProcess, APipedRunTakesTheModesOnlyToReadTheKeyboardAsAFile) {
  // The writer keeps the FIFO open and sends nothing until the test ends it.
  TmuxSession session("mkfifo reply.msg; sleep 600 > reply.msg & echo $! > writer; " +
                      Piped("reply.msg", "cat"));
  session.Directory().Write("go", "");
  ASSERT_TRUE(session.WaitForText(" Working..."));
  int pid = ProgramPid(session);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(session.WaitUntil([&] { return HoldsOpen(pid, session.Directory() / "reply.msg"); }));
  EXPECT_EQ(TerminalModes(session), session.Directory().Read("stty.before"));
  // An empty reply: the run fails and ends without a key wait.
  kill(std::stoi(session.Directory().Read("writer")), SIGTERM);
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "62\n");
  EXPECT_EQ(session.Directory().Read("stty.after"), session.Directory().Read("stty.before"));

  // The keyboard as the reply: raw while it is read, as it was when the reading ends.
  TmuxSession keyboard(Piped("kybd:", "cat"));
  keyboard.Directory().Write("go", "");
  ASSERT_TRUE(keyboard.WaitForText(" Working..."));
  std::string before = keyboard.Directory().Read("stty.before");
  ASSERT_TRUE(keyboard.WaitUntil([&] { return ReadsTheKeyboardAsAFile(keyboard); }));
  keyboard.SendKeys({"C-z"});  // the end of the file: too short for a header
  ASSERT_TRUE(WaitForEnd(keyboard));
  EXPECT_EQ(keyboard.Directory().Read("status"), "62\n");
  EXPECT_EQ(keyboard.Directory().Read("stty.after"), before);

  // Ended by a termination while it reads the keyboard: the modes are put back too.
  TmuxSession ended(Piped("kybd:", "cat"));
  ended.Directory().Write("go", "");
  ASSERT_TRUE(ended.WaitForText(" Working..."));
  ASSERT_TRUE(ended.WaitUntil([&] { return ReadsTheKeyboardAsAFile(ended); }));
  int reader = ProgramPid(ended);
  ASSERT_GT(reader, 0);
  kill(reader, SIGTERM);
  ASSERT_TRUE(WaitForEnd(ended));
  EXPECT_EQ(ended.Directory().Read("status"), std::to_string(128 + SIGTERM) + "\n");
  EXPECT_EQ(ended.Directory().Read("stty.after"), ended.Directory().Read("stty.before"));
}

TEST_F(Terminal, AResizeDuringTheMissingHeaderWaitKeepsTheCursorInTheTextArea) {
  TmuxSession session(Wrapped("reply.msg", "", true));
  session.Directory().Write("reply.msg", REPLY_WITHOUT_HEADER);
  session.Directory().Write("go", "");
  ASSERT_TRUE(session.WaitForText("Press Any Key to Quit..."));
  ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 10; }));

  session.Resize(40, 10);
  ASSERT_TRUE(session.WaitUntil([&] { return session.Format("#{scroll_region_lower}") == "8"; }));
  // The cursor stood on row 10, below the text area of a screen of 10 rows: it goes to
  // the area's last row.
  ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() <= 9; }));
  EXPECT_EQ(session.CursorRow(), 9);
  EXPECT_EQ(session.CursorColumn(), 1);
  // Painted again, each row cut to the new width.
  std::vector<std::string> cut = screens::MissingHeaderRows("REPLY.MSG");
  for (std::string& row : cut) row = row.substr(0, 40);
  ExpectRows(session.Screen(), cut);

  session.SendKeys({"k"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "1\n");
  ExpectTerminalPutBack(session, 10);
}

// A window made too short for the rows down to a key wait's prompt: the rows move up, as
// a terminal moves them, so that the prompt still shows.
TEST_F(Terminal, AResizeDuringTheUsageWaitKeepsThePromptInSight) {
  TmuxSession session(Wrapped(""));
  ASSERT_TRUE(session.WaitForText("Press Any Key To Continue..."));
  ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 18; }));
  session.Resize(60, 12);
  ASSERT_TRUE(session.WaitUntil([&] { return session.Format("#{scroll_region_lower}") == "10"; }));
  ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() <= 11; }));
  // Rows 7 to 17 of the usage screen, the prompt on the text area's last row.
  std::vector<std::string> usage = screens::UsageRows();
  std::vector<std::string> shown(usage.begin() + 6, usage.end());
  EXPECT_TRUE(session.WaitUntil([&] { return session.Screen()[10].rfind("Press Any", 0) == 0; }));
  ExpectRows(session.Screen(), shown);
  EXPECT_EQ(session.CursorRow(), 11);
  session.SendKeys({"k"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "2\n");
  ExpectTerminalPutBack(session, 12);
}

TEST_F(Terminal, ATerminalThatCannotPlaceItsCursorGetsPlainRows) {
  struct Case {
    const char* name;
    std::string setup;
  };
  std::vector<Case> cases = {{"TERM=dumb", "export TERM=dumb"}, {"no TERM", "unset TERM"}};
  if (support::Succeeds({"tic", "-V"})) {
    cases.push_back({"an entry without cursor addressing",
                     "printf 'riveton-nocup|no cursor addressing,\\n\\tcols#80, lines#25, "
                     "bel=^G, cr=\\\\r,\\n' > nocup.src && tic -o terminfo nocup.src && "
                     "export TERMINFO=\"$PWD/terminfo\" TERM=riveton-nocup"});
  } else {
    std::printf("tic is not installed: the case of an entry without cup is left out\n");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession session(c.setup + "; " + Wrapped("", "", true));
    ASSERT_TRUE(session.WaitUntil([&] { return Exists(session, "stty.before"); }));
    std::string output = session.Directory() / "output";
    session.PipeOutputTo(output);
    session.Directory().Write("go", "");
    const std::string rows = screens::AsRedirectedOutput(screens::UsageRows());
    ASSERT_TRUE(session.WaitUntil([&] { return session.Directory().Read("output") == rows; }))
        << session.Directory().Read("output");
    EXPECT_FALSE(Exists(session, "status")) << "the program did not wait for a key";
    session.SendKeys({"q"});  // raw and without echo
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), "2\n");
    EXPECT_EQ(session.Directory().Read("output"), rows);  // not an escape byte, not the key
    EXPECT_EQ(session.Directory().Read("stty.after"), session.Directory().Read("stty.before"));
  }
}

TEST_F(Terminal, HelpAndVersionPrintWhereTheCursorIsAndEndAtOnce) {
  const std::vector<std::string> help = screens::HelpRows(screens::Host::Linux);
  const std::pair<const char*, const std::vector<std::string>*> asked[] = {
      {"--help", &help}, {"-h", &help}, {"/?", &help}, {"--version", &screens::VERSION_ROWS}};
  for (const auto& [switches, printed] : asked) {
    SCOPED_TRACE(switches);
    TmuxSession session("echo before; " + Wrapped(Quoted(switches)));
    ASSERT_TRUE(WaitForEnd(session));  // no key is sent
    EXPECT_EQ(session.Directory().Read("status"), "0\n");
    std::vector<std::string> rows = {"before"};
    for (const std::string& row : *printed) rows.push_back(row);
    ExpectRows(session.Screen(), rows);
    EXPECT_EQ(session.CursorRow(), static_cast<int>(rows.size()) + 1);
    EXPECT_EQ(session.CursorColumn(), 1);
    ExpectTerminalPutBack(session);
  }
}

// On a full screen the shell leaves the cursor on the last row, under its command line:
// the version starts under that line instead of over it.
TEST_F(Terminal, VersionOnAFullScreenStartsUnderTheLastLine) {
  TmuxSession session("seq 30; " + Wrapped("--version"));
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  std::vector<std::string> rows;
  for (int line = 10; line <= 30; ++line) rows.push_back(std::to_string(line));
  for (const std::string& row : screens::VERSION_ROWS) rows.push_back(row);
  ExpectRows(session.Screen(), rows);
  EXPECT_EQ(session.CursorRow(), 24);
  ExpectTerminalPutBack(session);
}

}  // namespace
