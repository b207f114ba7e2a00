// Every system call of a good run, once killed and once failed: after a kill the
// reply is either byte for byte the original or byte for byte the personalised reply,
// and the next run works and clears whatever the killed run left beside it; after an
// injected error the run shows the line of a failure and the reply is as it was, or
// the run succeeded. The points start at the program's own start-up (the first
// rt_sigaction for SIGTERM): before it, only the loader runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/end_to_end/screens.h"
#include "tests/support/fault_injection.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using support::Command;
using support::Ended;
using support::TempDir;

struct Point {
  std::string syscall;
  int when;                     // strace counts each name's calls from the start of the process
  bool afterTheRename = false;  // the new reply has the name already
};

const reply::Header HEADER;
const std::vector<std::string> BODY = {"a reply that must survive", "",
                                       "whatever happens to the run"};

Command Riveton(const std::string& path) {
  Command command;
  command.arguments = {support::RivetonPath(), path};
  return command;
}

Command Traced(const Command& command, const std::vector<std::string>& options) {
  Command traced = command;
  traced.arguments = {"strace", "-f", "-qq", "-o", "/dev/null"};
  traced.arguments.insert(traced.arguments.end(), options.begin(), options.end());
  traced.arguments.push_back("--");
  traced.arguments.insert(traced.arguments.end(), command.arguments.begin(),
                          command.arguments.end());
  traced.extraEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};  // no leak check under ptrace
  return traced;
}

// Every system call a good run makes from the program's start-up on.
std::vector<Point> PointsOfAGoodRun() {
  TempDir directory;
  directory.Write("REPLY.MSG", reply::FileOf(HEADER, BODY));
  TempDir trace;
  Command command = Riveton(directory / "REPLY.MSG");
  command.arguments.insert(command.arguments.begin(),
                           {"strace", "-f", "-qq", "-o", trace / "log", "--"});
  command.extraEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};
  support::RunToEnd(command);
  std::istringstream log(trace.Read("log"));
  std::map<std::string, int> counts;
  std::vector<Point> points;
  bool started = false;
  bool renamed = false;
  std::string line;
  while (std::getline(log, line)) {
    std::size_t start = line.find_first_not_of("0123456789 ");
    std::size_t open = line.find('(', start);
    if (start == std::string::npos || open == std::string::npos || line[start] == '+' ||
        line[start] == '-')
      continue;
    std::string name = line.substr(start, open - start);
    int when = ++counts[name];
    if (!started && name == "rt_sigaction" && line.find("SIGTERM", open) != std::string::npos)
      started = true;
    if (started) points.push_back(Point{name, when, renamed});
    renamed = renamed || name.rfind("rename", 0) == 0;
  }
  return points;
}

const std::vector<Point>& Points() {
  static const std::vector<Point> points = PointsOfAGoodRun();
  return points;
}

bool IsPersonalised(const std::string& bytes) {
  std::size_t end = bytes.find("\r\n");
  return end == 40 && bytes.compare(0, 10, "\xC8 RIVETON ") == 0 &&
         bytes.substr(end + 2) == reply::PersonalisedAfterStamp(HEADER, BODY);
}

const std::set<std::string>& FailureLines() {
  static const std::set<std::string> lines = [] {
    std::set<std::string> known;
    for (const char* own :
         {"Insufficient memory.", "Cannot find file containing Reply text.", "Device I/O error.",
          "Disk Full.", "Disk Not ready.", "Path/File access error.", "Path Not Found."}) {
      known.insert(std::string("RIVETON unable to Continue.  ") + own);
    }
    for (int number : {5, 14, 24, 25, 27, 52, 54, 55, 62, 63, 64, 67, 68, 70, 72}) {
      known.insert("RIVETON run-time services v1.0: error number  " + std::to_string(number) +
                   "  occurred.");
    }
    return known;
  }();
  return lines;
}

class CrashPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::StraceAvailable())
      GTEST_SKIP() << "strace is not installed; the test command installs it";
    ASSERT_GT(Points().size(), 30u) << "the traced run found too few system calls";
  }
};

TEST_F(CrashPoints, AKillAtAnyCallLeavesTheReplyWholeAndTheNextRunClearsUp) {
  const std::string original = reply::FileOf(HEADER, BODY);
  int tried = 0;
  int personalisedBeforeTheKill = 0;
  for (const Point& point : Points()) {
    SCOPED_TRACE(point.syscall + " #" + std::to_string(point.when));
    TempDir directory;
    directory.Write("REPLY.MSG", original);
    std::string path = directory / "REPLY.MSG";
    support::RunToEnd(Traced(Riveton(path), {"-e", "trace=" + point.syscall, "-e",
                                             "inject=" + point.syscall + ":signal=KILL:when=" +
                                                 std::to_string(point.when)}));
    ++tried;
    std::string after = directory.Read("REPLY.MSG");
    bool whole = after == original;
    bool personalised = IsPersonalised(after);
    EXPECT_TRUE(whole || personalised)
        << "the reply is neither the original nor the personalised one";
    if (personalised) ++personalisedBeforeTheKill;

    Ended next = support::RunToEnd(Riveton(path));
    EXPECT_EQ(next.exitStatus, whole ? 0 : 1);  // a personalised reply has no header
    if (whole) {
      EXPECT_EQ(next.output, screens::AsRedirectedOutput(screens::BannerRows()));
      EXPECT_TRUE(IsPersonalised(directory.Read("REPLY.MSG")));
    }
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"})
        << "the next run left something behind";
  }
  RecordProperty("points", tried);
  std::printf("killed at %d points; %d of them after the reply was replaced\n", tried,
              personalisedBeforeTheKill);
  EXPECT_GT(personalisedBeforeTheKill, 0);
  EXPECT_LT(personalisedBeforeTheKill, tried);
}

class InjectedErrors : public CrashPoints, public ::testing::WithParamInterface<const char*> {};

TEST_P(InjectedErrors, AnErrorAtAnyCallShowsItsLineAndLeavesTheReplyOrSucceeds) {
  const std::string original = reply::FileOf(HEADER, BODY);
  const std::string banner = screens::AsRedirectedOutput(screens::BannerRows());
  int tried = 0;
  int failed = 0;
  for (const Point& point : Points()) {
    // exit_group cannot fail, and futex never returns these errors (the C library gives
    // up on an error it cannot get).
    if (point.syscall == "exit_group" || point.syscall == "futex") continue;

    SCOPED_TRACE(point.syscall + " #" + std::to_string(point.when));
    TempDir directory;
    directory.Write("REPLY.MSG", original);
    Ended ended = support::RunToEnd(Traced(Riveton(directory / "REPLY.MSG"),
                                           {"-e", "trace=" + point.syscall, "-e",
                                            "inject=" + point.syscall + ":error=" + GetParam() +
                                                ":when=" + std::to_string(point.when)}));
    ++tried;
    std::string after = directory.Read("REPLY.MSG");
    // In the sanitizer build the sanitizer's own run-time may meet the error (a mapping,
    // an alternate signal stack) and end the process itself, as a kill would: the reply
    // must still be whole, and there is no output of the program's to judge.
    if (ended.errors.find("Sanitizer") != std::string::npos) {
      EXPECT_TRUE(after == original || IsPersonalised(after));
      continue;
    }
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"})
        << "a provisional file was left";
    std::vector<std::string> lines;
    std::istringstream output(ended.output);
    for (std::string line; std::getline(output, line);)
      lines.push_back(line.substr(0, line.find('\r')));
    // Once the new reply has the name, only the flush of its directory is left: its
    // failure is the device fault's line, with the reply personalised.
    if (point.afterTheRename && ended.exitStatus != 0) {
      EXPECT_TRUE(IsPersonalised(after));
      EXPECT_EQ(ended.exitStatus, screens::StatusShownBy(ended.output));
      EXPECT_NE(ended.output.find("RIVETON unable to Continue.  Device I/O error."),
                std::string::npos)
          << ended.output;
      continue;
    }
    EXPECT_EQ(ended.exitStatus, after == original ? screens::StatusShownBy(ended.output) : 0);
    if (after == original) {
      ++failed;
      ASSERT_FALSE(lines.empty());
      EXPECT_TRUE(FailureLines().count(lines.back()) == 1)
          << "not a failure line: " << lines.back();
      EXPECT_EQ(ended.output.substr(0, banner.size()), banner);
    } else {
      EXPECT_TRUE(IsPersonalised(after))
          << "the reply is neither the original nor the personalised one";
    }
  }
  std::printf("%s injected at %d points; %d of them ended with a failure line\n", GetParam(), tried,
              failed);
  EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Errors, InjectedErrors, ::testing::Values("EIO", "ENOSPC", "EACCES"));

}  // namespace
