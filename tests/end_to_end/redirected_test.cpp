// The program with standard input and output redirected, as a batch file or a mail
// reader runs it: bytes with CR LF, no control sequences, a byte a key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "tests/end_to_end/reply.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"

namespace {

using support::Command;
using support::Ended;
using support::Riveton;

// No reply named: the usage rows, and status 2 after the key.
TEST(Redirected, UsageRowsWithCrLfAndNoEscapeBytesWhenInputIsEmpty) {
  Ended ended = support::RunToEnd(Riveton({}));
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitStatus, 2);
  EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::UsageRows()));
  EXPECT_EQ(ended.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(ended.errors, "");
}

TEST(Redirected, OneByteOfInputIsTheKey) {
  Command run = Riveton({});
  run.inputFromBytes = true;
  run.input = "x";
  Ended ended = support::RunToEnd(run);
  EXPECT_EQ(ended.exitStatus, 2);
  EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::UsageRows()));
}

TEST(Redirected, TheKeyWaitTakesOneByteAndLeavesTheRest) {
  support::TempDir directory;
  directory.Write("keys", "xyz");
  int keys = open((directory / "keys").c_str(), O_RDONLY);
  ASSERT_GE(keys, 0);
  Command run = Riveton({});
  run.inputFd = keys;
  Ended ended = support::RunToEnd(run);
  EXPECT_EQ(ended.exitStatus, 2);
  EXPECT_EQ(lseek(keys, 0, SEEK_CUR), 1);  // the shared file position moved by one byte
  close(keys);
}

TEST(Redirected, BannerRowsWithAnArgumentThenTheFailureLine) {
  Ended ended = support::RunToEnd(Riveton({"c:\\slmr\\mr$work\\reply.msg"}));
  EXPECT_EQ(ended.exitStatus, 76);
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(screens::FailureLine(76));  // no \SLMR on this host
  EXPECT_EQ(ended.output, screens::AsRedirectedOutput(rows));
}

// Redirected output carries the path as the screen shows it: in the locale's encoding,
// with what is no printable text there as '?', never a control byte of the path raw.
TEST(Redirected, ThePathIsWrittenInTheLocalesEncoding) {
  support::TempDir directory;
  const std::string folder = "\xCE\x9E\xCE\xAD\xCE\xBD\xCE\xBF";  // Greek, in UTF-8
  std::filesystem::create_directory(directory.Path() / folder);
  const std::string name = folder + "/r\x9B\x7Fply.msg";
  directory.Write(name, "no\r\nheader\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
  struct Case {
    const char* locale;
    std::string shown;
    std::string logged;  // standard error's path, as given
  };
  const Case cases[] = {
      {"LC_ALL=C.UTF-8", folder + "/R??PLY.MSG", folder + "/r??ply.msg"},
      // A single-byte encoding: bytes A0h and above are letters, 80h to 9Fh controls.
      {"LC_ALL=C", "\xCE?\xCE\xAD\xCE\xBD\xCE\xBF/R??PLY.MSG",
       "\xCE?\xCE\xAD\xCE\xBD\xCE\xBF/r??ply.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Command run = Riveton({name});
    run.workingDirectory = directory.Path();
    run.extraEnvironment = {c.locale};
    Ended ended = support::RunToEnd(run);
    EXPECT_EQ(ended.exitStatus, 1);
    EXPECT_NE(ended.output.find(screens::NO_HEADER_START + c.shown + "!!\r\n"), std::string::npos)
        << ended.output;
    // The screen is not standard error's: a log of it names the reply too.
    EXPECT_EQ(ended.errors, screens::NoHeaderLine(c.logged) + "\n");
  }
}

TEST(Redirected, AClosedOutputPipeLosesTheTextAndTheRunGoesOn) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  Command run = Riveton({});
  run.outputFd = pipeEnds[1];
  run.inputFromBytes = true;
  run.input = "k";
  Ended ended = support::RunToEnd(run);
  close(pipeEnds[1]);
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.exitStatus, 2);
}

// In Linux's lines, LF alone (the screens keep CR LF), for a script that reads them.
TEST(Redirected, HelpAndVersionPrintTheirRowsAndTouchNoKeyAndNoFile) {
  support::TempDir directory;
  // Replies named as the switches are raised: help never opens them.
  const std::string reply = reply::FileOf(reply::Header{}, {"not to be touched"});
  for (const char* name : {"--HELP", "-H", "--VERSION", "-V"}) directory.Write(name, reply);
  directory.Write("keys", "xyz");
  const std::string help = screens::AsLinuxText(screens::HelpRows(screens::Host::Linux));
  const std::string version = screens::AsLinuxText(screens::VERSION_ROWS);
  const std::pair<const char*, std::string> asked[] = {
      {"--help", help}, {"-h", help}, {"/?", help}, {"--version", version}, {"-V", version}};
  for (const auto& [switches, rows] : asked) {
    SCOPED_TRACE(switches);
    int keys = open((directory / "keys").c_str(), O_RDONLY);
    ASSERT_GE(keys, 0);
    Command run = Riveton({switches});
    run.inputFd = keys;
    run.workingDirectory = directory.Path();
    Ended ended = support::RunToEnd(run);
    EXPECT_EQ(ended.exitStatus, 0);
    EXPECT_EQ(ended.output, rows);
    EXPECT_EQ(lseek(keys, 0, SEEK_CUR), 0) << "a key was taken";
    close(keys);
  }
  for (const char* name : {"--HELP", "-H", "--VERSION", "-V"})
    EXPECT_EQ(directory.Read(name), reply) << name;

  // Options apart from operands: help with a path beside it is help; blanks around the
  // switch in one argument make it a path, and so does "--" before it.
  Command run = Riveton({"--help", "me"});
  run.workingDirectory = directory.Path();
  EXPECT_EQ(support::RunToEnd(run).output, help);
  run = Riveton({"  --help  "});
  run.workingDirectory = directory.Path();
  Ended ended = support::RunToEnd(run);
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(screens::FailureLine(53));
  EXPECT_EQ(ended.output, screens::AsRedirectedOutput(rows));
  EXPECT_EQ(ended.exitStatus, 53);
  EXPECT_EQ(directory.Read("--HELP"), reply);
  run = Riveton({"--", "--help"});
  run.workingDirectory = directory.Path();
  ended = support::RunToEnd(run);
  EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_TRUE(stamp::BeginsWithLine(directory.Read("--HELP")));
}

}  // namespace
