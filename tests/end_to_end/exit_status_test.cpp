// The exit status of the Linux program at each end of a run, made for real: 0 for a
// personalised reply, one personalised already, help and the version, 1 for a reply
// without a header, 2 for no reply named and for a command line it does not take, the
// failure's number after its line, and death by the signal that ended a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/support/fault_injection.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/stamp_line.h"
#include "tests/support/temp_dir.h"

namespace {

using support::Command;
using support::Ended;
using support::Riveton;
using support::TempDir;

std::string Reply(const std::vector<std::string>& body = {"a reply"}) {
  return reply::FileOf(reply::Header{}, body);
}

// What a case needs of the machine beyond the program, one bit each.
enum Needs : unsigned {
  NOTHING = 0,
  NAMESPACES = 1,
  STRACE = 2,
  // The address sanitizer's own memory: an address-space limit leaves it no room, and
  // it cannot live with mmap failing.
  NO_ADDRESS_SANITIZER = 4,
};

bool Available(unsigned needs) {
  if ((needs & NAMESPACES) != 0 && !support::Succeeds({"unshare", "-rm", "true"})) return false;
  if ((needs & STRACE) != 0 && !support::StraceAvailable()) return false;
#if defined(__SANITIZE_ADDRESS__)
  if ((needs & NO_ADDRESS_SANITIZER) != 0) return false;
#endif
  return true;
}

class ExitStatus : public ::testing::Test {
 protected:
  void TearDown() override {
    if (lockHolder >= 0) close(lockHolder);
  }
  // Another process's write lock on the file, as an editor or a second run holds it.
  void HoldWriteLock(const std::string& path) {
    lockHolder = open(path.c_str(), O_RDWR);
    ASSERT_GE(lockHolder, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(lockHolder, F_OFD_SETLK, &lock), 0);
  }
  int lockHolder = -1;
};

TEST_F(ExitStatus, EachEndOfARun) {
  struct Case {
    const char* name;
    unsigned needs;
    std::function<Command(TempDir&)> run;
    int status;
  };
  const Case cases[] = {
      {"personalised", NOTHING,
       [](TempDir& d) {
         d.Write("REPLY.MSG", Reply());
         return Riveton({d / "REPLY.MSG"});
       },
       0},
      {"the usage, after its key: 2", NOTHING,
       [](TempDir&) {
         Command command = Riveton({});
         command.inputFromBytes = true;
         command.input = "k";
         return command;
       },
       2},
      {"an empty argument, as \"$EMPTY\" gives it: 2", NOTHING,
       [](TempDir&) { return Riveton({""}); }, 2},
      {"a reply personalised already", NOTHING,
       [](TempDir& d) {
         d.Write("REPLY.MSG", Reply());
         EXPECT_EQ(support::RunToEnd(Riveton({d / "REPLY.MSG"})).exitStatus, 0);
         return Riveton({d / "REPLY.MSG"});
       },
       0},
      {"a reply after --", NOTHING,
       [](TempDir& d) {
         d.Write("-REPLY.MSG", Reply());
         Command command = Riveton({"--", "-REPLY.MSG"});
         command.workingDirectory = d.Path();
         return command;
       },
       0},
      {"--help", NOTHING, [](TempDir&) { return Riveton({"--help"}); }, 0},
      {"-h", NOTHING, [](TempDir&) { return Riveton({"-h"}); }, 0},
      {"/?", NOTHING, [](TempDir&) { return Riveton({"/?"}); }, 0},
      {"--version", NOTHING, [](TempDir&) { return Riveton({"--version"}); }, 0},
      {"-V", NOTHING, [](TempDir&) { return Riveton({"-V"}); }, 0},
      {"no message header", NOTHING,
       [](TempDir& d) {
         d.Write("REPLY.MSG", "no\r\nheader\r\n3\r\n4\r\n5\r\n6\r\n7\r\nbody\r\n");
         return Riveton({d / "REPLY.MSG"});
       },
       1},
      {"a missing file: 53", NOTHING, [](TempDir& d) { return Riveton({d / "NONE.MSG"}); }, 53},
      {"a path that exists on drive C:, given on drive D:: 53", NOTHING,
       [](TempDir& d) {
         d.Write("REPLY.MSG", Reply());
         return Riveton({"D:" + (d / "REPLY.MSG")});
       },
       53},
      {"a full disk: 61", NAMESPACES,
       [](TempDir& d) {
         // More than a page, so that it fills an 8 KiB tmpfs and leaves no room.
         d.Write("COPY", Reply(std::vector<std::string>(70, std::string(70, 'r'))));
         std::string mounted = d / "tmpfs";
         std::filesystem::create_directory(mounted);
         Command command;
         command.arguments = {
             "unshare",
             "-rm",
             "sh",
             "-c",
             "mount -t tmpfs -o size=8k tmpfs \"$2\" && cp \"$3\" \"$2/REPLY.MSG\" "
             "&& exec \"$1\" \"$2/REPLY.MSG\"",
             "sh",
             support::RivetonPath(),
             mounted,
             d / "COPY"};
         return command;
       },
       61},
      {"a wildcard: 64", NOTHING, [](TempDir& d) { return Riveton({d / "*.MSG"}); }, 64},
      {"a write lock held by another process, as an editor or a second run holds it: 70", NOTHING,
       [this](TempDir& d) {
         d.Write("REPLY.MSG", Reply());
         HoldWriteLock(d / "REPLY.MSG");
         return Riveton({d / "REPLY.MSG"});
       },
       70},
      {"a read-only reply: 75", NOTHING,
       [](TempDir& d) {
         d.Write("REPLY.MSG", Reply());
         chmod((d / "REPLY.MSG").c_str(), 0444);
         return Riveton({d / "REPLY.MSG"});
       },
       75},
      {"a missing directory: 76", NOTHING,
       [](TempDir& d) { return Riveton({d / "NONE/REPLY.MSG"}); }, 76},
      {"a reply larger than the text store: 14", NO_ADDRESS_SANITIZER,
       [](TempDir& d) {
         // Under a 24 MiB address space the store gets at most 16 MiB.
         d.Write("REPLY.MSG", Reply(std::vector<std::string>(200000, std::string(98, 'L'))));
         return Riveton({d / "REPLY.MSG"}, {"prlimit", "--as=" + std::to_string(24 << 20), "--"});
       },
       14},
      {"no memory for the text store: 7, in the untrapped report", STRACE | NO_ADDRESS_SANITIZER,
       [](TempDir& d) {
         d.Write("REPLY.MSG", Reply());
         Command command = Riveton({d / "REPLY.MSG"});
         int first = support::CallNumberWith("mmap", "MAP_NORESERVE", command);
         EXPECT_GT(first, 0) << "no reservation for the text store";
         return support::WithInjectedFault(command, "mmap", "ENOMEM", first, true);
       },
       7},
      {"a second failure as the run ends: the first one's number, 5", STRACE,
       [](TempDir&) {
         // A line of /dev/zero outgrows a text (5); closing it then fails as well.
         Command command = Riveton({"/dev/zero"});
         int when = support::CallNumberWith("close", "</dev/zero>", command);
         EXPECT_GT(when, 0) << "no close of /dev/zero";
         return support::WithInjectedFault(command, "close", "EIO", when);
       },
       5},
  };
  std::vector<std::string> notRun;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Available(c.needs)) {
      notRun.push_back(c.name);
      continue;
    }
    TempDir directory;
    Command command = c.run(directory);
    bool replyThere = std::filesystem::exists(directory / "REPLY.MSG");
    std::string before = replyThere ? directory.Read("REPLY.MSG") : "";
    Ended ended = support::RunToEnd(command);
    EXPECT_FALSE(ended.timedOut);
    EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
    EXPECT_EQ(ended.exitStatus, c.status) << ended.output << ended.errors;
    // The status is the one the output tells; the start's own report has no number.
    if (c.status == 7) {
      EXPECT_EQ(ended.output, "Out of memory\r\n");
    } else {
      EXPECT_EQ(screens::StatusShownBy(ended.output), c.status) << ended.output;
    }
    // A run that did not end in success leaves the reply as it was.
    if (c.status != 0 && replyThere) {
      EXPECT_TRUE(directory.Read("REPLY.MSG") == before) << "the reply changed";
    }
  }
  if (notRun.empty()) return;
  std::string names;
  for (const std::string& name : notRun) names += "\n  " + name;
  if (!Available(NAMESPACES | STRACE)) GTEST_SKIP() << "this machine cannot make:" << names;
  // The sanitizer build leaves these to the other builds.
  std::printf("not in this build:%s\n", names.c_str());
}

// Whether the process has the file open for reading only, as the program opens a
// reply (the test's own descriptor, open for both, is inherited until the exec).
bool ReadsFrom(int pid, const std::filesystem::path& path) {
  std::error_code error;
  std::string process = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", error)) {
    if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
    std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
    std::string word;
    while (info >> word) {
      if (word != "flags:") continue;
      std::string octal;
      info >> octal;
      if ((std::stoi(octal, nullptr, 8) & O_ACCMODE) == O_RDONLY) return true;
    }
  }
  return false;
}

// A FIFO that carries data is read as a device, as a pipe is: a line of NUL bytes
// outgrows a text (5), and a read the host refuses is a device's failure (57).
TEST_F(ExitStatus, AFifoThatCarriesDataIsReadAsADevice) {
  struct Case {
    const char* name;
    bool readRefused;
    int status;
  };
  const Case cases[] = {{"NUL bytes, more than a line may hold", false, 5},
                        {"a read refused", true, 57}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.readRefused && !support::StraceAvailable()) continue;
    TempDir directory;
    std::string fifo = directory / "REPLY.MSG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The test's own end stays open for writing: the FIFO never ends of itself.
    int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    std::string zeros(65536, '\0');
    ASSERT_GT(write(held, zeros.data(), zeros.size()), 32768);
    Command command = Riveton({fifo});
    if (c.readRefused) {
      command = support::Traced(command, {"-qq", "-o", "/dev/null", "-P", fifo, "-e", "trace=read",
                                          "-e", "inject=read:error=EIO"});
    }
    command.timeoutSeconds = 20;
    Ended ended = support::RunToEnd(command);
    close(held);
    EXPECT_FALSE(ended.timedOut) << "the run read the FIFO as a file without end";
    EXPECT_EQ(ended.exitStatus, c.status) << ended.output;
    EXPECT_EQ(screens::StatusShownBy(ended.output), c.status) << ended.output;
  }
}

// A command line the program does not take is refused on standard error with status 2,
// before anything is shown or opened: the replies named in it stay as they were.
TEST_F(ExitStatus, ACommandLineNotTakenIsRefusedWithStatus2) {
  const std::string unknown = "riveton: unknown option '";
  const std::string tryHelp = "'\nTry 'riveton --help'.\n";
  const std::string several =
      "riveton: one reply at a time; quote a path with blanks: riveton 'My Mail/REPLY.MSG'\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
  };
  const Case cases[] = {
      {{"-x"}, unknown + "-x" + tryHelp},
      {{"--verbose", "REPLY.MSG"}, unknown + "--verbose" + tryHelp},
      {{"REPLY.MSG", "-v"}, unknown + "-v" + tryHelp},
      {{"-\x01\xC3\x85\x7F"}, unknown + "-?\xC3\x85?" + tryHelp},  // shown as the terminal can
      {{"REPLY.MSG", "OTHER.MSG"}, several},
      {{"My", "Mail/REPLY.MSG"}, several},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    TempDir directory;
    for (const char* name : {"REPLY.MSG", "OTHER.MSG", "-x"}) directory.Write(name, Reply());
    std::filesystem::create_directory(directory.Path() / "Mail");
    directory.Write("Mail/REPLY.MSG", Reply());
    Command command = Riveton(c.arguments);
    command.workingDirectory = directory.Path();
    command.extraEnvironment = {"LC_ALL=C.UTF-8"};
    Ended ended = support::RunToEnd(command);
    EXPECT_EQ(ended.exitStatus, 2);
    EXPECT_EQ(ended.output, "");
    EXPECT_EQ(ended.errors, c.errors);
    for (const char* name : {"REPLY.MSG", "OTHER.MSG", "-x", "Mail/REPLY.MSG"})
      EXPECT_EQ(directory.Read(name), Reply()) << name;
  }
}

TEST_F(ExitStatus, ASignalDuringARunEndsItByThatSignal) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    // The run reads a FIFO that the test holds open and never writes: it stays put.
    TempDir directory;
    std::string fifo = directory / "REPLY.MSG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int held = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // No core file from the quit signal.
    support::Started started = support::Start(Riveton({fifo}, {"prlimit", "--core=0", "--"}));
    bool reading = false;
    for (int tries = 0; tries < 1500 && !reading; ++tries) {
      reading = ReadsFrom(started.pid, fifo);
      if (!reading) usleep(10000);
    }
    EXPECT_TRUE(reading) << "the run never opened the FIFO";
    kill(started.pid, signalNumber);
    Ended ended = support::Finish(started);
    close(held);
    EXPECT_FALSE(ended.timedOut);
    EXPECT_FALSE(ended.exited) << "exited with " << ended.exitStatus;
    EXPECT_EQ(ended.signal, signalNumber);
    EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

// A run started with a hang-up and an interrupt ignored (nohup, a hook's trap) ignores
// them, and personalises the reply. It catches no ending signal while it makes the new
// reply without a name, which a default action leaves nothing of; under a provisional
// name, which a termination would leave behind, it catches them, but not those two.
TEST_F(ExitStatus, AHangUpAndAnInterruptIgnoredAtTheStartDoNotEndARun) {
  if (!Available(STRACE)) GTEST_SKIP() << "strace is not installed; the test command installs it";
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "without a name");
    TempDir directory;
    std::string path = directory / "REPLY.MSG";
    Command command = Riveton({path}, {"sh", "-c", "trap '' HUP INT; exec \"$@\"", "sh"});
    std::vector<std::string> faults;
    if (named) {
      directory.Write("REPLY.MSG", Reply());
      int when = support::CallNumberWith("openat", "O_TMPFILE", command);
      ASSERT_GT(when, 0);
      faults = {"openat:error=EOPNOTSUPP:when=" + std::to_string(when)};
    }
    directory.Write("REPLY.MSG", Reply());
    bool taken = false;
    bool ignored = false;
    bool caught = false;
    // Held once the new reply is written, before it is flushed.
    Ended ended = support::RunWithStepAfter(
        command, "fsync",
        [&](int pid) {
          ignored = support::InSignalMask(pid, "SigIgn", SIGHUP) &&
                    support::InSignalMask(pid, "SigIgn", SIGINT);
          caught = support::InSignalMask(pid, "SigCgt", SIGTERM);
          kill(pid, SIGHUP);
          kill(pid, SIGINT);
        },
        taken, faults);
    ASSERT_TRUE(taken) << "the run never flushed its new reply";
    EXPECT_TRUE(ignored);
    EXPECT_EQ(caught, named);
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(stamp::BeginsWithLine(directory.Read("REPLY.MSG")));
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

}  // namespace
