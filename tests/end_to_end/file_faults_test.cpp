// The file services under real faults of the operating system, through the probe:
// a file-size limit and a full tmpfs, a read-only mount, locks held by another
// process, a low open-file limit, faults injected by strace, and the system calls
// that carry the platform's transfers. A replaced file is never touched by a failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fault_injection.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using support::Command;
using support::Ended;

std::vector<std::string> LinesOf(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The probe's steps, with a command in front of it (prlimit, strace, ...).
Ended Probe(const std::vector<std::string>& steps, const std::vector<std::string>& wrapper = {}) {
  Command command;
  // A leak check cannot run under ptrace; strace runs look for faults, not leaks.
  if (!wrapper.empty() && wrapper[0] == "strace")
    command.extraEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};
  command.arguments = wrapper;
  command.arguments.push_back(support::FileProbePath());
  command.arguments.insert(command.arguments.end(), steps.begin(), steps.end());
  return support::RunToEnd(command);
}

std::string LastLine(const Ended& ended) {
  std::vector<std::string> lines = LinesOf(ended.output);
  return lines.empty() ? "" : lines.back();
}

const std::string ORIGINAL = "the reply as the user wrote it\r\n";

class FileFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    directory.Write("reply.msg", ORIGINAL);
    reply = directory / "reply.msg";
  }
  // The reply is byte for byte as it was and nothing is left beside it.
  void ExpectReplyUntouched() {
    EXPECT_EQ(directory.Read("reply.msg"), ORIGINAL);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"reply.msg"});
  }
  support::TempDir directory;
  std::string reply;
};

// More than one transfer is written, so that a transfer meets the limit before the
// closing.
const std::string MORE_THAN_A_TRANSFER = std::to_string(2 * platform::FILE_TRANSFER_BYTES);

TEST_F(FileFaults, AFileSizeLimitShowsAsAFullDiskAndKeepsWhatWasTaken) {
  std::string out = directory / "OUT.TXT";
  Ended ended = Probe({"open-out", "1", out, "fill", "1", MORE_THAN_A_TRANSFER},
                      {"prlimit", "--fsize=1000", "--"});
  EXPECT_EQ(LastLine(ended), "failure 61 in WriteText");
  EXPECT_EQ(directory.Read("OUT.TXT"), std::string(1000, 'x'));
  EXPECT_EQ(ended.exitStatus, 0);
  std::filesystem::remove(out);

  ended = Probe({"open-in", "2", reply, "close", "2", "open-replace", "1", reply, "fill", "1",
                 MORE_THAN_A_TRANSFER, "close", "1"},
                {"prlimit", "--fsize=1000", "--"});
  EXPECT_EQ(LastLine(ended), "failure 61 in WriteText");
  ExpectReplyUntouched();
}

// Runs `script` as root of a private user and mount namespace, the probe as "$0".
Ended InNamespace(const std::string& script, const std::vector<std::string>& steps) {
  Command command;
  command.arguments = {"unshare", "-rm", "sh", "-c", script, support::FileProbePath()};
  command.arguments.insert(command.arguments.end(), steps.begin(), steps.end());
  return support::RunToEnd(command);
}

TEST_F(FileFaults, ASmallTmpfsFillsWhileTheReplacementIsWritten) {
  if (!support::Succeeds({"unshare", "-rm", "true"}))
    GTEST_SKIP() << "no private mount namespaces on this machine";
  std::string d = directory.Path().string();
  Ended ended = InNamespace(
      "mount -t tmpfs -o size=8k tmpfs '" + d + "' && printf 'small reply' > '" + d +
          "/reply.msg' && \"$0\" \"$@\"; echo after; ls -A '" + d + "'; cat '" + d + "/reply.msg'",
      {"open-in", "2", reply, "close", "2", "open-replace", "1", reply, "fill", "1",
       MORE_THAN_A_TRANSFER, "close", "1"});
  std::vector<std::string> lines = LinesOf(ended.output);
  ASSERT_GE(lines.size(), 4u) << ended.output << ended.errors;
  EXPECT_EQ(lines[0], "failure 61 in WriteText");
  EXPECT_EQ(lines[1], "after");
  EXPECT_EQ(lines[2], "reply.msg");
  EXPECT_EQ(lines[3], "small reply");
}

TEST_F(FileFaults, AReadOnlyMountIsAWriteProtectedDisk) {
  if (!support::Succeeds({"unshare", "-rm", "true"}))
    GTEST_SKIP() << "no private mount namespaces on this machine";
  std::string d = directory.Path().string();
  std::string readOnly = "mount --bind '" + d + "' '" + d + "' && mount -o remount,bind,ro '" + d +
                         "' && \"$0\" \"$@\"";
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string line;
  };
  const Case cases[] = {
      {"creating", {"open-out", "1", directory / "NEW.TXT"}, "failure 70 in OpenForOutput"},
      {"writing an existing file", {"open-out", "1", reply}, "failure 70 in OpenForOutput"},
      {"replacing",
       {"open-in", "2", reply, "close", "2", "open-replace", "1", reply},
       "failure 70 in OpenForOutput"},
      {"removing", {"remove", reply}, "failure 70 in RemoveFiles"},
      {"checking the removal", {"check-remove", reply}, "failure 70 in RemoveFiles"},
      {"reading still works", {"open-in", "1", reply, "readline", "1"}, "done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ended ended = InNamespace(readOnly, c.steps);
    EXPECT_EQ(LastLine(ended), c.line) << ended.errors;
    ExpectReplyUntouched();
  }
}

TEST_F(FileFaults, ALockHeldByAnotherProcessIsASharingViolation) {
  struct Case {
    const char* name;
    const char* holder;
    std::vector<std::string> steps;
    std::string line;
    std::string holderThen = "";  // the holder's steps after its first
  };
  const Case cases[] = {
      {"a writer shares with no reader",
       "open-out",
       {"open-in", "1", reply},
       "failure 70 in OpenForInput"},
      {"a reader shares with no writer",
       "open-in",
       {"open-out", "1", reply},
       "failure 70 in OpenForOutput"},
      // A run holds what it read until it is replaced: a second run is refused.
      {"a second run's reader meets the first's hold",
       "open-in",
       {"open-in", "1", reply, "readline", "1"},
       "failure 70 in OpenForInput"},
      {"another program's reader shares with ours",
       "lock-read",
       {"open-in", "1", reply, "readline", "1"},
       "done"},
      {"another program's writer shares with no reader",
       "lock-write",
       {"open-in", "1", reply},
       "failure 70 in OpenForInput"},
      {"another program's reader stops a replacement at its rename",
       "lock-read",
       {"open-in", "1", reply, "close", "1", "open-replace", "2", reply, "writeline", "2", "new",
        "close", "2"},
       "failure 70 in CloseFile"},
      {"a run's reader, closed, still shares with no other program's writer",
       "open-in",
       {"open-out", "1", reply},
       "failure 70 in OpenForOutput",
       " readline 1 close 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string holding = directory / "holder.out";
    std::string holderSteps = std::string(c.holder) +
                              (std::string(c.holder).rfind("lock-", 0) == 0 ? " '" : " 1 '") +
                              reply + "'" + c.holderThen;
    std::string script = "\"$0\" " + holderSteps + " hold 30 > '" + holding +
                         "' & holder=$!; while ! grep -q holding '" + holding +
                         "' 2>/dev/null; do sleep 0.01; done; \"$0\" \"$@\"; kill $holder";
    Command command;
    command.arguments = {"sh", "-c", script, support::FileProbePath()};
    command.arguments.insert(command.arguments.end(), c.steps.begin(), c.steps.end());
    Ended ended = support::RunToEnd(command);
    EXPECT_EQ(LastLine(ended), c.line);
    std::filesystem::remove(holding);
    ExpectReplyUntouched();
  }
}

// What a run read and closed stands in the way of no writer of that run's own.
TEST_F(FileFaults, ARunWritesAFileItReadAndClosed) {
  std::string other = directory / "OTHER.TXT";
  directory.Write("OTHER.TXT", "old\r\n");
  Ended ended = Probe({"open-in", "1", other, "readline", "1", "close", "1", "open-out", "1", other,
                       "writeline", "1", "new", "close", "1"});
  EXPECT_EQ(LastLine(ended), "done");
  EXPECT_EQ(directory.Read("OTHER.TXT"), "new\r\n");
  std::filesystem::remove(other);
  ExpectReplyUntouched();
}

TEST_F(FileFaults, ATerminationDuringTheReplacementLeavesTheReplyAndNoProvisionalFile) {
  struct Case {
    const char* signal;
    int number;
  };
  for (const Case& c : {Case{"TERM", SIGTERM}, Case{"HUP", SIGHUP}, Case{"INT", SIGINT}}) {
    SCOPED_TRACE(c.signal);
    std::string holding = directory / "holder.out";
    // The shell starts a background job with the interrupt ignored, which the probe
    // would keep: it is given the signal's default action back.
    std::string script = "env --default-signal=INT \"$0\" open-in 2 '" + reply +
                         "' close 2 open-replace 1 '" + reply + "' writeline 1 new hold 30 > '" +
                         holding + "' & pid=$!; while ! grep -q holding '" + holding +
                         "' 2>/dev/null; do sleep 0.01; done; kill -" + c.signal +
                         " $pid; wait $pid; echo status=$?; rm '" + holding + "'";
    Command command;
    command.arguments = {"sh", "-c", script, support::FileProbePath()};
    Ended ended = support::RunToEnd(command);
    // Put back and cleared up, then ended by the same signal.
    EXPECT_EQ(LastLine(ended), "status=" + std::to_string(128 + c.number));
    ExpectReplyUntouched();
  }
}

// A file another program put in the reply's place while the run worked (an editor's
// save, say) is newer than the one read: it stays, and the run fails with 70.
TEST_F(FileFaults, AFileThatTookTheReplysNameMeanwhileIsNotReplaced) {
  std::string holding = directory / "holder.out";
  std::string newer = directory / "newer.msg";
  std::string script = "\"$0\" open-in 1 '" + reply + "' readline 1 close 1 open-replace 2 '" +
                       reply + "' writeline 2 personalised hold 2 close 2 > '" + holding +
                       "' & pid=$!; while ! grep -q holding '" + holding +
                       "' 2>/dev/null; do sleep 0.01; done; printf 'newer\\r\\n' > '" + newer +
                       "'; mv '" + newer + "' '" + reply + "'; wait $pid; cat '" + holding +
                       "'; rm '" + holding + "'";
  Command command;
  command.arguments = {"sh", "-c", script, support::FileProbePath()};
  Ended ended = support::RunToEnd(command);
  EXPECT_EQ(LastLine(ended), "failure 70 in CloseFile");
  EXPECT_EQ(directory.Read("reply.msg"), "newer\r\n");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"reply.msg"});
}

TEST_F(FileFaults, NoFreeHandle) {
  // Three descriptors of the limit stay for the probe's own start; the rest go to files.
  std::vector<std::string> reading;
  for (int number = 1; number <= 8; ++number) {
    for (const std::string& step : {std::string("open-in"), std::to_string(number), reply})
      reading.push_back(step);
  }
  Ended ended = Probe(reading, {"prlimit", "--nofile=6", "--"});
  EXPECT_EQ(LastLine(ended), "failure 53 in OpenForInput");
  // The file read keeps its directory open too.
  ended = Probe({"open-in", "1", reply, "open-out", "2", directory / "ONE.TXT", "open-out", "3",
                 directory / "TWO.TXT"},
                {"prlimit", "--nofile=6", "--"});
  EXPECT_EQ(LastLine(ended), "failure 67 in OpenForOutput");
  std::filesystem::remove(directory / "ONE.TXT");
  ExpectReplyUntouched();
}

// ---- strace ----

Command ProbeCommand(const std::vector<std::string>& steps) {
  Command command;
  command.arguments = {support::FileProbePath()};
  command.arguments.insert(command.arguments.end(), steps.begin(), steps.end());
  return command;
}

class InjectedFaults : public FileFaults {
 protected:
  void SetUp() override {
    if (!support::Succeeds({"strace", "-V"}))
      GTEST_SKIP() << "strace is not installed; the test command installs it";
    FileFaults::SetUp();
  }
};

TEST_F(InjectedFaults, DeviceFailuresAndRefusalsGiveTheirNumbers) {
  std::string created = directory / "NEW.TXT";
  // The calls as strace shows them with their descriptors' paths: a file to read is
  // opened in its directory; a replacement is made there without a name (O_TMPFILE),
  // written through a descriptor the host shows as the directory's "#inode", and
  // renamed from its provisional name.
  const std::string openReply = "\"reply.msg\", O_RDONLY";
  const std::string onReply = "<" + reply + ">";
  const std::string onCreated = "<" + created + ">";
  const std::string onReplacement = "<" + directory / "#";
  const std::string provisional = ".reply.msg.riveton-new";
  // A new file is made in its directory, exclusively.
  const std::string makeCreated = "\"NEW.TXT\", O_WRONLY|O_CREAT|O_EXCL";
  struct Case {
    const char* name;
    std::string syscall;
    std::string error;
    std::string text;  // the call whose traced line holds this is the one that fails
    int occurrence;
    std::vector<std::string> steps;
    std::string line;
  };
  const std::vector<std::string> read = {"open-in", "1", reply, "readline", "1", "close", "1"};
  std::vector<std::string> readTwice = read;
  readTwice.insert(readTwice.end(), read.begin(), read.end());
  const std::vector<std::string> replace = {"open-in",      "2",     reply, "close",     "2",
                                            "open-replace", "1",     reply, "writeline", "1",
                                            "new",          "close", "1"};
  const std::vector<std::string> create = {"open-out", "1",   created, "writeline",
                                           "1",        "new", "close", "1"};
  const Case cases[] = {
      {"drive not ready at open", "openat", "ENOMEDIUM", openReply, 1, read,
       "failure 71 in OpenForInput"},
      {"unknown media at open", "openat", "EMEDIUMTYPE", openReply, 1, read,
       "failure 72 in OpenForInput"},
      {"device fault at open", "openat", "EIO", openReply, 1, read, "failure 57 in OpenForInput"},
      {"access denied at open", "openat", "EACCES", openReply, 1, read,
       "failure 75 in OpenForInput"},
      {"device fault at read", "read", "EIO", onReply, 1, read, "failure 57 in ReadLine"},
      {"drive not ready at read", "read", "ENOMEDIUM", onReply, 1, read, "failure 71 in ReadLine"},
      // The first reading's descriptor stays open, holding the file for the run; the
      // second reading's is closed at its CloseFile.
      {"device fault at close of a read file", "close", "EIO", onReply, 1, readTwice,
       "failure 57 in CloseFile"},
      {"directory full at creation", "openat", "ENOSPC", makeCreated, 1, create,
       "failure 67 in OpenForOutput"},
      {"write-protected at creation", "openat", "EROFS", makeCreated, 1, create,
       "failure 70 in OpenForOutput"},
      {"device fault at write", "write", "EIO", onCreated, 1, create, "failure 57 in CloseFile"},
      {"full disk at write", "write", "ENOSPC", onCreated, 1, create, "failure 61 in CloseFile"},
      {"device fault at close", "close", "EIO", onCreated, 2, create, "failure 57 in CloseFile"},
      {"replacement: device fault at creation", "openat", "EIO", "O_TMPFILE", 1, replace,
       "failure 57 in OpenForOutput"},
      {"replacement: device fault at write", "write", "EIO", onReplacement, 1, replace,
       "failure 57 in CloseFile"},
      {"replacement: full disk at write", "write", "ENOSPC", onReplacement, 1, replace,
       "failure 61 in CloseFile"},
      {"replacement: over the quota at write", "write", "EDQUOT", onReplacement, 1, replace,
       "failure 61 in CloseFile"},
      {"replacement: device fault at flush", "fsync", "EIO", onReplacement, 1, replace,
       "failure 57 in CloseFile"},
      {"replacement: full disk at flush", "fsync", "ENOSPC", onReplacement, 1, replace,
       "failure 61 in CloseFile"},
      {"replacement: refused rename", "renameat", "EACCES", provisional, 1, replace,
       "failure 75 in CloseFile"},
      {"removal: device fault",
       "unlink",
       "EIO",
       "\"" + reply + "\"",
       1,
       {"remove", reply},
       "failure 57 in RemoveFiles"},
      {"removal: drive not ready",
       "unlink",
       "ENOMEDIUM",
       "\"" + reply + "\"",
       1,
       {"remove", reply},
       "failure 71 in RemoveFiles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int when = support::CallNumberWith(c.syscall, c.text, ProbeCommand(c.steps), c.occurrence);
    ASSERT_GT(when, 0) << "no " << c.syscall << " with " << c.text;
    // The counting run carried the steps out: put the reply back as it was.
    std::filesystem::remove(created);
    directory.Write("reply.msg", ORIGINAL);
    Ended ended = support::RunToEnd(
        support::WithInjectedFault(ProbeCommand(c.steps), c.syscall, c.error, when));
    EXPECT_EQ(LastLine(ended), c.line) << ended.errors;
    EXPECT_EQ(ended.exitStatus, 0);
    std::filesystem::remove(created);
    ExpectReplyUntouched();
  }
}

// The move to the end refused at every closing: the trap's line, then the end of the
// run tries the file once more, releases it and reports that, and the run ends.
TEST_F(InjectedFaults, ARefusedMoveToTheEndAtEveryClosingEndsTheRun) {
  std::string out = directory / "OUT.TXT";
  Command probe = ProbeCommand({"open-out", "1", out, "writeline", "1", "new", "close", "1"});
  Ended ended = support::RunToEnd(support::WithInjectedFault(probe, "lseek", "EIO", 0));
  EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
  EXPECT_EQ(ended.exitStatus, 63);
  EXPECT_EQ(ended.output, "failure 63 in CloseFile\r\nBad record number in CloseFile\r\n");
  EXPECT_EQ(directory.Read("OUT.TXT"), "new\r\n");  // what was handed over stays
  std::filesystem::remove(out);
  ExpectReplyUntouched();
}

// A transfer is the platform's size (on this host FILE_TRANSFER_BYTES, 512 on DOS):
// a full buffer is handed over when a further byte comes, the rest at closing.
TEST_F(FileFaults, FilesAreReadAndWrittenInTransfersOfThePlatformsSize) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  const int size = platform::FILE_TRANSFER_BYTES;
  const std::string read = "read " + std::to_string(size);
  const std::string write = "write " + std::to_string(size);
  // One read takes the line whole; the next, which gives nothing, finds the end.
  directory.Write("long.msg", std::string(1300, 'a') + "\r\n");
  std::string longFile = directory / "long.msg";
  EXPECT_EQ(support::TransfersOn(
                longFile, ProbeCommand({"open-in", "1", longFile, "readline", "1", "eof", "1"}),
                "closing"),
            (std::vector<std::string>{read, read}));

  // The mark is printed between the last write of the filling and the closing.
  std::string out = directory / "OUT.TXT";
  EXPECT_EQ(support::TransfersOn(
                out,
                ProbeCommand({"open-out", "1", out, "fill", "1", std::to_string(size + 1), "mark",
                              "closing", "close", "1"}),
                "closing"),
            (std::vector<std::string>{write, "marker", "write 1"}));
  std::filesystem::remove(out);
  EXPECT_EQ(
      support::TransfersOn(out,
                           ProbeCommand({"open-out", "1", out, "fill", "1", std::to_string(size),
                                         "mark", "closing", "close", "1"}),
                           "closing"),
      (std::vector<std::string>{"marker", write}));
}

// The system calls of a whole run on a reply of 500 body lines, redirected output and
// all, the loader's included. The bound shows a regression at the start (locale
// files, signal handlers, a path resolved again, the allocator, the C library's time
// zone reading) or in the transfers.
TEST_F(FileFaults, AWholeRunOf500LinesMakesFewSystemCalls) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's run-time makes calls of its own";
#endif
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  // Each name of the path is looked up in its turn, and each directory on the way opened
  // and closed as the path is walked; the file read is opened in its directory and held
  // there; the new reply is made without a name, protected as the reply stands at the
  // end, marked by both kinds of lock, named, the later predictable names looked at for a
  // killed run's files, checked against the file read and renamed, and the directory
  // flushed; the C library reads the zone. Nine of the calls are the start's: a handler
  // for each fault signal, the closed pipe and the file-size limit ignored; the other
  // signals that would end the process are caught only by a run that has something their
  // default action would leave (the terminal taken over, a named provisional file).
  int directories = 0;
  for (const auto& name : directory.Path().relative_path()) directories += name.empty() ? 0 : 1;
  const int BOUND = 105 + 3 * directories;
  std::string body;
  for (int i = 1; i <= 500; ++i)
    body +=
        "Line " + std::to_string(i) + " of the reply, with enough words in it to fill a row.\r\n";
  directory.Write("REPLY.MSG",
                  " ====\r\n BBS: B\r\nDate: 12-18-2026 21:14\r\nFrom: DANA\r\n  To: "
                  "ALL\r\nSubj: S\r\n ----\r\n" +
                      body);
  support::TempDir trace;
  Command command;
  command.arguments = {
      "strace", "-f", "-qq", "-o", trace / "log", support::RivetonPath(), directory / "REPLY.MSG"};
  Ended ended = support::RunToEnd(command);
  ASSERT_EQ(ended.exitStatus, 0) << ended.output;
  std::map<std::string, int> calls;
  int total = 0;
  for (const std::string& line : LinesOf(trace.Read("log"))) {
    std::size_t name = line.find_first_not_of("0123456789 ");
    std::size_t open = line.find('(', name);
    if (name == std::string::npos || open == std::string::npos || line[name] == '+') continue;
    ++calls[line.substr(name, open - name)];
    ++total;
  }
  std::string seen;
  for (const auto& [call, count] : calls) seen += " " + call + " " + std::to_string(count);
  std::printf("%d system calls:%s\n", total, seen.c_str());
  EXPECT_LE(total, BOUND) << seen;
}

}  // namespace
