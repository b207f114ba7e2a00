// Every failure of the job that this machine can produce, produced for real: the
// banner, then the failure's own line as the tenth row, no key wait, the failure's
// number as the exit status, and the reply byte for byte as it was with nothing left
// beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/support/fault_injection.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"

namespace {

using screens::FailureLine;

using support::Command;
using support::Ended;

// The banner and the failure line, as redirected output carries them.
std::string BannerAnd(const std::string& line) {
  return screens::AsRedirectedOutput(screens::BannerRows()) + line + "\r\n";
}

class JobFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    original = reply::FileOf(reply::Header{}, {"a reply", "of two lines"});
    directory.Write("REPLY.MSG", original);
    path = directory / "REPLY.MSG";
  }
  // With the path as given, standard error (a pipe here) names the failure and the path,
  // in the number's words or in `words`, the cause's.
  void ExpectFailureLine(const Ended& ended, const std::string& line,
                         const std::string& pathGiven = "", const std::string& words = "") {
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitStatus, screens::StatusShownBy(line));
    EXPECT_EQ(ended.output, BannerAnd(line));
    if (pathGiven.empty()) return;
    std::string shown = pathGiven;  // what is no printable text shows as '?'
    for (char& byte : shown) {
      if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
    }
    EXPECT_EQ(ended.errors, screens::ErrorLine(shown, ended.exitStatus, words) + "\n");
  }
  void ExpectReplyAsItWas(const std::string& name = "REPLY.MSG") {
    EXPECT_TRUE(directory.Read(name) == original) << name << " changed";
    EXPECT_EQ(directory.Names(), std::vector<std::string>{name});
  }
  support::TempDir directory;
  std::string original;
  std::string path;
};
// The cases whose faults are injected into the program's own system calls (strace) or
// address space (prlimit), which under valgrind are valgrind's.
using JobFailuresInjected = JobFailures;

TEST_F(JobFailures, TheFileCannotBeReadAsNamed) {
  struct Case {
    const char* name;
    std::string path;
    std::string line;
  };
  const Case cases[] = {
      {"a missing file", directory / "NONE.MSG", FailureLine(53)},
      {"a missing directory", directory / "NONE/REPLY.MSG", FailureLine(76)},
      {"a directory", directory.Path().string(), FailureLine(75)},
      {"a wildcard", directory / "*.MSG", FailureLine(64)},
      {"a byte below 20h", directory / "REPLY\x01", FailureLine(64)},
      {"a name that ends in a separator", directory / "REPLY.MSG/", FailureLine(75)},
      {"a name and . after it", directory / "REPLY.MSG/.", FailureLine(75)},
      {"the root", "/", FailureLine(75)},
      {"a drive without a current directory", "D:REPLY.MSG", FailureLine(68)},
      {"a drive this host lacks", "D:\\REPLY.MSG", FailureLine(53)},
      {"the screen as a file", "SCRN:", FailureLine(54)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailureLine(support::RunToEnd(support::Riveton({c.path})), c.line, c.path);
    ExpectReplyAsItWas();
  }
}

TEST_F(JobFailures, AShortFileGives62AndNoMissingHeaderScreen) {
  for (const std::string& bytes :
       {std::string(""), std::string("\x1a"), std::string("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n")}) {
    original = bytes;
    directory.Write("REPLY.MSG", bytes);
    ExpectFailureLine(support::RunToEnd(support::Riveton({path})), FailureLine(62), path,
                      screens::TOO_FEW_LINES);
    ExpectReplyAsItWas();
  }
}

// The likeliest mistake on a host: a reply saved with LF line ends. Standard error says
// why and how to convert it; the reply stays as it was.
TEST_F(JobFailures, AReplyWithLfLineEndsGetsAHintOnStandardError) {
  std::string bytes;
  for (const std::string& line : reply::Header{}.Lines()) bytes += line + "\n";
  original = bytes + "a reply\n";
  directory.Write("REPLY.MSG", original);
  Ended ended = support::RunToEnd(support::Riveton({path}));
  EXPECT_EQ(ended.exitStatus, 62);
  EXPECT_EQ(ended.output, BannerAnd(FailureLine(62)));
  EXPECT_EQ(ended.errors,
            screens::ErrorLine(path, 62, screens::TOO_FEW_LINES_IN_LINE_FEEDS) + "\n");
  ExpectReplyAsItWas();
}

TEST_F(JobFailures, AReplyTheRemovalWouldNotTouchStaysAsItWas) {
  chmod(path.c_str(), 0444);
  ExpectFailureLine(support::RunToEnd(support::Riveton({path})), FailureLine(75), path);
  ExpectReplyAsItWas();
  chmod(path.c_str(), 0644);

  // The screen's line is DOS's, which finds no file to remove; standard error says why.
  const std::string hidden = directory / ".REPLY.MSG";
  std::filesystem::rename(path, hidden);
  ExpectFailureLine(support::RunToEnd(support::Riveton({hidden})), FailureLine(53), hidden,
                    screens::HIDDEN_FILE);
  ExpectReplyAsItWas(".REPLY.MSG");
  std::filesystem::rename(hidden, path);

  struct Marked {
    const char* value;
    std::string line;
    std::string words;
  };
  for (const Marked& marked : {Marked{"0x22", FailureLine(53), screens::HIDDEN_FILE},
                               Marked{"0x24", FailureLine(53), screens::SYSTEM_FILE},
                               Marked{"0x21", FailureLine(75), ""}}) {
    SCOPED_TRACE(marked.value);
    if (setxattr(path.c_str(), "user.DOSATTRIB", marked.value, std::strlen(marked.value), 0) != 0) {
      GTEST_SKIP() << "this file system keeps no user extended attributes";
    }
    ExpectFailureLine(support::RunToEnd(support::Riveton({path})), marked.line, path, marked.words);
    ExpectReplyAsItWas();
  }
}

TEST_F(JobFailures, TheDiskFillsWhileTheReplyIsWritten) {
  // The new file is longer than the limit: the last of it finds the disk full.
  original = reply::FileOf(reply::Header{}, std::vector<std::string>(100, std::string(70, 'r')));
  directory.Write("REPLY.MSG", original);
  ExpectFailureLine(support::RunToEnd(support::Riveton(
                        {path}, {"prlimit", "--fsize=" + std::to_string(original.size()), "--"})),
                    FailureLine(61));
  ExpectReplyAsItWas();
}

TEST_F(JobFailures, AFullTmpfsAndAWriteProtectedDirectory) {
  if (!support::Succeeds({"unshare", "-rm", "true"}))
    GTEST_SKIP() << "no private mount namespaces on this machine";
  std::string d = directory.Path().string();
  // Longer than a page, so that the reply fills an 8 KiB tmpfs and leaves no room.
  std::string big =
      reply::FileOf(reply::Header{}, std::vector<std::string>(70, std::string(70, 'r')));
  ASSERT_GT(big.size(), 4096u);
  support::TempDir outside;
  outside.Write("REPLY.MSG", big);
  std::string copy = outside / "REPLY.MSG";
  struct Case {
    const char* name;
    std::string setup;  // puts the reply in place and makes the fault
    std::string line;
    std::string words;  // standard error's
  };
  const Case cases[] = {
      {"a full tmpfs",
       "mount -t tmpfs -o size=8k tmpfs '" + d + "' && cp '" + copy + "' '" + path + "'",
       FailureLine(61), support::ErrorTextOf(61)},
      {"a read-only mount",
       "cp '" + copy + "' '" + path + "' && mount --bind '" + d + "' '" + d +
           "' && mount -o remount,bind,ro '" + d + "'",
       FailureLine(70), screens::WRITE_PROTECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = c.setup + " && { \"$0\" \"$1\"; status=$?; echo; echo after; ls -A '" + d +
                         "'; cmp -s '" + path + "' '" + copy + "' && echo same; exit $status; }";
    Command command;
    command.arguments = {"unshare", "-rm", "sh", "-c", script, support::RivetonPath(), path};
    Ended ended = support::RunToEnd(command);
    EXPECT_EQ(ended.exitStatus, screens::StatusShownBy(c.line));
    EXPECT_EQ(ended.output, BannerAnd(c.line) + "\nafter\nREPLY.MSG\nsame\n") << ended.errors;
    EXPECT_EQ(ended.errors,
              screens::ErrorLine(path, screens::StatusShownBy(c.line), c.words) + "\n");
  }
}

// The new reply's descriptor is closed only after the rename, which keeps its lock on
// the provisional name until then: a close refused after that changes nothing.
TEST_F(JobFailures, ACloseRefusedAfterTheRenameLeavesTheNewReply) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  int when = support::CallNumberOn("close", path, support::Riveton({path}));
  ASSERT_GT(when, 0) << "no close on the reply";
  directory.Write("REPLY.MSG", original);  // the counting run personalised it
  Ended ended =
      support::RunToEnd(support::WithInjectedFault(support::Riveton({path}), "close", "EIO", when));
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
  EXPECT_TRUE(stamp::BeginsWithLine(directory.Read("REPLY.MSG")));
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
}

TEST_F(JobFailuresInjected, AReplyTooLargeForTheTextStoreGives14) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves the address sanitizer no room";
#else
  // Under a 100 MiB address space the store gets 64 MiB; the reply needs more.
  std::string line(98, 'L');
  std::string body;
  for (int i = 0; i < 800000; ++i) body += line + "\r\n";
  original = reply::FileOf(reply::Header{}, {}) + body;
  directory.Write("REPLY.MSG", original);
  ExpectFailureLine(support::RunToEnd(support::Riveton(
                        {path}, {"prlimit", "--as=" + std::to_string(100 << 20), "--"})),
                    FailureLine(14));
  ExpectReplyAsItWas();
#endif
}

TEST_F(JobFailuresInjected, DeviceFaultsAtEveryStep) {
  if (!support::StraceAvailable())
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  // The calls as strace shows them with their descriptors' paths: the reply is opened
  // in its directory, and the new reply is made there without a name (O_TMPFILE), to
  // be written through a descriptor the host shows as the directory's "#inode".
  const std::string openReply = "\"REPLY.MSG\", O_RDONLY";
  const std::string onReply = "<" + path + ">";
  const std::string onNewReply = "<" + directory / "#";
  const std::string creation = "O_TMPFILE";
  struct Case {
    const char* name;
    std::string syscall;
    std::string error;
    std::string text;  // in the traced line of the call
    std::string line;
  };
  const Case cases[] = {
      {"drive not ready at open", "openat", "ENOMEDIUM", openReply, FailureLine(71)},
      {"unknown media at open", "openat", "EMEDIUMTYPE", openReply, FailureLine(72)},
      {"device fault at open", "openat", "EIO", openReply, FailureLine(57)},
      {"a name the host cannot take", "openat", "ENAMETOOLONG", openReply, FailureLine(64)},
      // The program holds one file at a time, and the loader needs a descriptor of its
      // own: a lower open-file limit stops the program before it starts.
      {"no free handle at open", "openat", "EMFILE", openReply, FailureLine(53)},
      {"no free handle at creation", "openat", "EMFILE", creation, FailureLine(67)},
      {"device fault at read", "read", "EIO", onReply, FailureLine(57)},
      {"device fault at creation", "openat", "EIO", creation, FailureLine(57)},
      {"directory full at creation", "openat", "ENOSPC", creation, FailureLine(67)},
      {"access denied at creation", "openat", "EACCES", creation, FailureLine(75)},
      {"device fault at write", "write", "EIO", onNewReply, FailureLine(57)},
      {"full disk at write", "write", "ENOSPC", onNewReply, FailureLine(61)},
      {"device fault at flush", "fsync", "EIO", onNewReply, FailureLine(57)},
      {"full disk at naming", "linkat", "ENOSPC", ".REPLY.MSG.riveton-new", FailureLine(61)},
      {"refused rename", "renameat", "EPERM", ".REPLY.MSG.riveton-new", FailureLine(75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int when = support::CallNumberWith(c.syscall, c.text, support::Riveton({path}));
    ASSERT_GT(when, 0) << "no " << c.syscall << " with " << c.text;
    directory.Write("REPLY.MSG", original);  // the counting run personalised it
    Ended ended = support::RunToEnd(
        support::WithInjectedFault(support::Riveton({path}), c.syscall, c.error, when));
    ExpectFailureLine(ended, c.line);
    ExpectReplyAsItWas();
  }
}

}  // namespace
