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
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/end_to_end/screens.h"
#include "tests/support/fault_injection.h"
#include "tests/support/process.h"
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

// Once the new reply has the name the run is a success, whatever signal comes.
TEST_F(Hostile, ASignalAfterTheRenameEndsTheRunAsASuccess) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    std::string directory = Directory("signal-" + std::to_string(signalNumber), nullptr, 0755);
    std::string path = Reply(directory, nullptr, 0644);
    bool taken = false;
    Ended ended = support::RunWithStepAfter(
        support::Riveton({path}), "rename,renameat,renameat2",
        [&](int pid) { kill(pid, signalNumber); }, taken, {}, 0.5);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
    EXPECT_EQ(ended.exitStatus, 0);
    EXPECT_TRUE(IsPersonalised(path));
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
  EXPECT_EQ(ended.output, BannerAnd(screens::Generic(70)));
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
    EXPECT_EQ(ended.output, BannerAnd(screens::OWN + "Path/File access error."));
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

// Another user's file at the run's provisional name, in a sticky directory where the
// reply's owner may not remove it: the run takes another name and leaves it alone,
// whether it is locked or not, and whether the new reply is made with or without a name.
TEST_F(Hostile, AFilePlantedAtTheProvisionalNameIsLeftAndAvoided) {
  for (bool named : {false, true}) {
    for (bool locked : {false, true}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (locked ? ", locked" : ""));
      std::string directory = Directory(
          std::string("sticky-") + (named ? "n" : "u") + (locked ? "l" : ""), nullptr, 01777);
      std::string planted = directory + "/.REPLY.MSG.riveton-new";
      ASSERT_TRUE(AsEve({"sh", "-c", "echo eve\\'s > '" + planted + "'"}));
      std::string path = Reply(directory, &bob, 0644);
      Command command = support::Riveton({path}, support::AsUser(bob));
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
        std::string said;
        char buffer[256];
        while (said.find("holding") == std::string::npos) {
          ssize_t got = read(holder.outputFd, buffer, sizeof buffer);
          if (got <= 0) break;
          said.append(buffer, static_cast<std::size_t>(got));
        }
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
      EXPECT_EQ(ended.output, BannerAnd(screens::OWN + "Path/File access error."));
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
  for (bool named : {false, true}) {
    for (int signalNumber : {SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
                             SIGPOLL, SIGPWR, SIGSTKFLT}) {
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
  EXPECT_EQ(ended.output, BannerAnd(screens::OWN + "Path/File access error."));
  EXPECT_EQ(names, std::vector<std::string>{"REPLY.MSG"});
  EXPECT_EQ(directory.Read("REPLY.MSG"), ORIGINAL);
  EXPECT_EQ(support::RunToEnd(support::Riveton({path})).exitStatus, 0);
  EXPECT_TRUE(IsPersonalised(path));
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
// 70, and the run completes.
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
  EXPECT_NE(second.output.find("failure 70 in OpenForOutput"), std::string::npos) << second.output;
  EXPECT_EQ(first.exitStatus, 0) << first.output;
  EXPECT_TRUE(IsPersonalised(path));
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
}

}  // namespace
