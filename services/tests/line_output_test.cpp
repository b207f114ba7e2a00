// Writing text files, and replacing a file safely, on real files.
#include "services/line_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "services/failure.h"
#include "services/line_input.h"
#include "services/program_end.h"
#include "tests/support/fake_platform.h"
#include "tests/support/service_run.h"
#include "tests/support/temp_dir.h"

namespace {

using services::operator""_t;
using support::AsText;

// Tests writing by running the services on real files and then comparing the bytes and names left
// in the directory. OpenForOutput writes to the named file itself through a buffer, while
// OpenForReplacement keeps the new content apart until CloseFile gives it the name. A run that
// ends with a file open still writes out ordinary output but drops a replacement. The fixture
// resets the shared fake host before each test, and the tests that change the process's file size
// limit or umask put the old value back.
class LineOutput : public ::testing::Test {
 protected:
  void SetUp() override { fake::ResetHost(); }
  std::string Path(const std::string& name) { return directory / name; }
  support::TempDir directory;
};

// The file read, as the program reads the reply, then opened to be replaced.
void ReadThenReplace(const std::string& path, services::FileNumber number) {
  // Opening and closing is enough to count as having read the file; no line need be taken. Without
  // this step OpenForReplacement fails with 75. The read uses the next number, which leaves the
  // caller's number free.
  services::OpenForInput(AsText(path), number + 1);
  services::CloseFile(number + 1);
  services::OpenForReplacement(AsText(path), number);
}

TEST_F(LineOutput, PiecesLineEndsAndBytesAsTheyAre) {
  std::string path = Path("out.txt");
  std::string thousand(1000, 'k');
  // WriteText adds no line end, so "abc" and "def" share a line. An empty WriteLine still gives CR
  // LF, and an empty WriteText gives nothing. The byte \x1a is written like the others, although
  // it ends the file for the line reader.
  support::ServiceRun run = support::RunServices([&] {
    services::OpenForOutput(AsText(path), 1);
    services::WriteText(1, "abc"_t);
    services::WriteLine(1, "def"_t);
    services::WriteLine(1, ""_t);
    services::WriteText(1, ""_t);
    services::WriteLine(1, AsText(thousand));
    services::WriteLine(1, "\x1a\xc9\xcd\xbb"_t);
    services::CloseFile(1);
  });
  EXPECT_EQ(run.failure, 0);
  // A new file takes the name as the services hold it: raised to capitals.
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(directory.Read("OUT.TXT"), "abcdef\r\n\r\n" + thousand + "\r\n\x1a\xc9\xcd\xbb\r\n");
}

TEST_F(LineOutput, AnExistingFileIsCutOnlyWhenTheFirstBlockIsHandedOver) {
  // Longer than the new line, so that a file written over but not cut would show a tail of the old
  // text.
  directory.Write("old.txt", "the old content, longer than what replaces it");
  std::string path = Path("old.txt");
  std::string whileBuffered;
  support::RunServices([&] {
    services::OpenForOutput(AsText(path), 1);
    services::WriteLine(1, "new"_t);
    // Read from the disk between the write and the close, while "new" is still in the buffer.
    whileBuffered = directory.Read("old.txt");
    services::CloseFile(1);
  });
  EXPECT_EQ(whileBuffered, "the old content, longer than what replaces it");
  EXPECT_EQ(directory.Read("old.txt"), "new\r\n");

  // Nothing is written here, so the cut has to come from the close itself.
  support::RunServices([&] {
    services::OpenForOutput(AsText(path), 1);
    services::CloseFile(1);
  });
  EXPECT_EQ(directory.Read("old.txt"), "") << "opened and closed without writing: empty";
}

TEST_F(LineOutput, TheEndOfTheRunClosesAnOpenFileWithItsBuffer) {
  std::string path = Path("left-open.txt");
  support::RunServices([&] {
    services::OpenForOutput(AsText(path), 4);
    // There is no CloseFile after this line: the end of the run has to bring the buffered text to
    // the disk.
    services::WriteLine(1 + 3, "kept"_t);
  });
  EXPECT_EQ(directory.Read("LEFT-OPEN.TXT"), "kept\r\n");
}

TEST_F(LineOutput, WritingChecksTheNumberAndTheMode) {
  directory.Write("in.txt", "x\r\n");
  std::string in = Path("in.txt");
  std::string out = Path("out.txt");
  std::string outInCapitals = Path("OUT.TXT");
  std::string other = Path("other.txt");
  std::string pattern = Path("*.txt");
  std::string missingDirectory = Path("no/x.txt");
  std::string itself = directory.Path().string();
  struct Case {
    const char* name;
    std::function<void()> body;
    services::ErrorNumber failure;
  };
  // 55 has two causes, and the cases keep them apart: a file that is already open is tried under a
  // second number, and a number in use is tried with a second file. The paths out.txt and OUT.TXT
  // count as one file.
  const Case cases[] = {
      {"a number that is not open", [&] { services::WriteLine(1, "x"_t); }, 52},
      {"number 0", [&] { services::WriteText(0, "x"_t); }, 52},
      {"a file open for reading",
       [&] {
         services::OpenForInput(AsText(in), 1);
         services::WriteText(1, "x"_t);
       },
       54},
      {"a file open for reading under another number",
       [&] {
         services::OpenForInput(AsText(in), 1);
         services::OpenForOutput(AsText(in), 2);
       },
       55},
      {"the same file twice for writing",
       [&] {
         services::OpenForOutput(AsText(out), 1);
         services::OpenForOutput(AsText(outInCapitals), 2);
       },
       55},
      {"a number in use",
       [&] {
         services::OpenForOutput(AsText(out), 1);
         services::OpenForOutput(AsText(other), 1);
       },
       55},
      {"a wildcard", [&] { services::OpenForOutput(AsText(pattern), 1); }, 64},
      {"a missing directory", [&] { services::OpenForOutput(AsText(missingDirectory), 1); }, 76},
      {"a directory", [&] { services::OpenForOutput(AsText(itself), 1); }, 75},
      {"an empty name", [&] { services::OpenForOutput(""_t, 1); }, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so the loop resets the host itself before each case.
    fake::ResetHost();
    EXPECT_EQ(support::RunServices(c.body).failure, c.failure);
  }
}

// The trap is a plain function without parameters, so what it sees reaches the test through this
// object at namespace scope.
struct AfterFullDisk {
  services::ErrorNumber number = 0;
  bool released = false;
} afterFullDisk;

void TrapThatClosesAgain() {
  afterFullDisk.number = services::CurrentErrorNumber();
  // Looked up before the trap's own CloseFile; after it, a null entry would no longer prove that
  // the failure had released the file.
  afterFullDisk.released = services::FindFileEntry(1) == nullptr;
  services::CloseFile(1);  // does nothing: the number is free
  // Ends the run from within the trap, and control comes back to the test behind RunServices.
  services::EndProgram();
}

TEST_F(LineOutput, AFullDiskReleasesTheFileAtOnceAndKeepsWhatWasTaken) {
  // Writing past the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write reports an error instead, and this stands in for a full disk.
  signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  // Lowers the soft limit and leaves the hard one alone, so the process may raise it back
  // afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string path = Path("full.txt");
  support::RunServices([&] {
    services::SetErrorTrap(TrapThatClosesAgain);
    services::OpenForOutput(AsText(path), 1);
    // Two blocks' worth, a byte at a time, fills a block while the loop is still running, so a
    // block is handed over during a write rather than first at the end of the run.
    for (int i = 0; i < 2 * services::WRITE_BLOCK_SIZE; ++i) services::WriteText(1, "x"_t);
  });
  // Put back before the checks, so that a failed one cannot leave the small limit in force for
  // later tests.
  setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_EQ(afterFullDisk.number, 61);
  EXPECT_TRUE(afterFullDisk.released);
  // Exactly the 1000 bytes the limit allowed: the part taken before the failure stays in the file.
  EXPECT_EQ(directory.Read("FULL.TXT"), std::string(1000, 'x'));
}

TEST_F(LineOutput, AReadOnlyFileIsNotOpenedForWriting) {
  directory.Write("ro.txt", "keep");
  chmod(Path("ro.txt").c_str(), 0444);
  std::string path = Path("ro.txt");
  EXPECT_EQ(support::RunServices([&] { services::OpenForOutput(AsText(path), 1); }).failure, 75);
  // The refusal has to come before the file is cut, or the old content would be gone.
  EXPECT_EQ(directory.Read("ro.txt"), "keep");
}

TEST_F(LineOutput, AReplacementTakesTheNameOnlyAtACloseWithoutFailure) {
  directory.Write("reply.msg", "original");
  std::string path = Path("reply.msg");
  std::vector<std::string> whileWriting;
  std::string contentWhileWriting;
  support::ServiceRun run = support::RunServices([&] {
    ReadThenReplace(path, 1);
    services::WriteLine(1, "personalised"_t);
    // Names and content are taken after the write and before the close, the span in which the old
    // file must still stand untouched.
    whileWriting = directory.Names();
    contentWhileWriting = directory.Read("reply.msg");
    services::CloseFile(1);
  });
  EXPECT_EQ(run.failure, 0);
  // The new file has no name while it is written, on a file system that allows it.
  EXPECT_EQ(whileWriting, std::vector<std::string>{"reply.msg"});
  EXPECT_EQ(contentWhileWriting, "original");
  EXPECT_EQ(directory.Read("reply.msg"), "personalised\r\n");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"reply.msg"});
}

TEST_F(LineOutput, AReplacementNotClosedReplacesNothing) {
  directory.Write("reply.msg", "original");
  std::string path = Path("reply.msg");
  support::RunServices([&] {
    ReadThenReplace(path, 1);
    // Unlike an ordinary output file, which the end of the run completes, this one is given up: no
    // CloseFile, no new content and no extra name.
    services::WriteLine(1, "never placed"_t);
  });  // the run ends with the file still open, as after a failure
  EXPECT_EQ(directory.Read("reply.msg"), "original");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"reply.msg"});
}

TEST_F(LineOutput, AReplacementKeepsTheLinkAndThePermissions) {
  std::filesystem::create_directory(directory.Path() / "store");
  directory.Write("store/real.msg", "original");
  chmod(Path("store/real.msg").c_str(), 0640);
  // The target is relative to the directory of the link, so it leads to store/real.msg beside it.
  std::filesystem::create_symlink("store/real.msg", directory.Path() / "reply.msg");
  std::string path = Path("reply.msg");
  // Under this umask a newly created file asked for with 0640 would get 0640 & ~077 = 0600.
  // Finding 0640 at the end therefore shows that the old file's permissions were carried over and
  // not left to the umask.
  mode_t previous = umask(077);
  support::ServiceRun run = support::RunServices([&] {
    ReadThenReplace(path, 1);
    services::WriteLine(1, "new"_t);
    services::CloseFile(1);
  });
  umask(previous);
  EXPECT_EQ(run.failure, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / "reply.msg"));
  EXPECT_EQ(directory.Read("store/real.msg"), "new\r\n");
  struct stat status {};
  ASSERT_EQ(stat(Path("store/real.msg").c_str(), &status), 0);
  // The mask removes the file type from st_mode and keeps the permission, set-ID and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"reply.msg", "store"}));
}

// Only the file the run read is replaced: nothing is made where no file is, and a file
// the run did not read stays as it is.
TEST_F(LineOutput, OnlyAFileTheRunReadIsReplaced) {
  directory.Write("unread.msg", "original");
  struct Case {
    const char* name;
    std::string path;
    int failure;
  };
  const Case cases[] = {
      {"a missing file", Path("missing.msg"), 53},
      {"a missing directory", Path("nowhere/reply.msg"), 76},
      {"a file not read", Path("unread.msg"), 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls OpenForReplacement without the read that ReadThenReplace does first, because the
    // missing read is the point of the last case.
    support::ServiceRun run =
        support::RunServices([&] { services::OpenForReplacement(AsText(c.path), 1); });
    EXPECT_EQ(run.failure, c.failure);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"unread.msg"});
    EXPECT_EQ(directory.Read("unread.msg"), "original");
  }
}

// A link at the provisional name is no run's leftover: it is neither followed nor
// removed, and the run takes the next name.
TEST_F(LineOutput, ALinkAtTheProvisionalNameIsNeverFollowedNorRemoved) {
  directory.Write("reply.msg", "original");
  directory.Write("victim.txt", "not to be touched");
  // Planted before the run, with victim.txt as its target: following the link would put the new
  // line into that file, which the check of its content would show.
  std::filesystem::create_symlink("victim.txt", directory.Path() / ".reply.msg.riveton-new");
  std::string path = Path("reply.msg");
  support::ServiceRun run = support::RunServices([&] {
    ReadThenReplace(path, 1);
    services::WriteLine(1, "new"_t);
    services::CloseFile(1);
  });
  EXPECT_EQ(run.failure, 0);
  EXPECT_EQ(directory.Read("reply.msg"), "new\r\n");
  EXPECT_EQ(directory.Read("victim.txt"), "not to be touched");
  EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / ".reply.msg.riveton-new"));
  // The planted link is still there and no second provisional name is left, so the name the run
  // took instead is gone after the close.
  EXPECT_EQ(directory.Names(),
            (std::vector<std::string>{".reply.msg.riveton-new", "reply.msg", "victim.txt"}));
}

}  // namespace
