// The reply under races, case twins and the protection it carries, with the real
// program on real files: the file read is the file checked and replaced; one run
// writes at a time and the other is refused with 70; owner, group, mode, access
// control list and extended attributes stay with the reply.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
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

const reply::Header HEADER;

std::string ReplyWithBody(const std::vector<std::string>& body) {
  return reply::FileOf(HEADER, body);
}

// The whole personalised reply of that body, stamp aside.
bool IsPersonalised(const std::string& bytes, const std::vector<std::string>& body) {
  return reply::IsPersonalised(bytes, HEADER, body);
}

std::string BannerAnd(const std::string& line) {
  return screens::AsRedirectedOutput(screens::BannerRows()) + line + "\r\n";
}

// Every extended attribute of the file, ACLs among them, name to value.
std::map<std::string, std::string> AttributesOf(const std::string& path) {
  std::map<std::string, std::string> attributes;
  char names[65536];
  ssize_t length = llistxattr(path.c_str(), names, sizeof names);
  for (const char* name = names; length > 0 && name < names + length; name += strlen(name) + 1) {
    char value[65536];
    ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
    attributes[name] = size >= 0 ? std::string(value, static_cast<std::size_t>(size)) : "?";
  }
  return attributes;
}

bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
  return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

std::string AclOf(const std::string& path) {
  std::string shown;
  support::Succeeds({"getfacl", "--omit-header", "--absolute-names", path}, &shown);
  return shown;
}

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status;
}

// ---- Case twins ----

enum class Kind { Ordinary, Hidden, ReadOnly };

struct Twin {
  std::string path;  // relative to the directory
  Kind kind = Kind::Ordinary;
};

TEST(CaseTwins, TheFileReadIsTheFileCheckedAndReplaced) {
  struct Case {
    const char* name;
    std::vector<Twin> files;
    std::string typed;      // the path as the user types it, from the directory
    std::string replaced;   // the one file that is personalised, or none
    std::string line = "";  // the failure line, when the run fails
  };
  const Case cases[] = {
      {"the last name as typed, beside its twin", {{"c/Ab/ab"}, {"c/Ab/Ab"}}, "c/Ab/ab", "c/Ab/ab"},
      {"the last name as typed, beside its twin, in a directory typed in other capitals",
       {{"c/Ab/ab"}, {"c/Ab/AB"}},
       "C/AB/ab",
       "c/Ab/ab"},
      {"a directory as typed, beside its twin",
       {{"ab/AB/r.msg"}, {"ab/ab/r.msg"}},
       "ab/AB/r.msg",
       "ab/AB/r.msg"},
      {"a hidden file as typed, beside an ordinary twin",
       {{"reply.msg", Kind::Hidden}, {"REPLY.MSG"}},
       "reply.msg",
       "",
       screens::FailureLine(53)},
      {"a writable file as typed, beside a read-only twin",
       {{"reply.msg"}, {"REPLY.MSG", Kind::ReadOnly}},
       "reply.msg",
       "reply.msg"},
      {"a read-only file as typed, beside a writable twin",
       {{"reply.msg", Kind::ReadOnly}, {"REPLY.MSG"}},
       "reply.msg",
       "",
       screens::FailureLine(75)},
      {"a name in capitals that exists only in small letters",
       {{"reply.msg"}},
       "REPLY.MSG",
       "reply.msg"},
      {"a directory typed in another case",
       {{"Mail/reply.msg"}},
       "mail/reply.msg",
       "Mail/reply.msg"},
      {"twins of which neither is typed: the first in byte order",
       {{"rEPLY.mSG"}, {"Reply.Msg"}},
       "reply.msg",
       "Reply.Msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir directory;
    std::map<std::string, std::string> before;
    for (const Twin& twin : c.files) {
      std::filesystem::create_directories((directory.Path() / twin.path).parent_path());
      before[twin.path] = ReplyWithBody({"I am " + twin.path});
      directory.Write(twin.path, before[twin.path]);
      std::string path = directory / twin.path;
      if (twin.kind == Kind::Hidden) {
        ASSERT_TRUE(SetAttribute(path, "user.DOSATTRIB", "0x2"));
      }
      if (twin.kind == Kind::ReadOnly) chmod(path.c_str(), 0444);  // for root too
    }
    std::map<std::string, std::map<std::string, std::string>> attributes;
    for (const Twin& twin : c.files) attributes[twin.path] = AttributesOf(directory / twin.path);

    Command command = support::Riveton({c.typed});
    command.workingDirectory = directory.Path();
    Ended ended = support::RunToEnd(command);
    if (c.line.empty()) {
      EXPECT_EQ(ended.exitStatus, 0);
      EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
    } else {
      EXPECT_EQ(ended.output, BannerAnd(c.line));
    }
    for (const Twin& twin : c.files) {
      std::string now = directory.Read(twin.path);
      if (twin.path == c.replaced) {
        EXPECT_TRUE(IsPersonalised(now, {"I am " + twin.path})) << twin.path << " not replaced";
      } else {
        EXPECT_TRUE(now == before[twin.path]) << twin.path << " changed";
      }
      EXPECT_EQ(AttributesOf(directory / twin.path), attributes[twin.path]) << twin.path;
    }
  }
}

// ---- One writer at a time ----

// What one pair of runs left: the reply when the first ended and at the end, and each
// run's status and output.
struct Pair {
  std::string whenFirstEnded;
  std::string atTheEnd;
  Ended first;
  int secondStatus = -1;
  std::string secondOutput;
};

class OneWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 20000; ++i) body.push_back("line " + std::to_string(i) + " of the reply");
    original = ReplyWithBody(body);
    path = replyDirectory / "REPLY.MSG";
  }

  // Runs `first` and, after the shell command `gap`, `second` on the reply, each in the
  // background; the second is terminated when the first ends if `terminate`.
  Pair RunPair(const std::vector<std::string>& first, const std::vector<std::string>& second,
               const std::string& gap, bool terminate) {
    replyDirectory.Write("REPLY.MSG", original);
    auto quoted = [](const std::vector<std::string>& words) {
      std::string line;
      for (const std::string& word : words) line += "'" + word + "' ";
      return line;
    };
    std::string script =
        quoted(first) + "> '" + (work / "first.out") + "' 2>&1 & first=$!; " +
        (gap.empty() ? "" : gap + "; ") + quoted(second) + "> '" + (work / "second.out") +
        "' 2>&1 & second=$!; wait $first; status=$?; cp '" + path + "' '" + (work / "first.copy") +
        "'; " + (terminate ? "kill -TERM $second 2>/dev/null; " : "") +
        "wait $second; echo $? > '" + (work / "second.status") + "'; exit $status";
    return Run(script);
  }

  Pair Run(const std::string& script) {
    Command command;
    command.arguments = {"sh", "-c", script};
    command.timeoutSeconds = 120;
    Pair pair;
    pair.first = support::RunToEnd(command);
    pair.whenFirstEnded = work.Read("first.copy");
    pair.atTheEnd = replyDirectory.Read("REPLY.MSG");
    std::string status = work.Read("second.status");
    pair.secondStatus = status.empty() ? -1 : std::stoi(status);
    pair.secondOutput = work.Read("second.out");
    pair.first.output = work.Read("first.out");
    return pair;
  }

  bool WholeOrPersonalised(const std::string& bytes) {
    return bytes == original || IsPersonalised(bytes, body);
  }

  // Whatever the timing: the reply is whole or wholly personalised, when the first run
  // ends and at the end; nothing is left beside it at the end; each run either personalised it,
  // lost with the 70 line (and its line on standard error), found it personalised already,
  // or was ended by the termination.
  void ExpectSafe(const Pair& pair, int& refused) {
    EXPECT_TRUE(WholeOrPersonalised(pair.whenFirstEnded)) << "when the first ended";
    EXPECT_TRUE(WholeOrPersonalised(pair.atTheEnd)) << "at the end";
    EXPECT_EQ(replyDirectory.Names(), std::vector<std::string>{"REPLY.MSG"});
    const std::string banner = screens::AsRedirectedOutput(screens::BannerRows());
    auto expectAnEnd = [&](int status, const std::string& output) {
      if (status == 70) {
        ++refused;
        EXPECT_EQ(output, BannerAnd(screens::FailureLine(70)) +
                              screens::ErrorLine(path, 70, screens::HELD_BY_ANOTHER_PROGRAM) +
                              "\n");
      } else if (status == 0) {
        EXPECT_TRUE(output == banner || output == BannerAnd(screens::ALREADY_PERSONALISED))
            << output;
      } else {
        EXPECT_EQ(status, 128 + SIGTERM) << output;
      }
    };
    expectAnEnd(pair.first.exitStatus, pair.first.output);
    expectAnEnd(pair.secondStatus, pair.secondOutput);
  }

  std::vector<std::string> body;
  std::string original;
  TempDir replyDirectory;
  TempDir work;
  std::string path;
};

TEST_F(OneWriter, PairsOfRunsOnOneReply) {
  const char* gaps[] = {"", "sleep 0.002", "sleep 0.005", "sleep 0.01", "sleep 0.02"};
  int refused = 0;
  for (int i = 0; i < 210; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    Pair pair = RunPair({support::RivetonPath(), path}, {support::RivetonPath(), path}, gaps[i % 5],
                        i % 3 == 0);
    ExpectSafe(pair, refused);
    if (HasFatalFailure() || HasFailure()) break;
  }
  std::printf("%d runs of 420 were refused with 70\n", refused);
  EXPECT_GT(refused, 0) << "no two runs met: the test proves nothing";
}

// Both runs slowed by strace: the first waits two seconds before it flushes its new
// file, holding the reply; the second starts in that time and is refused.
TEST_F(OneWriter, ASecondRunWhileTheFirstIsSlowedIsRefused) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  for (bool terminate : {false, true}) {
    SCOPED_TRACE(terminate ? "the second terminated when the first ends" : "both to their end");
    // A leak check cannot run under ptrace; these runs look for a race, not leaks.
    std::string firstTrace = work / "first.trace";
    std::filesystem::remove(firstTrace);
    std::vector<std::string> slowFirst = {"env",
                                          "ASAN_OPTIONS=detect_leaks=0",
                                          "strace",
                                          "-f",
                                          "-qq",
                                          "-o",
                                          firstTrace,
                                          "-e",
                                          "trace=openat,write,fsync",
                                          "-e",
                                          "inject=write:delay_enter=1000",
                                          "-e",
                                          "inject=fsync:delay_enter=2000000",
                                          support::RivetonPath(),
                                          path};
    std::vector<std::string> slowSecond = {"env",
                                           "ASAN_OPTIONS=detect_leaks=0",
                                           "strace",
                                           "-f",
                                           "-qq",
                                           "-o",
                                           "/dev/null",
                                           "-e",
                                           "trace=write",
                                           "-e",
                                           "inject=write:delay_enter=5000",
                                           support::RivetonPath(),
                                           path};
    // The second starts 0.3 s after the first holds the reply, which the making of its
    // new file shows, however loaded the machine.
    Pair pair = RunPair(
        slowFirst, slowSecond,
        "until grep -q O_TMPFILE '" + firstTrace + "' 2>/dev/null; do sleep 0.01; done; sleep 0.3",
        terminate);
    int refused = 0;
    ExpectSafe(pair, refused);
    EXPECT_EQ(pair.first.exitStatus, 0);
    EXPECT_TRUE(IsPersonalised(pair.whenFirstEnded, body));
    EXPECT_EQ(pair.secondStatus, 70);
  }
}

// ---- Protection kept ----

class Protection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "owners and groups of others need root to set up";
    path = directory / "REPLY.MSG";
    directory.Write("REPLY.MSG", ReplyWithBody({"private"}));
    if (!SetAttribute(path, "user.comment", "kept as it was"))
      GTEST_SKIP() << "this file system keeps no user extended attributes";
    SetAttribute(path, "user.DOSATTRIB", "0x20");
    nobody = getpwnam("nobody")->pw_uid;
    nogroup = getgrnam("nogroup")->gr_gid;
    daemon = getgrnam("daemon")->gr_gid;
  }
  bool GiveAcl(const std::string& entries) {
    return support::Succeeds({"setfacl", "-m", entries, path});
  }
  void Own(uid_t user, gid_t group, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), user, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  Ended Personalise(const std::vector<std::string>& wrapper = {}) {
    Ended ended = support::RunToEnd(support::Riveton({path}, wrapper));
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(IsPersonalised(directory.Read("REPLY.MSG"), {"private"}));
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
    return ended;
  }
  const std::vector<std::string> AS_NOBODY = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                              "--clear-groups"};
  TempDir directory;
  std::string path;
  uid_t nobody = 0;
  gid_t nogroup = 0;
  gid_t daemon = 0;
};

TEST_F(Protection, RootKeepsTheOwnerGroupModeAclAndEveryAttribute) {
  Own(nobody, daemon, 0640);
  if (!GiveAcl("u:bin:rw")) GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
  struct stat before = StatusOf(path);
  std::map<std::string, std::string> attributes = AttributesOf(path);
  ASSERT_EQ(attributes.count("system.posix_acl_access"), 1u);
  std::string acl = AclOf(path);
  Personalise();
  struct stat after = StatusOf(path);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
  EXPECT_EQ(after.st_uid, nobody);
  EXPECT_EQ(after.st_gid, daemon);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(AttributesOf(path), attributes);
  EXPECT_EQ(AclOf(path), acl);
}

// Attributes longer than what the host is asked for first, and more names than it is
// first asked to list, are read whole and kept: a DOS attribute with a binary record
// after its text (as Samba writes it) still reads as the plain file it says, and a long
// value of a reply with many attributes comes along byte for byte.
TEST_F(Protection, LongAttributesAndLongListsAreKeptWhole) {
  std::string record(400, '\0');
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(SetAttribute(path, "user.DOSATTRIB", std::string("0x20\0", 5) + record));
  std::string comment;
  for (int i = 0; comment.size() < 1500; ++i) comment += "line " + std::to_string(i) + " ";
  ASSERT_TRUE(SetAttribute(path, "user.comment", comment));
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(SetAttribute(path, ("user.name-" + std::to_string(i)).c_str(), "kept"));
  std::map<std::string, std::string> attributes = AttributesOf(path);
  ASSERT_EQ(attributes.size(), 32u);
  Personalise();
  EXPECT_EQ(AttributesOf(path), attributes);
}

TEST_F(Protection, AUserKeepsWhatTheyMaySetAndNarrowsAGroupTheyAreNotIn) {
  if (!support::Succeeds({"sh", "-c", "command -v setpriv"})) GTEST_SKIP() << "no setpriv";
  chmod(directory.Path().c_str(), 0777);
  struct Case {
    const char* name;
    gid_t group;
    const char* acl;  // or none
    gid_t groupAfter;
    mode_t modeAfter;
    std::string groupEntryAfter;  // the owning group's ACL entry, when there is an ACL
    mode_t mode = 0;  // when given, set after the ACL: its group bits are then the ACL's mask
  };
  const Case cases[] = {
      {"the user's own group is kept", nogroup, "u:bin:rw", nogroup, 0660, "group::r--"},
      {"another group: its bits no wider than the others'", daemon, nullptr, nogroup, 0600, ""},
      {"another group with an ACL: its entry no wider than the others'", daemon, "u:bin:rw",
       nogroup, 0660, "group::---"},
      {"another group with an ACL, readable by all: its entry as the others' stays", daemon,
       "u:bin:rw", nogroup, 0644, "group::r--", 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);  // a fresh file: no list or attribute of the last case
    directory.Write("REPLY.MSG", ReplyWithBody({"private"}));
    Own(nobody, c.group, 0640);
    SetAttribute(path, "user.comment", "kept as it was");
    if (c.acl != nullptr && !GiveAcl(c.acl)) GTEST_SKIP() << "no ACLs on this file system";
    if (c.mode != 0) {
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    std::map<std::string, std::string> attributes = AttributesOf(path);
    std::string acl = AclOf(path);
    Personalise(AS_NOBODY);
    struct stat after = StatusOf(path);
    EXPECT_EQ(after.st_uid, nobody);
    EXPECT_EQ(after.st_gid, c.groupAfter);
    EXPECT_EQ(after.st_mode & 07777, c.modeAfter);
    std::map<std::string, std::string> now = AttributesOf(path);
    EXPECT_EQ(now["user.comment"], attributes["user.comment"]);
    if (c.acl != nullptr) {
      std::string expected = acl;
      std::size_t entry = expected.find("group::");
      ASSERT_NE(entry, std::string::npos);
      expected.replace(entry, 10, c.groupEntryAfter);
      EXPECT_EQ(AclOf(path), expected);
    } else {
      EXPECT_EQ(now.count("system.posix_acl_access"), 0u);
    }
  }
}

// In a sticky directory (as /tmp is) only the reply's owner and the superuser may
// replace it: anyone else is refused at the removal check, before a new file is made.
TEST_F(Protection, AStickyDirectoryLetsOnlyAnOwnerReplaceTheReply) {
  if (!support::Succeeds({"sh", "-c", "command -v setpriv"})) GTEST_SKIP() << "no setpriv";
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  ASSERT_EQ(chmod(directory.Path().c_str(), 01777), 0);
  Own(0, 0, 0666);  // root's, and anyone may write it
  std::string original = directory.Read("REPLY.MSG");
  TempDir trace;
  std::vector<std::string> traced = {"strace",       "-f", "-qq",        "-e",
                                     "trace=openat", "-o", trace / "log"};
  traced.insert(traced.end(), AS_NOBODY.begin(), AS_NOBODY.end());
  Command command = support::Riveton({path}, traced);
  command.extraEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};  // no leak check under ptrace
  Ended ended = support::RunToEnd(command);
  EXPECT_EQ(ended.exitStatus, 75) << ended.output;
  EXPECT_NE(ended.output.find(screens::FailureLine(75)), std::string::npos) << ended.output;
  // Refused before any new file is made.
  EXPECT_EQ(trace.Read("log").find("O_CREAT"), std::string::npos) << trace.Read("log");
  EXPECT_EQ(directory.Read("REPLY.MSG"), original);
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});

  Own(nobody, nogroup, 0644);  // the user's own reply in the same directory
  Personalise(AS_NOBODY);
}

TEST(HardLinks, TheNameGetsTheNewReplyAndOtherLinksKeepTheOld) {
  TempDir directory;
  std::string original = ReplyWithBody({"linked"});
  directory.Write("REPLY.MSG", original);
  ASSERT_EQ(link((directory / "REPLY.MSG").c_str(), (directory / "COPY.MSG").c_str()), 0);
  Ended ended = support::RunToEnd(support::Riveton({directory / "REPLY.MSG"}));
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_TRUE(IsPersonalised(directory.Read("REPLY.MSG"), {"linked"}));
  EXPECT_TRUE(directory.Read("COPY.MSG") == original);
  EXPECT_EQ(StatusOf(directory / "COPY.MSG").st_nlink, 1u);
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"COPY.MSG", "REPLY.MSG"}));
}

}  // namespace
