// Every system call of a good run, once killed and once failed: after a kill the
// reply is either byte for byte the original or byte for byte the personalised reply,
// and the next run works and clears whatever the killed run left beside it; after an
// injected error the run shows the line of a failure and the reply is as it was, or
// the run succeeded. The points start at the program's own start-up (the first
// rt_sigaction, for SIGILL, the first of the fault signals, whose handlers every run
// installs): before it, only the loader runs. Of a run of handlers, one a signal, the
// first and the last are points.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/support/fault_injection.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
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

// How the run makes its new reply: without a name where the file system allows it, or
// named, as on a file system without unnamed files (vfat, NFS, CIFS), which strace makes
// by refusing the unnamed one's making.
struct Mode {
  bool named = false;
  int unnamedOpen = 0;  // the openat that makes the new reply without a name
  std::vector<Point> points;
};

std::vector<std::string> ModeOptions(const Mode& mode) {
  if (!mode.named) return {};
  return {"-e", "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(mode.unnamedOpen)};
}

// The traced line's call name, or "" for a line that is no call.
std::string CallOf(const std::string& line, std::size_t& open) {
  std::size_t start = line.find_first_not_of("0123456789 ");
  open = line.find('(', start);
  if (start == std::string::npos || open == std::string::npos || line[start] == '+' ||
      line[start] == '-')
    return "";
  return line.substr(start, open - start);
}

// Every system call a good run makes in the mode, from the program's start-up on.
std::vector<Point> PointsOfAGoodRun(const Mode& mode) {
  TempDir directory;
  directory.Write("REPLY.MSG", reply::FileOf(HEADER, BODY));
  TempDir trace;
  Command command = support::Riveton({directory / "REPLY.MSG"});
  std::vector<std::string> tracer = {"strace", "-f", "-qq", "-o", trace / "log"};
  for (const std::string& option : ModeOptions(mode)) tracer.push_back(option);
  tracer.push_back("--");
  command.arguments.insert(command.arguments.begin(), tracer.begin(), tracer.end());
  command.extraEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};
  support::RunToEnd(command);
  std::istringstream log(trace.Read("log"));
  std::map<std::string, int> counts;
  std::vector<Point> points;
  bool started = false;
  bool renamed = false;
  for (std::string line; std::getline(log, line);) {
    std::size_t open = 0;
    std::string name = CallOf(line, open);
    if (name.empty()) continue;
    int when = ++counts[name];
    if (!started && name == "rt_sigaction" && line.find("SIGILL", open) != std::string::npos)
      started = true;
    if (started) points.push_back(Point{name, when, renamed});
    renamed = renamed || name.rfind("rename", 0) == 0;
  }
  std::vector<Point> kept;
  for (std::size_t i = 0; i < points.size(); ++i) {
    bool inARun = i > 0 && i + 1 < points.size() && points[i - 1].syscall == points[i].syscall &&
                  points[i + 1].syscall == points[i].syscall;
    if (!(inARun && points[i].syscall == "rt_sigaction")) kept.push_back(points[i]);
  }
  return kept;
}

const Mode& ModeOf(bool named) {
  static const Mode modes[2] = {[] {
                                  Mode unnamed;
                                  unnamed.points = PointsOfAGoodRun(unnamed);
                                  return unnamed;
                                }(),
                                [] {
                                  Mode named;
                                  named.named = true;
                                  named.unnamedOpen =
                                      support::CallNumberWith("openat", "O_TMPFILE", [] {
                                        static TempDir directory;
                                        directory.Write("REPLY.MSG", reply::FileOf(HEADER, BODY));
                                        return support::Riveton({directory / "REPLY.MSG"});
                                      }());
                                  if (named.unnamedOpen > 0) named.points = PointsOfAGoodRun(named);
                                  return named;
                                }()};
  return modes[named ? 1 : 0];
}

// The strace options that make `fault` at the point, in the mode. strace takes one
// injection a call: an openat after the refused one cannot be a point of the named mode.
// With `lasting`, every later call of the point's kind fails too.
bool FaultAt(const Mode& mode, const Point& point, const std::string& fault,
             std::vector<std::string>& options, bool lasting = false) {
  if (mode.named && point.syscall == "openat" && point.when >= mode.unnamedOpen) return false;
  options = {"-f",
             "-qq",
             "-o",
             "/dev/null",
             "-e",
             "trace=" + point.syscall + (mode.named ? ",openat" : ""),
             "-e",
             "inject=" + point.syscall + ":" + fault + ":when=" + std::to_string(point.when) +
                 (lasting ? "+" : "")};
  if (mode.named && point.syscall != "openat") {
    for (const std::string& option : ModeOptions(mode)) options.push_back(option);
  }
  return true;
}

bool IsPersonalised(const std::string& bytes) {
  return reply::IsPersonalised(bytes, HEADER, BODY);
}

const std::set<std::string>& FailureLines() {
  static const std::set<std::string> lines = [] {
    std::set<std::string> known;
    for (int number :
         {5, 7, 14, 24, 25, 27, 52, 53, 54, 55, 57, 61, 62, 63, 64, 67, 68, 70, 71, 72, 75, 76}) {
      known.insert(screens::FailureLine(number));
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
  }
  // The mode's points, checked to be a run's.
  const Mode& Points(bool named) {
    const Mode& mode = ModeOf(named);
    EXPECT_GT(mode.points.size(), 30u) << "the traced run found too few system calls";
    return mode;
  }
};

// A test's name for the mode of the new reply: made without a name, or under one.
std::string NewReplyName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Named" : "Unnamed";
}

class Kills : public CrashPoints, public ::testing::WithParamInterface<bool> {};

TEST_P(Kills, AKillAtAnyCallLeavesTheReplyWholeAndTheNextRunClearsUp) {
  const std::string original = reply::FileOf(HEADER, BODY);
  const Mode& mode = Points(GetParam());
  int tried = 0;
  int personalisedBeforeTheKill = 0;
  for (const Point& point : mode.points) {
    std::vector<std::string> options;
    if (!FaultAt(mode, point, "signal=KILL", options)) continue;
    SCOPED_TRACE(point.syscall + " #" + std::to_string(point.when));
    TempDir directory;
    directory.Write("REPLY.MSG", original);
    std::string path = directory / "REPLY.MSG";
    support::RunToEnd(support::Traced(support::Riveton({path}), options));
    ++tried;
    std::string after = directory.Read("REPLY.MSG");
    bool whole = after == original;
    bool personalised = IsPersonalised(after);
    EXPECT_TRUE(whole || personalised)
        << "the reply is neither the original nor the personalised one";
    if (personalised) ++personalisedBeforeTheKill;

    // The next run personalises the reply, or finds it personalised already and leaves it.
    Ended next = support::RunToEnd(support::Riveton({path}));
    EXPECT_EQ(next.exitStatus, 0);
    std::string banner = screens::AsRedirectedOutput(screens::BannerRows());
    EXPECT_EQ(next.output, whole ? banner : banner + screens::ALREADY_PERSONALISED + "\r\n");
    EXPECT_TRUE(IsPersonalised(directory.Read("REPLY.MSG")));
    if (personalised) {
      EXPECT_EQ(directory.Read("REPLY.MSG"), after);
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

INSTANTIATE_TEST_SUITE_P(NewReply, Kills, ::testing::Values(false, true), NewReplyName);

// A termination, which the run may catch, at every call: it ends the run by that signal
// with the reply as it was and nothing beside it, or, where it came while the new reply
// was taking the name, it waits and the run ends as a success. Before the run has
// anything to clean up, the signal's default action ends it: a named provisional file
// has the handlers in place before it is made, and the new reply without a name has
// none until the signals are held back.
class Terminations : public CrashPoints, public ::testing::WithParamInterface<bool> {};

TEST_P(Terminations, ATerminationAtAnyCallLeavesNothingButTheReply) {
  const std::string original = reply::FileOf(HEADER, BODY);
  const Mode& mode = Points(GetParam());
  int tried = 0;
  int ended = 0;
  for (const Point& point : mode.points) {
    std::vector<std::string> options;
    if (!FaultAt(mode, point, "signal=TERM", options)) continue;
    SCOPED_TRACE(point.syscall + " #" + std::to_string(point.when));
    TempDir directory;
    directory.Write("REPLY.MSG", original);
    Ended run =
        support::RunToEnd(support::Traced(support::Riveton({directory / "REPLY.MSG"}), options));
    ++tried;
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"}) << "something was left";
    if (run.signal == SIGTERM) {
      ++ended;
      EXPECT_EQ(directory.Read("REPLY.MSG"), original);
    } else {
      EXPECT_EQ(run.exitStatus, 0) << run.output;
      EXPECT_TRUE(IsPersonalised(directory.Read("REPLY.MSG")));
    }
  }
  std::printf("terminated at %d points; %d of them ended by the signal\n", tried, ended);
  EXPECT_GT(ended, 0);
  EXPECT_LT(ended, tried);
}

INSTANTIATE_TEST_SUITE_P(NewReply, Terminations, ::testing::Values(false, true), NewReplyName);

// An error, a mode (named), and whether the error lasts from its point on.
using Injection = std::tuple<const char*, bool, bool>;

class InjectedErrors : public CrashPoints, public ::testing::WithParamInterface<Injection> {};

TEST_P(InjectedErrors, AnErrorAtAnyCallShowsItsLineAndLeavesTheReplyOrSucceeds) {
  const std::string original = reply::FileOf(HEADER, BODY);
  const std::string banner = screens::AsRedirectedOutput(screens::BannerRows());
  const char* error = std::get<0>(GetParam());
  const Mode& mode = Points(std::get<1>(GetParam()));
  const bool lasting = std::get<2>(GetParam());
  int tried = 0;
  int failed = 0;
  for (const Point& point : mode.points) {
    // exit_group cannot fail, futex never returns these errors (the C library gives up
    // on an error it cannot get), and brk answers with the break, never with an error:
    // an injected -1 would be an address to the C library's allocator.
    if (point.syscall == "exit_group" || point.syscall == "futex" || point.syscall == "brk")
      continue;
    std::vector<std::string> options;
    if (!FaultAt(mode, point, std::string("error=") + error, options, lasting)) continue;

    SCOPED_TRACE(point.syscall + " #" + std::to_string(point.when));
    TempDir directory;
    directory.Write("REPLY.MSG", original);
    Ended ended =
        support::RunToEnd(support::Traced(support::Riveton({directory / "REPLY.MSG"}), options));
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
      EXPECT_NE(ended.output.find(screens::FailureLine(57)), std::string::npos) << ended.output;
      continue;
    }
    // An error that lasts may take the screen's own output with it, the failure line
    // or the whole screen: the status still tells the failure, never a success.
    if (lasting && after == original &&
        (lines.empty() || FailureLines().count(lines.back()) == 0)) {
      ++failed;
      EXPECT_NE(ended.exitStatus, 0) << "a failure reported as success";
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
  std::printf("%s injected at %d points; %d of them ended with a failure line\n", error, tried,
              failed);
  EXPECT_GT(failed, 0);
}

std::string InjectionName(const ::testing::TestParamInfo<Injection>& info) {
  return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_Named" : "_Unnamed") +
         (std::get<2>(info.param) ? "_FromThereOn" : "");
}

INSTANTIATE_TEST_SUITE_P(Errors, InjectedErrors,
                         ::testing::Combine(::testing::Values("EIO", "ENOSPC", "EACCES"),
                                            ::testing::Bool(), ::testing::Values(false)),
                         InjectionName);
// A fault that lasts from the Nth call on: a device that has failed, a lock manager that
// no longer answers.
INSTANTIATE_TEST_SUITE_P(LastingErrors, InjectedErrors,
                         ::testing::Combine(::testing::Values("EIO", "ENOLCK"), ::testing::Bool(),
                                            ::testing::Values(true)),
                         InjectionName);

}  // namespace
