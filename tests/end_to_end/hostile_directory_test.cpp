// The reply where someone else can act while a run works: another user who owns the
// directories and links of the path, who plants files, who changes the reply's
// protection; a root run among them; signals at the end of a run. Each step of the
// other user is taken while the run is held by strace right after it opened and held
// the reply (its flock), so that it lands at the same moment whatever the machine's
// load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/support/fault_injection.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"
#include "tests/support/users.h"

namespace {

using support::Command;
using support::Ended;
using support::TempDir;
using support::User;

const reply::Header HEADER;
const std::vector<std::string> BODY = {"a reply that is its writer's alone"};
const std::string ORIGINAL = reply::FileOf(HEADER, BODY);

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool IsPersonalised(const std::string& path) {
  return reply::IsPersonalised(Read(path), HEADER, BODY);
}

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return status;
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string BannerAnd(const std::string& line) {
  return screens::AsRedirectedOutput(screens::BannerRows()) + line + "\r\n";
}

// The injection that makes the run's new file a named one, as on a file system without
// unnamed files (vfat, NFS, CIFS): its making without a name is refused. None for a
// program that never makes one.
std::vector<std::string> WithoutUnnamedFiles(const Command& command,
                                             const std::function<void()>& reset) {
  int when = support::CallNumberWith("openat", "O_TMPFILE", command);
  reset();  // the counting run did the job
  if (when < 0) return {};
  return {"openat:error=EOPNOTSUPP:when=" + std::to_string(when)};
}

// The command with the faults strace injects ("openat:error=EOPNOTSUPP:when=7").
Ended RunWithFaults(const Command& command, const std::vector<std::string>& faults) {
  if (faults.empty()) return support::RunToEnd(command);
  std::string traced;
  std::vector<std::string> injections;
  for (const std::string& fault : faults) {
    traced += (traced.empty() ? "" : ",") + fault.substr(0, fault.find(':'));
    injections.insert(injections.end(), {"-e", "inject=" + fault});
  }
  std::vector<std::string> options = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + traced};
  options.insert(options.end(), injections.begin(), injections.end());
  return support::RunToEnd(support::Traced(command, options));
}

// What a started process wrote until it wrote `word`, or until it ended.
std::string OutputUntil(const support::Started& started, const std::string& word) {
  std::string said;
  char buffer[256];
  while (said.find(word) == std::string::npos) {
    ssize_t got = read(started.outputFd, buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  return said;
}

// A signal whose default leaves a core leaves none in the tests' folders.
void NoCoreFiles() {
  struct rlimit none {};
  setrlimit(RLIMIT_CORE, &none);
}

// Root's runs beside other users: eve, who attacks, and bob, who runs on his own.
class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "other users and root's runs need root to set up";
    if (!support::StraceAvailable())
      GTEST_SKIP() << "strace is not installed; the test command installs it";
    if (!support::MadeUser("rivetoneve", eve) || !support::MadeUser("rivetonbob", bob))
      GTEST_SKIP() << "no useradd on this machine";
    ASSERT_EQ(chmod(base.Path().c_str(), 0755), 0);
  }

  // A directory under the base, owned by `owner` (root when null), with `mode`.
  std::string Directory(const std::string& name, const User* owner, mode_t mode) {
    std::string path = base / name;
    std::filesystem::create_directories(path);
    Own(path, owner, mode);
    return path;
  }
  void Own(const std::string& path, const User* owner, mode_t mode) {
    ASSERT_EQ(
        lchown(path.c_str(), owner != nullptr ? owner->uid : 0, owner != nullptr ? owner->gid : 0),
        0);
    if (!std::filesystem::is_symlink(path)) {
      ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
  }
  std::string Reply(const std::string& directory, const User* owner, mode_t mode,
                    const std::string& name = "REPLY.MSG") {
    std::string path = directory + "/" + name;
    Write(path, ORIGINAL);
    Own(path, owner, mode);
    return path;
  }
  bool AsEve(const std::vector<std::string>& arguments) {
    return support::SucceedsAs(eve, arguments);
  }

  // The run, with `step` taken once it holds the reply.
  Ended RunWithStepWhileHeld(const Command& command, const std::function<void()>& step,
                             const std::vector<std::string>& faults = {}) {
    bool taken = false;
    Ended ended = support::RunWithStepAfter(
        command, "flock", [&](int) { step(); }, taken, faults);
    EXPECT_TRUE(taken) << "the run never held the reply";
    return ended;
  }

  TempDir base;
  User eve;
  User bob;
};

// Eve's link to her reply is repointed at root's file while root's run reads: the run
// replaces the file it read, in the directory it read it from, and nothing else.
TEST_F(Hostile, ALinkRepointedDuringARootRunLeavesItsNewTargetAlone) {
  std::string home = Directory("eve", &eve, 0755);
  std::string vault = Directory("vault", nullptr, 0700);
  std::string target = vault + "/TARGET";
  Write(target, "root's own file\r\n");
  Reply(home, &eve, 0644, "X.MSG");
  ASSERT_TRUE(AsEve({"ln", "-s", "X.MSG", home + "/L.MSG"}));

  Ended ended = RunWithStepWhileHeld(support::Riveton({home + "/L.MSG"}), [&] {
    EXPECT_TRUE(AsEve({"ln", "-sfn", target, home + "/L.MSG"}));
  });
  EXPECT_EQ(ended.exitStatus, 0) << ended.output;
  EXPECT_EQ(Read(target), "root's own file\r\n");
  EXPECT_EQ(NamesIn(vault), std::vector<std::string>{"TARGET"});
  EXPECT_TRUE(IsPersonalised(home + "/X.MSG"));
  EXPECT_EQ(StatusOf(home + "/X.MSG").st_uid, eve.uid);
  EXPECT_EQ(std::filesystem::read_symlink(home + "/L.MSG"), target);
  EXPECT_EQ(NamesIn(home), (std::vector<std::string>{"L.MSG", "X.MSG"}));
}

// The same without a tracer, while eve repoints the link as fast as she can: root's
// file never changes, whatever the moment.
TEST_F(Hostile, ALinkRepointedOverAndOverNeverSteersARootRun) {
  std::string home = Directory("eve", &eve, 0755);
  std::string vault = Directory("vault", nullptr, 0700);
  std::string target = vault + "/TARGET";
  std::string rootsOwn;
  for (int line = 1; line <= 9; ++line) rootsOwn += "root's own file, no reply\r\n";
  Write(target, rootsOwn);
  ASSERT_TRUE(AsEve({"ln", "-s", "X.MSG", home + "/L.MSG"}));
  std::vector<std::string> repoint = support::AsUser(eve);
  repoint.insert(repoint.end(), {"sh", "-c",
                                 "while :; do ln -sfn X.MSG '" + home + "/L.MSG'; ln -sfn '" +
                                     target + "' '" + home + "/L.MSG'; done"});
  Command loop;
  loop.arguments = repoint;
  loop.timeoutSeconds = 300;
  support::Started repointing = support::Start(loop);
  int personalised = 0;
  int run = 0;
  for (; run < 300 && Read(target) == rootsOwn; ++run) {
    Reply(home, &eve, 0644, "X.MSG");
    Ended ended = support::RunToEnd(support::Riveton({home + "/L.MSG"}));
    // Personalised, the missing header of root's file, or a link that changed under it.
    EXPECT_TRUE(ended.exitStatus == 0 || ended.exitStatus == 1 || ended.exitStatus == 70)
        << ended.output;
    if (ended.exitStatus == 0) ++personalised;
  }
  // The loop, a process group of its own, ends with the test whatever happened.
  kill(-repointing.pid, SIGKILL);
  support::Finish(repointing);
  EXPECT_EQ(Read(target), rootsOwn) << "run " << run << " wrote root's file";
  std::printf("%d runs of 300 personalised eve's reply\n", personalised);
  EXPECT_EQ(NamesIn(vault), std::vector<std::string>{"TARGET"});
}

// Eve swaps a directory of the path for a link to a root-only directory while root's
// run works: nothing is made in that directory, and her reply is replaced where it was.
TEST_F(Hostile, ADirectorySwappedForALinkDuringARootRunMakesNothingThere) {
  std::string home = Directory("eve", &eve, 0755);
  std::string vault = Directory("vault", nullptr, 0700);
  std::string folder = Directory("eve/d", &eve, 0755);
  Reply(folder, &eve, 0666);

  Ended ended = RunWithStepWhileHeld(support::Riveton({folder + "/REPLY.MSG"}), [&] {
    EXPECT_TRUE(AsEve({"mv", folder, home + "/d.old"}));
    EXPECT_TRUE(AsEve({"ln", "-s", vault, folder}));
  });
  EXPECT_EQ(ended.exitStatus, 0) << ended.output;
  EXPECT_EQ(NamesIn(vault), std::vector<std::string>{});
  EXPECT_TRUE(IsPersonalised(home + "/d.old/REPLY.MSG"));
  struct stat status = StatusOf(home + "/d.old/REPLY.MSG");
  EXPECT_EQ(status.st_uid, eve.uid);
  EXPECT_EQ(status.st_mode & 07777, 0666u);
}

// What guards the reply is taken as it stands right before the rename.
TEST_F(Hostile, ProtectionIsTakenAsItStandsAtTheEnd) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
    std::function<void(const std::string&)> expect;
  };
  const Case cases[] = {
      {"a chmod 600", [](const std::string& path) { chmod(path.c_str(), 0600); },
       [](const std::string& path) { EXPECT_EQ(StatusOf(path).st_mode & 07777, 0600u); }},
      {"a chown to another user",
       [&](const std::string& path) { EXPECT_EQ(chown(path.c_str(), eve.uid, eve.gid), 0); },
       [&](const std::string& path) {
         EXPECT_EQ(StatusOf(path).st_uid, eve.uid);
         EXPECT_EQ(StatusOf(path).st_gid, eve.gid);
       }},
      {"an attribute set",
       [](const std::string& path) {
         EXPECT_EQ(setxattr(path.c_str(), "user.comment", "late", 4, 0), 0);
       },
       [](const std::string& path) {
         char value[8] = {};
         EXPECT_EQ(getxattr(path.c_str(), "user.comment", value, sizeof value), 4);
         EXPECT_STREQ(value, "late");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory =
        Directory(std::string("case-") + std::to_string(&c - cases), nullptr, 0755);
    std::string path = Reply(directory, nullptr, 0644);
    Ended ended = RunWithStepWhileHeld(support::Riveton({path}), [&] { c.change(path); });
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(IsPersonalised(path));
    c.expect(path);
  }
}

// A default ACL of the directory gives the new reply no entry the reply lacked: eve,
// whom the default names, can read neither the old reply nor the new.
TEST_F(Hostile, ADirectorysDefaultAclGivesTheNewReplyNothing) {
  struct Case {
    const char* name;
    const User* owner;
    mode_t mode;
  };
  const Case cases[] = {{"root's reply, 0660", nullptr, 0660}, {"bob's reply, 0640", &bob, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory =
        Directory(std::string("acl-") + std::to_string(&c - cases), c.owner, 0755);
    if (!support::Succeeds({"setfacl", "-d", "-m", "u:" + eve.name + ":rw", directory}))
      GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
    std::string path = Reply(directory, c.owner, c.mode);
    support::Succeeds({"setfacl", "-b", path});  // what the default gave the test's own file
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    ASSERT_FALSE(AsEve({"cat", path}));
    Ended ended = support::RunToEnd(support::Riveton(
        {path}, c.owner != nullptr ? support::AsUser(*c.owner) : std::vector<std::string>{}));
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(IsPersonalised(path));
    EXPECT_EQ(getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), -1);
    EXPECT_EQ(StatusOf(path).st_mode & 07777, c.mode);
    EXPECT_FALSE(AsEve({"cat", path}));
    EXPECT_FALSE(AsEve({"sh", "-c", "echo more >> '" + path + "'"}));
  }
}

// While the new reply is named and put in place the ending signals are held back.
// Once it has the name the run is a success, whatever signal comes: the signal is lost
// with the run's end. A fault signal another process sends meanwhile, when a failure
// follows, ends the run by that signal after all, the reply as it was.
TEST_F(Hostile, ASignalHeldBackEndsTheRunAsItsOutcomeWould) {
  NoCoreFiles();
  struct Case {
    const char* held;  // the call the signal comes after
    int signal;
    const char* failure;  // a fault injected after the signal, or none
  };
  std::vector<Case> cases;
  for (int signalNumber :
       {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTRAP, SIGSYS, SIGABRT, SIGSEGV, SIGRTMIN, SIGRTMAX})
    cases.push_back({"rename,renameat,renameat2", signalNumber, nullptr});
  for (int signalNumber : {SIGSEGV, SIGABRT})
    cases.push_back({"linkat", signalNumber, "renameat:error=EACCES"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + c.held);
    std::string directory = Directory("signal-" + std::to_string(&c - cases.data()), nullptr, 0755);
    std::string path = Reply(directory, nullptr, 0644);
    bool taken = false;
    Ended ended = support::RunWithStepAfter(
        support::Riveton({path}), c.held, [&](int pid) { kill(pid, c.signal); }, taken,
        c.failure != nullptr ? std::vector<std::string>{c.failure} : std::vector<std::string>{},
        0.5);
    EXPECT_TRUE(taken);
    if (c.failure != nullptr) {
      EXPECT_EQ(ended.signal, c.signal) << ended.output;
      EXPECT_EQ(Read(path), ORIGINAL);
    } else {
      EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
      EXPECT_EQ(ended.exitStatus, 0);
      EXPECT_TRUE(IsPersonalised(path));
    }
    EXPECT_EQ(NamesIn(directory), std::vector<std::string>{"REPLY.MSG"});
  }
}

// A packer takes the reply away while the run works: the run fails with 70 and makes
// no new reply, so that it cannot be sent twice.
TEST_F(Hostile, AReplyMovedAwayDuringTheRunIsNotMadeAgain) {
  std::string directory = Directory("moved", nullptr, 0755);
  std::string path = Reply(directory, nullptr, 0644);
  Ended ended = RunWithStepWhileHeld(
      support::Riveton({path}), [&] { std::filesystem::rename(path, directory + "/PACKED.MSG"); });
  EXPECT_EQ(ended.exitStatus, 70);
  EXPECT_EQ(ended.output, BannerAnd(screens::FailureLine(70)));
  EXPECT_EQ(NamesIn(directory), std::vector<std::string>{"PACKED.MSG"});
  EXPECT_EQ(Read(directory + "/PACKED.MSG"), ORIGINAL);
}

// A runner whose new reply could not have the reply's owner is refused before anything
// is written, as DOS refuses a reply the user may not replace.
TEST_F(Hostile, ARunnerWhoCannotKeepTheOwnerIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    bool groupBobs;
  };
  const Case cases[] = {
      {"root's reply, 0644, in bob's directory", 0644, false},
      {"root's reply that bob's group may write", 0664, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory = Directory("bob-" + std::to_string(&c - cases), &bob, 0755);
    std::string path = Reply(directory, nullptr, c.mode);
    if (c.groupBobs) {
      ASSERT_EQ(chown(path.c_str(), 0, bob.gid), 0);
    }
    Ended ended = support::RunToEnd(support::Riveton({path}, support::AsUser(bob)));
    EXPECT_EQ(ended.exitStatus, 75);
    EXPECT_EQ(ended.output, BannerAnd(screens::FailureLine(75)));
    EXPECT_EQ(Read(path), ORIGINAL);
    EXPECT_EQ(StatusOf(path).st_uid, 0u);
    EXPECT_EQ(NamesIn(directory), std::vector<std::string>{"REPLY.MSG"});
  }
}

// Set-id bits stay with the owner who runs; the set-group-id bit goes where the group
// cannot be kept, with the group's other bits narrowed to the others'.
TEST_F(Hostile, SetIdBitsStayUnlessTheGroupCannotBeKept) {
  struct Case {
    const char* name;
    mode_t mode;
    bool othersGroup;
    mode_t modeAfter;
  };
  const Case cases[] = {
      {"set-user-id, the user's own group", 04754, false, 04754},
      {"set-group-id, the user's own group", 02754, false, 02754},
      {"set-group-id, a group the user is not in", 02754, true, 0744},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory = Directory("setid-" + std::to_string(&c - cases), &bob, 0755);
    std::string path = Reply(directory, &bob, 0644);
    ASSERT_EQ(chown(path.c_str(), bob.uid, c.othersGroup ? eve.gid : bob.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    Ended ended = support::RunToEnd(support::Riveton({path}, support::AsUser(bob)));
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(IsPersonalised(path));
    EXPECT_EQ(StatusOf(path).st_gid, bob.gid);
    EXPECT_EQ(StatusOf(path).st_mode & 07777, c.modeAfter);
  }
}

// Another user's file at the run's provisional name, in a sticky directory: the run
// takes another name and leaves it alone, whether it is locked or not, whether the new
// reply is made with or without a name, and whether the run is the reply's owner's,
// who may not remove it, or root's, who may but does not.
TEST_F(Hostile, AFilePlantedAtTheProvisionalNameIsLeftAndAvoided) {
  for (bool root : {false, true}) {
    for (bool named : {false, true}) {
      for (bool locked : {false, true}) {
        SCOPED_TRACE(std::string(root ? "root's run, " : "bob's run, ") +
                     (named ? "named" : "unnamed") + (locked ? ", locked" : ""));
        std::string directory = Directory(
            std::string("sticky-") + (root ? "r" : "b") + (named ? "n" : "u") + (locked ? "l" : ""),
            nullptr, 01777);
        std::string planted = directory + "/.REPLY.MSG.riveton-new";
        ASSERT_TRUE(AsEve({"sh", "-c", "echo eve\\'s > '" + planted + "'"}));
        std::string path = Reply(directory, &bob, 0644);
        Command command =
            support::Riveton({path}, root ? std::vector<std::string>{} : support::AsUser(bob));
        std::vector<std::string> faults;
        if (named) faults = WithoutUnnamedFiles(command, [&] { Reply(directory, &bob, 0644); });
        // Eve's process holds a lock on her file, as a live run holds its own, for as
        // long as the run takes.
        support::Started holder;
        if (locked) {
          Command hold;
          hold.arguments = support::AsUser(eve);
          hold.arguments.insert(hold.arguments.end(),
                                {support::FileProbePath(), "lock-write", planted, "hold", "30"});
          holder = support::Start(hold);
          std::string said = OutputUntil(holder, "holding");
          EXPECT_NE(said.find("locked\r\nholding"), std::string::npos) << said;
        }
        bool taken = false;
        Ended ended = support::RunWithStepAfter(
            command, "flock", [](int) {}, taken, faults, 0);
        if (locked) {
          kill(holder.pid, SIGKILL);
          support::Finish(holder);
        }
        EXPECT_EQ(ended.exitStatus, 0) << ended.output;
        EXPECT_TRUE(IsPersonalised(path));
        EXPECT_EQ(Read(planted), "eve's\n");
        EXPECT_EQ(StatusOf(planted).st_uid, eve.uid);
        EXPECT_EQ(NamesIn(directory),
                  (std::vector<std::string>{".REPLY.MSG.riveton-new", "REPLY.MSG"}));
      }
    }
  }
}

// A killed run's file at the predictable provisional names (a plain file of the run's
// user, or for root's run of the reply's owner, with one link, that no run holds) is
// cleared by the next run, at every one of the eight names, whether that run makes its
// new reply with or without a name, a later name's too when the first is free. Another
// user's file stays. Where the host grants no lock, nothing tells a killed run's file
// from a live run's: none is cleared.
TEST_F(Hostile, AKilledRunsLeftoversAreClearedByTheNextRun) {
  struct Leftover {
    int attempt;        // 0 for .REPLY.MSG.riveton-new, N for -newN
    const User* owner;  // root when null
  };
  struct Case {
    const char* name;
    const User* runner;  // root when null
    std::vector<Leftover> leftovers;
    bool locksRefused = false;
  };
  std::vector<Leftover> everyName;
  for (int attempt = 0; attempt < 8; ++attempt) everyName.push_back({attempt, &bob});
  const Case cases[] = {
      {"bob's run beside his own", &bob, {{0, &bob}}},
      {"bob's run beside his own at every name", &bob, everyName},
      {"root's run beside the owner's and its own", nullptr, {{0, &bob}, {1, nullptr}}},
      {"bob's run beside eve's and, after it, his own", &bob, {{0, &eve}, {3, &bob}}},
      {"bob's run beside his own at a later name alone", &bob, {{5, &bob}}},
      {"bob's run where the host grants no lock", &bob, {{0, &bob}, {1, &bob}}, true},
  };
  auto nameOf = [](int attempt) {
    return ".REPLY.MSG.riveton-new" + (attempt > 0 ? std::to_string(attempt) : "");
  };
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ""));
      std::string directory =
          Directory("leftovers-" + std::to_string(&c - cases) + (named ? "n" : "u"), &bob, 0755);
      auto plant = [&] {
        Reply(directory, &bob, 0644);
        for (const Leftover& leftover : c.leftovers) {
          std::string at = directory + "/" + nameOf(leftover.attempt);
          Write(at, "half a new reply\r\n");
          Own(at, leftover.owner, 0600);
        }
      };
      plant();
      std::vector<std::string> wrapper =
          c.runner != nullptr ? support::AsUser(*c.runner) : std::vector<std::string>{};
      if (c.locksRefused) {
        for (const std::string& word : support::WithoutLocks()) wrapper.push_back(word);
      }
      Command command = support::Riveton({directory + "/REPLY.MSG"}, wrapper);
      std::vector<std::string> faults;
      if (named) faults = WithoutUnnamedFiles(command, plant);
      Ended ended = RunWithFaults(command, faults);
      EXPECT_EQ(ended.exitStatus, 0) << ended.output;
      EXPECT_TRUE(IsPersonalised(directory + "/REPLY.MSG"));
      std::vector<std::string> kept = {"REPLY.MSG"};
      for (const Leftover& leftover : c.leftovers) {
        if (c.locksRefused || leftover.owner == &eve) kept.push_back(nameOf(leftover.attempt));
      }
      std::sort(kept.begin(), kept.end());
      EXPECT_EQ(NamesIn(directory), kept);
    }
  }
}

// A link in a sticky world-writable directory (as /tmp is) is followed, at every hop,
// only as the kernel's own rule would let this runner follow it, whatever the machine
// sets fs.protected_symlinks to: a link of the runner's or of the directory's owner, or
// one in a directory that is not both sticky and world-writable. Another user's link
// there is refused before anything is written (75), as the kernel refuses it.
TEST_F(Hostile, LinksInStickyDirectoriesAreFollowedOnlyAsTheKernelsRuleAllows) {
  std::string shared = Directory("shared", nullptr, 01777);
  std::string evesShared = Directory("eves-shared", &eve, 01777);
  std::string open = Directory("open", nullptr, 0777);
  std::string bobs = Directory("bob", &bob, 0755);
  struct Case {
    const char* name;
    const User* runner;  // root when null
    std::string path;    // what the run is given
    std::string target;  // the file a followed link leads to
    std::function<void()> plant;
    bool followed;
  };
  auto link = [&](const User& owner, const std::string& to, const std::string& at) {
    return [&owner, to, at] { ASSERT_TRUE(support::SucceedsAs(owner, {"ln", "-s", to, at})); };
  };
  const Case cases[] = {
      {"eve's link in root's sticky directory, bob's run", &bob, shared + "/R1.MSG",
       bobs + "/T1.MSG", link(eve, bobs + "/T1.MSG", shared + "/R1.MSG"), false},
      {"the same, root's run", nullptr, shared + "/R2.MSG", bobs + "/T2.MSG",
       link(eve, bobs + "/T2.MSG", shared + "/R2.MSG"), false},
      {"eve's link at the second hop of bob's own", &bob, bobs + "/L3.MSG", bobs + "/T3.MSG",
       [&] {
         link(eve, bobs + "/T3.MSG", shared + "/R3.MSG")();
         link(bob, shared + "/R3.MSG", bobs + "/L3.MSG")();
       },
       false},
      {"eve's link in place of a directory of the path", &bob, shared + "/d4/T4.MSG",
       bobs + "/T4.MSG", link(eve, bobs, shared + "/d4"), false},
      {"bob's own link in root's sticky directory", &bob, shared + "/R5.MSG", bobs + "/T5.MSG",
       link(bob, bobs + "/T5.MSG", shared + "/R5.MSG"), true},
      {"a link of the sticky directory's owner, root's run", nullptr, evesShared + "/R6.MSG",
       evesShared + "/T6.MSG", link(eve, "T6.MSG", evesShared + "/R6.MSG"), true},
      {"eve's link in a directory that is not sticky", &bob, open + "/R7.MSG", bobs + "/T7.MSG",
       link(eve, bobs + "/T7.MSG", open + "/R7.MSG"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool evesTarget = c.target.rfind(evesShared, 0) == 0;
    Write(c.target, ORIGINAL);
    Own(c.target, evesTarget ? &eve : &bob, 0600);
    c.plant();
    std::vector<std::string> beside = NamesIn(bobs);
    Ended ended = support::RunToEnd(support::Riveton(
        {c.path}, c.runner != nullptr ? support::AsUser(*c.runner) : std::vector<std::string>{}));
    if (c.followed) {
      EXPECT_EQ(ended.exitStatus, 0) << ended.output;
      EXPECT_TRUE(IsPersonalised(c.target));
      EXPECT_EQ(StatusOf(c.target).st_uid, evesTarget ? eve.uid : bob.uid);
      continue;
    }
    EXPECT_EQ(ended.exitStatus, 75);
    EXPECT_EQ(ended.output, BannerAnd(screens::FailureLine(75)));
    EXPECT_EQ(Read(c.target), ORIGINAL);
    EXPECT_EQ(NamesIn(bobs), beside);
  }
  EXPECT_EQ(NamesIn(shared),
            (std::vector<std::string>{"R1.MSG", "R2.MSG", "R3.MSG", "R5.MSG", "d4"}));
}

// What the kernel's own open of a path reaches: "read BBS" for the file whose board
// line is BBS, else the number of the failure its error is (53, 64, 76).
std::string KernelReaches(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    return "failure " + std::to_string(error == ENOENT         ? 53
                                       : error == ENOTDIR      ? 76
                                       : error == ENAMETOOLONG ? 64
                                                               : -error);
  }
  char bytes[256] = {};
  ssize_t got = read(fd, bytes, sizeof bytes - 1);
  close(fd);
  std::string text(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
  std::size_t board = text.find("BBS: ");
  return "read " + text.substr(board + 5, text.find('\r', board) - board - 5);
}

// What the run's own walk of the path reaches, as the file services open it.
std::string WalkReaches(const std::string& path) {
  Command probe;
  probe.arguments = {
      support::FileProbePath(), "open-in", "1", path, "readline", "1", "readline", "1"};
  std::string output = support::RunToEnd(probe).output;
  std::size_t board = output.find("line  BBS: ");
  if (board != std::string::npos)
    return "read " + output.substr(board + 11, output.find('\r', board) - board - 11);
  std::size_t failure = output.find("failure ");
  return output.substr(failure, output.find(" in ", failure) - failure);
}

// The walk ends where the kernel's own open of the same path ends: at the same file, or
// with the failure the kernel's error is. /proc's links are the kernel's: eve's process,
// in a user and mount namespace of her own, has a tmpfs over root's private directory
// and sits in it with her file there open, so that its links lead to her file where
// their text names root's. Root's run there never touches root's file: her file reached
// through /proc/PID/fd is read and not replaced (75), and so is her file in her
// directory, where root can make no file; a file reached through a process's own
// directory (/proc/self/cwd) is replaced in that directory.
TEST_F(Hostile, TheWalkEndsWhereTheKernelsOpenOfThePathEnds) {
  std::string vault = Directory("vault", nullptr, 0700);
  auto replyOf = [](const std::string& board) {
    std::vector<std::string> lines = HEADER.Lines();
    lines[1] = " BBS: " + board;
    return reply::FileOf(lines, BODY);
  };
  const std::string roots = replyOf("ROOT'S OWN");
  const std::string eves = replyOf("EVE'S OWN");
  Write(vault + "/ROOT.MSG", roots);
  std::string walk = Directory("walk", nullptr, 0755);
  Write(walk + "/X.MSG", replyOf("X"));
  std::string cut(255, 'n');
  Write(walk + "/" + cut, replyOf("CUT TO 255"));
  std::filesystem::create_symlink(cut + "n", walk + "/L256");
  std::filesystem::create_symlink("X.MSG/", walk + "/SLASHED");
  // A link of some 3,000 bytes of text, and after it some 1,500 more of the path: the
  // directories made one in the other, since together they are more than a path holds.
  std::string far = walk;
  while (far.size() < 3000) far += "/" + std::string(200, 'f');
  std::filesystem::create_directories(far);
  std::filesystem::create_symlink(far, walk + "/FAR");
  std::string rest;
  int deepest = open(far.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (rest.size() < 1500) {
    std::string name(200, 'r');
    rest += "/" + name;
    ASSERT_EQ(mkdirat(deepest, name.c_str(), 0755), 0);
    int next = openat(deepest, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(deepest);
    deepest = next;
  }
  int longest = openat(deepest, "LONG.MSG", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  close(deepest);
  std::string longReply = replyOf("LONG");
  ASSERT_EQ(write(longest, longReply.data(), longReply.size()),
            static_cast<ssize_t>(longReply.size()));
  close(longest);
  struct Case {
    const char* name;
    std::string path;
    std::string reaches;
  };
  auto expectAsTheKernel = [](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(KernelReaches(c.path), c.reaches);
      EXPECT_EQ(WalkReaches(c.path), c.reaches);
    }
  };
  expectAsTheKernel({
      {"a link's name of 256 bytes", walk + "/L256", "failure 64"},
      {"a link's text that ends in a separator, to a plain file", walk + "/SLASHED", "failure 76"},
      {"a link and the rest of the path, longer than PATH_MAX together",
       walk + "/FAR" + rest + "/LONG.MSG", "read LONG"},
  });
  Command own = support::Riveton({"/proc/self/cwd/X.MSG"});
  own.workingDirectory = walk;
  Ended inItsDirectory = support::RunToEnd(own);
  EXPECT_EQ(inItsDirectory.exitStatus, 0) << inItsDirectory.output;
  EXPECT_TRUE(IsPersonalised(walk + "/X.MSG"));

  if (!AsEve({"unshare", "-Urm", "true"}))
    GTEST_SKIP() << "the /proc cases: this machine lets no user make a user namespace of "
                    "their own (user.max_user_namespaces, or a rule of the kernel's against it)";
  Command sitting;
  sitting.arguments = support::AsUser(eve);
  sitting.arguments.insert(
      sitting.arguments.end(),
      {"unshare", "-Urm", "sh", "-c",
       "mount -t tmpfs -o mode=0755 tmpfs \"$1\" && cd \"$1\" && printf %s \"$2\" > ROOT.MSG && "
       "exec 3< ROOT.MSG && echo ready && exec sleep 300",
       "sh", vault, eves});
  support::Started evesProcess = support::Start(sitting);
  struct Ending {
    support::Started& process;
    ~Ending() {
      kill(process.pid, SIGKILL);
      support::Finish(process);
    }
  } ending{evesProcess};
  std::string said = OutputUntil(evesProcess, "ready");
  ASSERT_NE(said.find("ready"), std::string::npos) << said;
  std::string process = "/proc/" + std::to_string(evesProcess.pid);
  expectAsTheKernel({
      {"/proc/PID/cwd", process + "/cwd/ROOT.MSG", "read EVE'S OWN"},
      {"/proc/PID/root", process + "/root" + vault + "/ROOT.MSG", "read EVE'S OWN"},
      {"/proc/PID/fd", process + "/fd/3", "read EVE'S OWN"},
  });

  Ended held = support::RunToEnd(support::Riveton({process + "/fd/3"}));
  EXPECT_EQ(held.exitStatus, 75) << held.output;
  EXPECT_EQ(Read(process + "/cwd/ROOT.MSG"), eves);
  // Her directory is a file system of her namespace's, which holds no file of root's:
  // the new reply cannot be made there, and nothing changes.
  Ended inHerDirectory = support::RunToEnd(support::Riveton({process + "/cwd/ROOT.MSG"}));
  EXPECT_EQ(inHerDirectory.exitStatus, 75) << inHerDirectory.output;
  EXPECT_EQ(Read(process + "/cwd/ROOT.MSG"), eves);
  EXPECT_EQ(Read(vault + "/ROOT.MSG"), roots);
  EXPECT_EQ(NamesIn(vault), std::vector<std::string>{"ROOT.MSG"});
}

// A flock the host refuses for another reason than a conflict (ENOLCK: a lock manager
// that does not answer) leaves the reply held by its reader's lock alone: the run
// personalises the file it opened, and never looks for it again by its path, so a link
// repointed meanwhile steers nothing.
TEST_F(Hostile, ARefusedFlockLeavesTheReplyHeldAndThePathUnwalked) {
  std::string home = Directory("eve", &eve, 0755);
  std::string vault = Directory("vault", nullptr, 0700);
  std::string target = vault + "/TARGET";
  Write(target, ORIGINAL);
  for (bool everyCall : {true, false}) {
    SCOPED_TRACE(everyCall ? "refused at every call" : "refused once, the link repointed");
    Reply(home, &eve, 0644, "X.MSG");
    std::filesystem::remove(home + "/L.MSG");
    ASSERT_TRUE(AsEve({"ln", "-s", "X.MSG", home + "/L.MSG"}));
    Command command = support::Riveton({home + "/L.MSG"});
    Ended ended;
    if (everyCall) {
      ended = support::RunToEnd(support::WithInjectedFault(command, "flock", "ENOLCK", 0));
    } else {
      ended = RunWithStepWhileHeld(command,
                                   [&] {
                                     EXPECT_TRUE(AsEve({"ln", "-sfn", target, home + "/L.MSG"}));
                                   },
                                   {"flock:error=ENOLCK:when=1"});
    }
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(IsPersonalised(home + "/X.MSG"));
    EXPECT_EQ(StatusOf(home + "/X.MSG").st_uid, eve.uid);
    EXPECT_EQ(Read(target), ORIGINAL);
    EXPECT_EQ(NamesIn(vault), std::vector<std::string>{"TARGET"});
  }
}

// Every predictable provisional name taken by eve in a sticky directory (files, locked
// or not, a link, a FIFO, directories) blocks nobody: the run takes an unpredictable
// name, and everything eve put there stays as it was, for bob's runs and root's.
TEST_F(Hostile, ProvisionalNamesPlantedInAdvanceBlockNobody) {
  struct Case {
    const char* name;
    const User* runner;  // root when null
    bool named;
    bool directoriesOnly;
  };
  const Case cases[] = {
      {"bob's run", &bob, false, false},
      {"bob's run, named", &bob, true, false},
      {"root's run among directories", nullptr, false, true},
      {"root's run among directories, named", nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory = Directory("planted-" + std::to_string(&c - cases), nullptr, 01777);
    std::vector<std::string> planted;
    std::string script;
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string name = ".REPLY.MSG.riveton-new" + (attempt > 0 ? std::to_string(attempt) : "");
      planted.push_back(name);
      std::string at = "'" + directory + "/" + name + "'";
      const char* kinds[] = {"echo eve > ", "ln -s /etc/passwd ", "mkfifo ", "mkdir "};
      script += std::string(c.directoriesOnly ? "mkdir " : kinds[attempt % 4]) + at + "; ";
    }
    ASSERT_TRUE(AsEve({"sh", "-c", script}));
    std::string path = Reply(directory, c.runner, 0644);
    Command command = support::Riveton(
        {path}, c.runner != nullptr ? support::AsUser(*c.runner) : std::vector<std::string>{});
    std::vector<std::string> faults;
    if (c.named) faults = WithoutUnnamedFiles(command, [&] { Reply(directory, c.runner, 0644); });
    bool taken = false;
    Ended ended = support::RunWithStepAfter(
        command, "flock", [](int) {}, taken, faults, 0);
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(IsPersonalised(path));
    planted.push_back("REPLY.MSG");
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(NamesIn(directory), planted);
    for (const std::string& name : planted) {
      if (name == "REPLY.MSG") continue;
      EXPECT_EQ(StatusOf(directory + "/" + name).st_uid, eve.uid) << name;
    }
  }
}

// A chmod, a chown or an attribute set while the new reply is flushed stands: what
// guards the reply is asked again right before the rename. A reply made read-only
// meanwhile is left alone, with nothing beside it.
TEST_F(Hostile, ProtectionChangedDuringTheFlushStandsAndReadOnlyIsLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
    int status;
    std::function<void(const std::string&)> expect;
  };
  const Case cases[] = {
      {"a chmod 600", [](const std::string& path) { chmod(path.c_str(), 0600); }, 0,
       [](const std::string& path) { EXPECT_EQ(StatusOf(path).st_mode & 07777, 0600u); }},
      {"a chown to another user",
       [&](const std::string& path) { EXPECT_EQ(chown(path.c_str(), eve.uid, eve.gid), 0); }, 0,
       [&](const std::string& path) { EXPECT_EQ(StatusOf(path).st_uid, eve.uid); }},
      {"made read-only", [](const std::string& path) { chmod(path.c_str(), 0444); }, 75,
       [](const std::string& path) { EXPECT_EQ(StatusOf(path).st_mode & 07777, 0444u); }},
      {"marked read-only for DOS",
       [](const std::string& path) {
         EXPECT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", "0x21", 4, 0), 0);
       },
       75, [](const std::string&) {}},
  };
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ""));
      std::string directory =
          Directory("flush-" + std::to_string(&c - cases) + (named ? "n" : "u"), nullptr, 0755);
      std::string path = Reply(directory, nullptr, 0644);
      Command command = support::Riveton({path});
      std::vector<std::string> faults;
      if (named) faults = WithoutUnnamedFiles(command, [&] { Reply(directory, nullptr, 0644); });
      bool taken = false;
      // Held right after the first flush: the new reply's, before its name and rename.
      Ended ended = support::RunWithStepAfter(
          command, "fsync", [&](int) { c.change(path); }, taken, faults, 0.3);
      EXPECT_TRUE(taken);
      EXPECT_EQ(ended.exitStatus, c.status) << ended.output;
      if (c.status == 0) {
        EXPECT_TRUE(IsPersonalised(path));
      } else {
        EXPECT_EQ(ended.output, BannerAnd(screens::FailureLine(75)));
        EXPECT_EQ(Read(path), ORIGINAL);
      }
      c.expect(path);
      EXPECT_EQ(NamesIn(directory), std::vector<std::string>{"REPLY.MSG"});
    }
  }
}

// Where the host names no unnamed file by its descriptor (a kernel before 6.10 for
// anyone but the superuser) nor through /proc (not mounted), the run writes its new
// reply into a provisional file with a name instead, as on vfat.
TEST_F(Hostile, ANewReplyTheHostWillNotNameGoesThroughANamedFile) {
  std::string directory = Directory("unnameable", &bob, 0755);
  std::string path = Reply(directory, &bob, 0640);
  Ended ended = support::RunToEnd(support::WithInjectedFault(
      support::Riveton({path}, support::AsUser(bob)), "linkat", "ENOENT", 0));
  EXPECT_EQ(ended.exitStatus, 0) << ended.output;
  EXPECT_TRUE(IsPersonalised(path));
  struct stat status = StatusOf(path);
  EXPECT_EQ(status.st_uid, bob.uid);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(NamesIn(directory), std::vector<std::string>{"REPLY.MSG"});
}

// A directory its owner may write and search but not read (-wx): the checks and the
// flush still work, through the directory opened as a place and the file system; an
// append-only mark on it is still found before anything is written.
TEST_F(Hostile, ADirectoryItsOwnerMayNotReadIsCheckedAndFlushed) {
  std::string directory = Directory("write-only", &bob, 0755);
  std::string path = Reply(directory, &bob, 0644);
  ASSERT_EQ(chmod(directory.c_str(), 0300), 0);
  TempDir trace;
  Command command = support::Riveton({path}, support::AsUser(bob));
  command.arguments.insert(command.arguments.begin(),
                           {"strace", "-f", "-qq", "-o", trace / "log", "-e",
                            "trace=rename,renameat,renameat2,fsync,syncfs", "--"});
  command.extraEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};
  Ended ended = support::RunToEnd(command);
  EXPECT_EQ(ended.exitStatus, 0) << ended.output;
  EXPECT_TRUE(IsPersonalised(path));
  std::string log = trace.Read("log");
  std::size_t rename = log.find("rename");
  ASSERT_NE(rename, std::string::npos) << log;
  // Its directory cannot be flushed through a place: its file system is, after the rename.
  std::size_t flush = log.find("syncfs(", rename);
  ASSERT_NE(flush, std::string::npos) << log;
  EXPECT_EQ(log.substr(log.find('=', flush), 3), "= 0") << log;

  Reply(directory, &bob, 0644);
  if (!support::Succeeds({"chattr", "+a", directory}))
    GTEST_SKIP() << "no chattr, or this file system has no append-only mark";
  for (int run = 0; run < 3; ++run) {
    Ended refused = support::RunToEnd(support::Riveton({path}, support::AsUser(bob)));
    EXPECT_EQ(refused.exitStatus, 75) << refused.output;
  }
  support::Succeeds({"chattr", "-a", directory});
  EXPECT_EQ(Read(path), ORIGINAL);
  EXPECT_EQ(NamesIn(directory), std::vector<std::string>{"REPLY.MSG"});
}

// A file another process swaps onto the provisional name of a named new reply between
// its naming and the rename never becomes the reply: the run fails with 70 and leaves
// that file where it was put.
TEST_F(Hostile, AFileSwappedOntoTheProvisionalNameIsNeverRenamed) {
  std::string directory = Directory("swapped", nullptr, 0755);
  std::string path = Reply(directory, nullptr, 0644);
  Command command = support::Riveton({path});
  std::vector<std::string> faults =
      WithoutUnnamedFiles(command, [&] { Reply(directory, nullptr, 0644); });
  ASSERT_FALSE(faults.empty());
  std::string provisional = directory + "/.REPLY.MSG.riveton-new";
  bool taken = false;
  Ended ended = support::RunWithStepAfter(
      command, "fsync",
      [&](int) {
        Write(directory + "/SWAP", "someone else's\r\n");
        std::filesystem::rename(directory + "/SWAP", provisional);
      },
      taken, faults, 0.3);
  EXPECT_TRUE(taken);
  EXPECT_EQ(ended.exitStatus, 70) << ended.output;
  EXPECT_EQ(Read(path), ORIGINAL);
  EXPECT_EQ(Read(provisional), "someone else's\r\n");
  EXPECT_EQ(NamesIn(directory), (std::vector<std::string>{".REPLY.MSG.riveton-new", "REPLY.MSG"}));
}

// ---- Without other users ----

class ReplyDirectory : public ::testing::Test {
 protected:
  void SetUp() override { path = directory / "REPLY.MSG"; }
  void PutReply() { directory.Write("REPLY.MSG", ORIGINAL); }
  TempDir directory;
  std::string path;
};

// A user.DOSATTRIB value is read whole, in the form Samba 4 writes (the text, a NUL and
// a binary record) too: a read-only reply stays as it was.
TEST_F(ReplyDirectory, TheDosAttributeIsReadWholeInEveryForm) {
  struct Case {
    const char* name;
    std::string value;
    bool readOnly;
  };
  const Case cases[] = {
      {"read-only, as text", "0x21", true},
      {"read-only, then a NUL and a record", std::string("0x21\0", 5) + std::string(40, '\x07'),
       true},
      {"read-only, then a NUL and a long record", std::string("0x01\0", 5) + std::string(300, 'r'),
       true},
      {"archive only, then a NUL and a record", std::string("0x20\0", 5) + std::string(40, '\x01'),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    PutReply();
    if (setxattr(path.c_str(), "user.DOSATTRIB", c.value.data(), c.value.size(), 0) != 0)
      GTEST_SKIP() << "this file system keeps no user extended attributes";
    Ended ended = support::RunToEnd(support::Riveton({path}));
    if (c.readOnly) {
      EXPECT_EQ(ended.exitStatus, 75);
      EXPECT_EQ(ended.output, BannerAnd(screens::FailureLine(75)));
      EXPECT_EQ(directory.Read("REPLY.MSG"), ORIGINAL);
    } else {
      EXPECT_EQ(ended.exitStatus, 0) << ended.output;
      EXPECT_TRUE(IsPersonalised(path));
    }
    char value[512];
    ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0), c.value);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

// Every signal whose default ends a process ends the run by that signal, with the
// reply as it was and nothing beside it, the new reply named or not.
TEST_F(ReplyDirectory, EveryEndingSignalLeavesNothingBehind) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  NoCoreFiles();
  for (bool named : {false, true}) {
    for (int signalNumber :
         {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGALRM,   SIGUSR1,      SIGUSR2, SIGXCPU,
          SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGILL,       SIGTRAP, SIGABRT,
          SIGBUS,    SIGFPE,  SIGSEGV, SIGSYS,  SIGRTMIN,  SIGRTMIN + 7, SIGRTMAX}) {
      SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + strsignal(signalNumber));
      PutReply();
      std::vector<std::string> faults;
      if (named) faults = WithoutUnnamedFiles(support::Riveton({path}), [&] { PutReply(); });
      // Held right after the new reply is flushed, complete but not yet in place.
      bool taken = false;
      Ended ended = support::RunWithStepAfter(
          support::Riveton({path}), "fsync", [&](int pid) { kill(pid, signalNumber); }, taken,
          faults, 0.5);
      EXPECT_TRUE(taken);
      EXPECT_EQ(ended.signal, signalNumber) << ended.output;
      EXPECT_EQ(directory.Read("REPLY.MSG"), ORIGINAL);
      EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
    }
  }
}

// Where the host names no unnamed file, the new reply's bytes are copied into a named
// provisional file; a copy that fails (a failing disk, a full one, a quota), or the
// flush after it, ends the run with its line, the reply as it was and nothing beside it.
TEST_F(ReplyDirectory, AFailedCopyIntoANamedFileLeavesNothing) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  struct Case {
    const char* name;
    std::string fault;
    std::string line;
  };
  const Case cases[] = {
      {"a device fault", "copy_file_range:error=EIO", screens::FailureLine(57)},
      {"a full disk", "copy_file_range:error=ENOSPC", screens::FailureLine(61)},
      {"over the quota", "copy_file_range:error=EDQUOT", screens::FailureLine(61)},
      {"a device fault at its flush", "fsync:error=EIO:when=2", screens::FailureLine(57)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutReply();
    Ended ended = RunWithFaults(support::Riveton({path}), {"linkat:error=ENOENT", c.fault});
    EXPECT_EQ(ended.output, BannerAnd(c.line));
    EXPECT_EQ(ended.exitStatus, screens::StatusShownBy(ended.output));
    EXPECT_EQ(directory.Read("REPLY.MSG"), ORIGINAL);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

// Where the host grants no lock at all (every flock and fcntl lock refused, as on an
// NFS mount whose lock manager does not answer), a second run is not kept out. It runs
// whole while the first is held right after its last look at the reply, before its
// rename: it never takes the first's new file for a killed run's, and the reply is one
// whole new reply at every moment, the first's at the end.
TEST_F(ReplyDirectory, WhereTheHostGrantsNoLockASecondRunLeavesTheFirstsNewReply) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    PutReply();
    Command first = support::Riveton({path}, support::WithoutLocks());
    std::vector<std::string> faults;
    if (named) faults = WithoutUnnamedFiles(first, [&] { PutReply(); });
    // The reply's name looked up in its directory: the check right before the rename.
    int lastLook = support::CallNumberWith("newfstatat", "\"REPLY.MSG\"", first, 1, faults);
    PutReply();
    ASSERT_GT(lastLook, 0);
    faults.push_back("newfstatat:when=" + std::to_string(lastLook));
    Ended second;
    std::vector<std::string> namesAfterTheSecond;
    std::string replyAfterTheSecond;
    std::string firstsNewReply;
    bool taken = false;
    Ended ended = support::RunWithStepAfter(
        first, "newfstatat",
        [&](int) {
          second = support::RunToEnd(support::Riveton({path}, support::WithoutLocks()));
          namesAfterTheSecond = directory.Names();
          replyAfterTheSecond = directory.Read("REPLY.MSG");
          for (const std::string& name : namesAfterTheSecond) {
            if (name != "REPLY.MSG") firstsNewReply = directory.Read(name);
          }
        },
        taken, faults, 3);
    ASSERT_TRUE(taken);
    EXPECT_EQ(second.exitStatus, 0) << second.output;
    EXPECT_TRUE(reply::IsPersonalised(replyAfterTheSecond, HEADER, BODY));
    EXPECT_EQ(namesAfterTheSecond.size(), 2u) << "the first run's new reply is gone";
    EXPECT_TRUE(reply::IsPersonalised(firstsNewReply, HEADER, BODY));
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(IsPersonalised(path));
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

// After the rename the directory is flushed, so that after a power cut the name holds
// the new reply that the run's status 0 promised.
TEST_F(ReplyDirectory, TheDirectoryIsFlushedAfterTheRename) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  PutReply();
  TempDir trace;
  Command command = support::Riveton({path});
  command.arguments.insert(command.arguments.begin(),
                           {"strace", "-f", "-qq", "-y", "-o", trace / "log", "-e",
                            "trace=rename,renameat,renameat2,fsync", "--"});
  command.extraEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};
  Ended ended = support::RunToEnd(command);
  EXPECT_EQ(ended.exitStatus, 0);
  std::string log = trace.Read("log");
  std::size_t rename = log.find("rename");
  ASSERT_NE(rename, std::string::npos) << log;
  EXPECT_NE(log.find("fsync(", rename), std::string::npos) << log;
  EXPECT_NE(log.find("<" + directory.Path().string() + ">) = 0", rename), std::string::npos) << log;
}

// A directory marked append-only (chattr +a) lets a file be made but never renamed or
// removed: the run refuses before it writes, and a later run, once the mark is gone,
// works.
TEST_F(ReplyDirectory, AnAppendOnlyDirectoryIsRefusedBeforeAnythingIsWritten) {
  PutReply();
  if (!support::Succeeds({"chattr", "+a", directory.Path().string()}))
    GTEST_SKIP() << "no chattr, or this file system has no append-only mark";
  Ended ended = support::RunToEnd(support::Riveton({path}));
  std::vector<std::string> names = directory.Names();
  support::Succeeds({"chattr", "-a", directory.Path().string()});
  EXPECT_EQ(ended.exitStatus, 75);
  EXPECT_EQ(ended.output, BannerAnd(screens::FailureLine(75)));
  EXPECT_EQ(names, std::vector<std::string>{"REPLY.MSG"});
  EXPECT_EQ(directory.Read("REPLY.MSG"), ORIGINAL);
  EXPECT_EQ(support::RunToEnd(support::Riveton({path})).exitStatus, 0);
  EXPECT_TRUE(IsPersonalised(path));
}

// A reply marked immutable or append-only (chattr +i, +a) is refused as the removal is
// checked, before the new reply is begun: nothing is made and nothing written.
TEST_F(ReplyDirectory, AFixedReplyIsRefusedBeforeAnythingIsMade) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  for (std::string mark : {"i", "a"}) {
    SCOPED_TRACE("chattr +" + mark);
    PutReply();
    if (!support::Succeeds({"chattr", "+" + mark, path}))
      GTEST_SKIP() << "no chattr, or this file system has no such mark";
    TempDir trace;
    Command command = support::Riveton({path});
    command.arguments.insert(command.arguments.begin(), {"strace", "-f", "-qq", "-o", trace / "log",
                                                         "-e", "trace=openat,linkat", "--"});
    command.extraEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};
    Ended ended = support::RunToEnd(command);
    support::Succeeds({"chattr", "-" + mark, path});
    EXPECT_EQ(ended.exitStatus, 75);
    EXPECT_EQ(ended.output, BannerAnd(screens::FailureLine(75)));
    EXPECT_EQ(directory.Read("REPLY.MSG"), ORIGINAL);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
    std::string log = trace.Read("log");
    EXPECT_EQ(log.find("O_TMPFILE"), std::string::npos) << log;
    EXPECT_EQ(log.find("O_CREAT"), std::string::npos) << log;
  }
}

// More attribute names than 16 KiB, on a file system that keeps that many (XFS): the
// new reply has every one of them.
TEST_F(ReplyDirectory, EveryAttributeIsKeptUpToTheHostsLimit) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
  std::string image = directory / "xfs.img";
  std::string mounted = directory / "xfs";
  std::filesystem::create_directory(mounted);
  {
    std::ofstream(image).close();
    std::filesystem::resize_file(image, std::uintmax_t{320} << 20);  // XFS's smallest
  }
  if (!support::Succeeds({"mkfs.xfs", "-q", image}))
    GTEST_SKIP() << "no mkfs.xfs; the test command installs xfsprogs";
  // A mount namespace of this test's own, which the run and the mount inherit.
  ASSERT_EQ(unshare(CLONE_NEWNS), 0);
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  if (!support::Succeeds({"mount", "-o", "loop", image, mounted}))
    GTEST_SKIP() << "no loop devices on this machine";
  std::string reply = mounted + "/REPLY.MSG";
  Write(reply, ORIGINAL);
  std::size_t names = 0;
  for (int i = 0; names <= 20000; ++i) {
    std::string name = "user." + std::to_string(i) + std::string(200, 'a');
    ASSERT_EQ(setxattr(reply.c_str(), name.c_str(), "kept", 4, 0), 0) << name;
    names += name.size() + 1;
  }
  auto attributeNames = [&] {
    std::vector<char> list(65536);
    ssize_t length = listxattr(reply.c_str(), list.data(), list.size());
    std::vector<std::string> each;
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(each.back().size()) + 1)
      each.emplace_back(list.data() + at);
    std::sort(each.begin(), each.end());
    return each;
  };
  std::vector<std::string> before = attributeNames();
  Ended ended = support::RunToEnd(support::Riveton({reply}));
  std::vector<std::string> after = attributeNames();
  char value[8] = {};
  getxattr(reply.c_str(), before.back().c_str(), value, sizeof value);
  bool personalised = IsPersonalised(reply);
  std::vector<std::string> left = NamesIn(mounted);
  support::Succeeds({"umount", mounted});
  EXPECT_EQ(ended.exitStatus, 0) << ended.output;
  EXPECT_TRUE(personalised);
  EXPECT_GT(names, 16384u);
  EXPECT_TRUE(after == before) << after.size() << " attributes of " << before.size();
  EXPECT_STREQ(value, "kept");
  EXPECT_EQ(left, std::vector<std::string>{"REPLY.MSG"});
}

// On a FAT file system (vfat) the attributes DOS tells by are the file system's own:
// a hidden or system reply is no plain file to replace (53), a read-only one is
// refused (75), and each is left as it was; a plain one is personalised, through a
// named provisional file, since FAT keeps no unnamed ones.
TEST_F(ReplyDirectory, TheAttributesOfAFatFileSystemCount) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
  std::string image = directory / "fat.img";
  std::string mounted = directory / "fat";
  std::filesystem::create_directory(mounted);
  if (!support::Succeeds({"mkfs.fat", "-C", image, "2048"}))
    GTEST_SKIP() << "no mkfs.fat; the test command installs dosfstools";
  struct Case {
    const char* name;
    const char* attribute;  // as mattrib sets it; nullptr for none
    int status;
  };
  const Case cases[] = {{"PLAIN.MSG", nullptr, 0},
                        {"HIDDEN.MSG", "+h", 53},
                        {"SYSTEM.MSG", "+s", 53},
                        {"READONLY.MSG", "+r", 75}};
  Write(directory / "ORIGINAL", ORIGINAL);
  for (const Case& c : cases) {
    ASSERT_TRUE(support::Succeeds(
        {"mcopy", "-i", image, directory / "ORIGINAL", std::string("::") + c.name}));
    if (c.attribute != nullptr) {
      ASSERT_TRUE(
          support::Succeeds({"mattrib", "-i", image, c.attribute, std::string("::") + c.name}));
    }
  }
  // A mount namespace of this test's own, which the runs inherit.
  ASSERT_EQ(unshare(CLONE_NEWNS), 0);
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  if (!support::Succeeds({"mount", "-t", "vfat", "-o", "loop", image, mounted}))
    GTEST_SKIP() << "no loop devices or no vfat on this machine";
  std::vector<std::string> outcomes;
  for (const Case& c : cases) {
    std::string reply = mounted + "/" + c.name;
    Ended ended = support::RunToEnd(support::Riveton({reply}));
    bool personalised = IsPersonalised(reply);
    outcomes.push_back(std::string(c.name) + " " + std::to_string(ended.exitStatus) + " " +
                       (personalised              ? "personalised"
                        : Read(reply) == ORIGINAL ? "as it was"
                                                  : "?"));
  }
  std::vector<std::string> left = NamesIn(mounted);
  support::Succeeds({"umount", mounted});
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    expected.push_back(std::string(c.name) + " " + std::to_string(c.status) + " " +
                       (c.status == 0 ? "personalised" : "as it was"));
  }
  EXPECT_EQ(outcomes, expected);
  EXPECT_EQ(left,
            (std::vector<std::string>{"HIDDEN.MSG", "PLAIN.MSG", "READONLY.MSG", "SYSTEM.MSG"}));
}

// A reply deep in a long path: only its own name needs room beside it.
TEST_F(ReplyDirectory, AReplyInADirectoryOfNearlyTheHostsLimitIsPersonalised) {
  std::string deep = directory.Path();
  while (deep.size() < 3900) deep += "/" + std::string(120, 'd');
  std::filesystem::create_directories(deep);
  std::string reply = deep + "/REPLY.MSG";
  Write(reply, ORIGINAL);
  Ended ended = support::RunToEnd(support::Riveton({reply}));
  EXPECT_EQ(ended.exitStatus, 0) << ended.output;
  EXPECT_TRUE(IsPersonalised(reply));
  EXPECT_EQ(NamesIn(deep), std::vector<std::string>{"REPLY.MSG"});
}

// A second replacement of the reply while a run writes its new reply is refused with
// 70 at its reading, which a replacement needs, and the run completes.
TEST_F(ReplyDirectory, ASecondReplacementWhileARunWritesIsRefused) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  PutReply();
  Ended second;
  bool taken = false;
  Ended first = support::RunWithStepAfter(
      support::Riveton({path}), "fsync",
      [&](int) {
        Command probe;
        probe.arguments = {support::FileProbePath(),
                           "open-in",
                           "2",
                           path,
                           "close",
                           "2",
                           "open-replace",
                           "1",
                           path,
                           "writeline",
                           "1",
                           "second",
                           "close",
                           "1"};
        second = support::RunToEnd(probe);
      },
      taken);
  EXPECT_TRUE(taken);
  EXPECT_NE(second.output.find("failure 70 in OpenForInput"), std::string::npos) << second.output;
  EXPECT_EQ(first.exitStatus, 0) << first.output;
  EXPECT_TRUE(IsPersonalised(path));
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
}

}  // namespace
