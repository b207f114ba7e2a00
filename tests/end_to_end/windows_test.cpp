// RIVETON.EXE under Wine: the same replies, failure lines and exit statuses as the
// Linux program on the same inputs, real failures of the host (attributes, a full
// disk, share modes and locks of other programs and of a second run), interrupted and
// killed runs, and its screens and key waits on Wine's console in tmux.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/end_to_end/stamp.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/users.h"
#include "tests/support/wine.h"

namespace {

using screens::FailureLine;
using support::BackgroundRun;
using support::Command;
using support::Ended;
using support::TempDir;
using support::WindowsPath;

// How the run of a console program ends when Ctrl-C ends it, as Linux sees it.
constexpr int CONTROL_C_EXIT_STATUS = 0xC000013A & 0xFF;

std::string BannerAnd(const std::string& line) {
  return screens::AsRedirectedOutput(screens::BannerRows()) + line + "\r\n";
}

std::string AfterStamp(const std::string& bytes) {
  std::size_t end = bytes.find("\r\n");
  return end == std::string::npos ? "" : bytes.substr(end + 2);
}

std::string SampleReply() {
  std::ifstream in(std::string(RIVETON_SOURCE_DIR) + "/examples/REPLY.MSG", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* REPLY_WITHOUT_HEADER =
    "Re: the meet\r\nno board line here\r\n3\r\n4\r\n5\r\n6\r\n7\r\nbody\r\n";

Command Riveton(const std::vector<std::string>& arguments) {
  return support::WineCommand("RIVETON.EXE", arguments);
}

using stamp::ReadClock;
using stamp::Reading;

void ExpectStampOfTheRun(const std::string& reply, const Reading& before, const Reading& after) {
  stamp::ExpectStampBetween(reply.substr(0, reply.find("\r\n")), before, after);
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!support::WineReady(&reason)) GTEST_SKIP() << reason;
    // The stamp is read against the clock in the zone the Wine runs are given.
    setenv("TZ", "UTC", 1);
    tzset();
    original = reply::FileOf(reply::Header{}, {"a reply", "of two lines"});
    directory.Write("REPLY.MSG", original);
    path = directory / "REPLY.MSG";
  }
  void ExpectReplyAsItWas(const std::vector<std::string>& names = {"REPLY.MSG"}) {
    EXPECT_TRUE(directory.Read(names[0]) == original) << names[0] << " changed";
    EXPECT_EQ(directory.Names(), names);
  }
  // The Linux program's personalised reply of the same input, after its stamp line.
  static std::string LinuxPersonalised(const std::string& input) {
    TempDir elsewhere;
    elsewhere.Write("REPLY.MSG", input);
    support::RunToEnd(support::Riveton({elsewhere / "REPLY.MSG"}));
    return AfterStamp(elsewhere.Read("REPLY.MSG"));
  }
  TempDir directory;
  std::string original;
  std::string path;
};

// ---- The job ----

TEST_F(Windows, TheSameRepliesAsTheLinuxProgramOnTheSameInput) {
  reply::Header header;
  header.from = "  JOE BLOGGS";
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"the sample", SampleReply()},
      {"no body lines", reply::FileOf(header, {})},
      {"500 body lines of 79 characters", reply::FileOf(header, reply::NumberedBody(500, 79))},
      {"600 body lines", reply::FileOf(header, reply::NumberedBody(600, 60))},
      {"box characters, tabs, long lines and bytes from 80h on",
       reply::FileOf(header, {"\xC9\xCD\xBB\t\xB2", std::string(1000, 'w'), "", "\x82t\xe9 \xff",
                              "one\x1a"})},
  };
  ASSERT_FALSE(cases[0].input.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    directory.Write("REPLY.MSG", c.input);
    Reading before = ReadClock();
    Ended ended = support::RunToEnd(Riveton({WindowsPath(path)}));
    Reading after = ReadClock();
    EXPECT_EQ(ended.exitStatus, 0);
    EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
    std::string written = directory.Read("REPLY.MSG");
    ExpectStampOfTheRun(written, before, after);
    EXPECT_TRUE(AfterStamp(written) == LinuxPersonalised(c.input)) << "the reply differs";
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

TEST_F(Windows, TheSameFailureLinesAndStatusesAsTheLinuxProgram) {
  std::filesystem::create_directory(directory.Path() / "SUB");
  struct Case {
    const char* name;
    std::string windowsPath;
    std::string linuxPath;
    std::string line;
    void (*prepare)(const TempDir&) = nullptr;
    std::string file = "REPLY.MSG";  // the file the case leaves as it was
  };
  auto readOnly = [](const TempDir& d) { chmod((d / "REPLY.MSG").c_str(), 0444); };
  auto hidden = [](const TempDir& d) {
    setxattr((d / "REPLY.MSG").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
  };
  auto system = [](const TempDir& d) {
    setxattr((d / "REPLY.MSG").c_str(), "user.DOSATTRIB", "0x4", 3, 0);
  };
  auto dotName = [](const TempDir& d) {
    std::filesystem::rename(d / "REPLY.MSG", d / ".REPLY.MSG");
  };
  auto shortFile = [](const TempDir& d) { d.Write("REPLY.MSG", "1\r\n2\r\n3\r\n"); };
  std::string d = directory.Path().string();
  std::string w = WindowsPath(d);
  const std::string longName(300, 'N');
  const Case cases[] = {
      {"a missing file", w + "\\NONE.MSG", d + "/NONE.MSG", FailureLine(53)},
      {"a missing directory", w + "\\NONE\\REPLY.MSG", d + "/NONE/REPLY.MSG", FailureLine(76)},
      {"a directory", w + "\\SUB", d + "/SUB", FailureLine(75)},
      {"a read-only file", w + "\\REPLY.MSG", d + "/REPLY.MSG", FailureLine(75), readOnly},
      {"a hidden file", w + "\\REPLY.MSG", d + "/REPLY.MSG", FailureLine(53), hidden},
      {"a system file", w + "\\REPLY.MSG", d + "/REPLY.MSG", FailureLine(53), system},
      {"a name that begins with a dot", w + "\\.REPLY.MSG", d + "/.REPLY.MSG", FailureLine(53),
       dotName, ".REPLY.MSG"},
      {"a file too short for a header", w + "\\REPLY.MSG", d + "/REPLY.MSG", FailureLine(62),
       shortFile},
      {"a wildcard", w + "\\*.MSG", d + "/*.MSG", FailureLine(64)},
      {"a byte below 20h", w + "\\REPLY\x01", d + "/REPLY\x01", FailureLine(64)},
      {"a byte below 20h beside letters code page 437 lacks", w + "\\S\u00f8ren\x01.\u20ac",
       d + "/S\u00f8ren\x01.\u20ac", FailureLine(64)},
      {"a name that ends in a separator", w + "\\REPLY.MSG\\", d + "/REPLY.MSG/", FailureLine(75)},
      {"a wildcard beside them", w + "\\\u041f*.msg", d + "/\u041f*.msg", FailureLine(64)},
      {"a name longer than the host allows", w + "\\" + longName, d + "/" + longName,
       FailureLine(64)},
      {"a name one unit longer than the host allows", w + "\\" + std::string(256, 'N'),
       d + "/" + std::string(256, 'N'), FailureLine(64)},
      {"a drive without a current directory", "D:REPLY.MSG", "D:REPLY.MSG", FailureLine(68)},
      {"a drive the host lacks", "D:\\REPLY.MSG", "D:\\REPLY.MSG", FailureLine(53)},
      {"the screen as a file", "SCRN:", "SCRN:", FailureLine(54)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* program : {"RIVETON.EXE", "riveton"}) {
      SCOPED_TRACE(program);
      bool windows = std::strcmp(program, "RIVETON.EXE") == 0;
      std::filesystem::remove_all(directory.Path());
      std::filesystem::create_directory(directory.Path());
      std::filesystem::create_directory(directory.Path() / "SUB");
      directory.Write("REPLY.MSG", original);
      if (c.prepare != nullptr) c.prepare(directory);
      std::string before = directory.Read(c.file);
      Ended ended =
          support::RunToEnd(windows ? Riveton({c.windowsPath}) : support::Riveton({c.linuxPath}));
      EXPECT_EQ(ended.exitStatus, screens::StatusShownBy(c.line)) << ended.errors;
      EXPECT_EQ(ended.output, BannerAnd(c.line));
      EXPECT_TRUE(directory.Read(c.file) == before) << c.file << " changed";
      EXPECT_EQ(directory.Names(), (std::vector<std::string>{c.file, "SUB"}));
    }
  }
}

TEST_F(Windows, UsageHelpVersionAndTheMissingHeaderScreen) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
  };
  const Case usages[] = {
      {"no argument, a key", {}, "x"},
      {"no argument, no key", {}, ""},
      {"blanks only", {"   "}, "x"},
  };
  for (const Case& c : usages) {
    SCOPED_TRACE(c.name);
    Command windows = Riveton(c.arguments);
    Command linux = support::Riveton(c.arguments);
    windows.inputFromBytes = linux.inputFromBytes = true;
    windows.input = linux.input = c.input;
    Ended fromWindows = support::RunToEnd(windows);
    Ended fromLinux = support::RunToEnd(linux);
    EXPECT_EQ(fromWindows.exitStatus, 2);  // no reply named
    EXPECT_EQ(fromWindows.exitStatus, fromLinux.exitStatus);
    EXPECT_EQ(fromWindows.output, screens::AsRedirectedOutput(screens::UsageRows()));
    EXPECT_EQ(fromWindows.output, fromLinux.output);
  }
  // Help and the version end at once, with their own rows: no key is awaited from an
  // input that never ends.
  const std::string help = screens::AsRedirectedOutput(screens::HelpRows(screens::Host::Windows));
  const std::string version = screens::AsRedirectedOutput(screens::VERSION_ROWS);
  const std::pair<const char*, std::string> asked[] = {
      {"--help", help}, {"-h", help}, {"/?", help}, {"--version", version}, {"-V", version}};
  for (const auto& [switches, rows] : asked) {
    SCOPED_TRACE(switches);
    BackgroundRun run(Riveton({switches}));
    Ended ended = run.Finish();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitStatus, 0);
    EXPECT_EQ(ended.output, rows);
  }

  directory.Write("REPLY.MSG", REPLY_WITHOUT_HEADER);
  original = REPLY_WITHOUT_HEADER;
  Command windows = Riveton({"REPLY.MSG"});
  Command linux = support::Riveton({"REPLY.MSG"});
  windows.workingDirectory = linux.workingDirectory = directory.Path();
  windows.inputFromBytes = linux.inputFromBytes = true;
  windows.input = linux.input = "k";
  Ended fromWindows = support::RunToEnd(windows);
  Ended fromLinux = support::RunToEnd(linux);
  EXPECT_EQ(fromWindows.exitStatus, 1);
  EXPECT_EQ(fromWindows.exitStatus, fromLinux.exitStatus);
  EXPECT_NE(fromWindows.output.find(screens::NO_HEADER_START + "REPLY.MSG!!\r\n"),
            std::string::npos);
  EXPECT_EQ(fromWindows.output, fromLinux.output);
  ExpectReplyAsItWas();
}

// Windows refuses what it refuses in a name (the colon but after a drive letter) and
// takes the characters DOS refuses beside them; standard error, a pipe here, names the
// failure and the path as given.
TEST_F(Windows, NamesWindowsTakesAndRefuses) {
  std::string w = WindowsPath(directory.Path());
  for (const char* name : {"a|b", "a<b", "a>b", "a\"b", "a:b"}) {
    SCOPED_TRACE(name);
    std::string typed = w + "\\" + name + "\\REPLY.MSG";
    Ended ended = support::RunToEnd(Riveton({typed}));
    EXPECT_EQ(ended.exitStatus, 64);
    EXPECT_EQ(ended.output, BannerAnd(FailureLine(64)));
    EXPECT_EQ(ended.errors, screens::ErrorLine(typed, 64) + "\r\n");
  }
  reply::Header header;
  for (const char* folder :
       {"mail+news", "Notepad++ work", "[BBS] mail", "\u00c5lesund, Post", "a;b=c"}) {
    SCOPED_TRACE(folder);
    std::filesystem::create_directory(directory.Path() / folder);
    std::string file = std::string(folder) + "/REPLY.MSG";
    directory.Write(file, reply::FileOf(header, {"text"}));
    Ended ended = support::RunToEnd(Riveton({w + "\\" + folder + "\\REPLY.MSG"}));
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_EQ(AfterStamp(directory.Read(file)), reply::PersonalisedAfterStamp(header, {"text"}));
  }
}

// A drive keeps its current folder while another drive is the current one: a name
// relative to it is found there (cmd's "cd" sets it, the program asks the host).
TEST_F(Windows, ANameRelativeToTheCurrentFolderOfAnotherDrive) {
  std::filesystem::create_directory(directory.Path() / "Mail Box");
  reply::Header header;
  directory.Write("Mail Box/REPLY.MSG", reply::FileOf(header, {"text"}));
  Command command;
  command.arguments = {
      "sh", "-c",
      support::WineConsoleSequence(
          {"cd " + WindowsPath(directory / "Mail Box"),
           "C:", WindowsPath(support::WindowsProgramPath("RIVETON.EXE")) + " Z:REPLY.MSG",
           "echo status %ERRORLEVEL%"})};
  Ended ended = support::RunToEnd(command);
  EXPECT_NE(ended.output.find("status 0"), std::string::npos) << ended.output << ended.errors;
  EXPECT_EQ(AfterStamp(directory.Read("Mail Box/REPLY.MSG")),
            reply::PersonalisedAfterStamp(header, {"text"}));
}

TEST_F(Windows, NamesAsTheHostKeepsThem) {
  reply::Header header;
  std::string input = reply::FileOf(header, {"text"});
  std::string personalised = reply::PersonalisedAfterStamp(header, {"text"});
  std::filesystem::remove(path);
  std::filesystem::create_directory(directory.Path() / "Mail Box");
  struct Case {
    const char* name;
    std::string file;  // as the host keeps it
    std::vector<std::string> arguments;
    std::string workingDirectory;
  };
  std::string mail = WindowsPath(directory / "Mail Box");
  const Case cases[] = {
      {"any case, the host's spelling kept", "Mail Box/reply.msg", {mail + "\\REPLY.MSG"}, ""},
      {"a blank inside, given as two arguments",
       "Mail Box/reply.msg",
       {WindowsPath(directory.Path()) + "\\Mail", "Box\\reply.msg"},
       ""},
      {"relative to the current directory",
       "Mail Box/reply.msg",
       {"reply.msg"},
       (directory.Path() / "Mail Box").string()},
      {"relative to the current directory of drive Z:",
       "Mail Box/reply.msg",
       {"Z:REPLY.MSG"},
       (directory.Path() / "Mail Box").string()},
      {"code page 437 letters and box characters",
       "Mail Box/r\u00e9ply-\u2554\u2550\u2557.msg",
       {mail + "\\R\u00c9PLY-\u2554\u2550\u2557.MSG"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    directory.Write(c.file, input);
    Command command = Riveton(c.arguments);
    command.workingDirectory = c.workingDirectory;
    Ended ended = support::RunToEnd(command);
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_EQ(AfterStamp(directory.Read(c.file)), personalised);
    std::string name = std::filesystem::path(c.file).filename();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path() / "Mail Box"))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{name});
    std::filesystem::remove(directory.Path() / c.file);
  }
}

// ---- Paths as Windows has them ----

// Makes folders under `directory` so that `windowsDirectory`, a backslash, the folders
// and "\REPLY.MSG" are `length` characters; gives the file's path below `directory`.
std::string FileAtPathLength(const TempDir& directory, const std::string& windowsDirectory,
                             std::size_t length) {
  std::string file = "REPLY.MSG";
  std::size_t left = length - windowsDirectory.size() - 1 - file.size();
  std::string folders;
  while (left > 0) {
    std::size_t name = std::min<std::size_t>(left - 1, 200);  // and its separator
    if (left - 1 - name == 1) --name;                         // no folder of no letters at the end
    folders += std::string(name, 'd') + "/";
    left -= name + 1;
  }
  std::filesystem::create_directories(directory.Path() / folders);
  return folders + file;
}

// A path below the directory as Linux keeps it, with backslashes.
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST_F(Windows, PathsAsWindowsHasThemPersonaliseTheFileTyped) {
  reply::Header header;
  std::vector<std::string> body = {"text"};
  std::string input = reply::FileOf(header, body);
  std::string personalised = reply::PersonalisedAfterStamp(header, body);
  std::filesystem::remove(path);
  std::string w = WindowsPath(directory.Path());
  auto windows = [&](const std::string& file) { return w + "\\" + Backslashed(file); };
  support::WineShare share(directory.Path());
  // A folder deep enough that a relative name from it leads past 260 characters.
  std::string deep = "S\u00f8ren/" + std::string(240 - w.size(), 'q');
  struct Case {
    const char* name;
    std::string file;  // below the directory, as Linux keeps it
    std::string typed;
    std::string workingDirectory = "";  // below the directory
  };
  const std::string danish = "S\u00f8ren/QWK/Svar p\u00e5 brev.msg";
  const std::string cyrillic = "\u041f\u043e\u0447\u0442\u0430/\u043e\u0442\u0432\u0435\u0442.msg";
  const std::string greek =
      "\u0391\u03bb\u03bb\u03b7\u03bb\u03bf\u03b3\u03c1\u03b1\u03c6\u03af\u03b1/"
      "\u03b1\u03c0\u03ac\u03bd\u03c4\u03b7\u03c3\u03b7.msg";
  const std::string cjk = "\u90f5\u4fbf/\u8fd4\u4fe1.msg";
  const std::string emoji = "\U0001F4E8/\u2709reply\u20ac.msg";  // one outside the basic plane
  const std::string longest = "S\u00f8ren/" + std::string(251, 'n') + ".msg";
  std::string lengths[4];
  const std::size_t LENGTHS[4] = {259, 260, 300, 1000};
  for (int i = 0; i < 4; ++i) lengths[i] = FileAtPathLength(directory, w, LENGTHS[i]);
  const Case cases[] = {
      {"Danish", danish, windows(danish)},
      {"Cyrillic", cyrillic, windows(cyrillic)},
      {"Greek", greek, windows(greek)},
      {"CJK", cjk, windows(cjk)},
      {"emoji", emoji, windows(emoji)},
      {"259 characters", lengths[0], windows(lengths[0])},
      {"260 characters", lengths[1], windows(lengths[1])},
      {"300 characters", lengths[2], windows(lengths[2])},
      {"1,000 characters", lengths[3], windows(lengths[3])},
      {"a share, in any case", "S\u00f8ren/share.msg", share.Root() + "\\s\u00f8ren\\SHARE.MSG"},
      {"a share in the host's long form", "S\u00f8ren/share.msg",
       "\\\\?\\UNC" + share.Root().substr(1) + "\\S\u00f8ren\\share.msg"},
      {"a drive in the host's long form", "S\u00f8ren/long.msg",
       "\\\\?\\" + windows("S\u00f8ren/long.msg")},
      {"forward slashes", "S\u00f8ren/QWK/slashes.msg",
       "Z:" + directory.Path().string() + "/S\u00f8ren/QWK/slashes.msg"},
      {"relative to a deep current folder, past 260 in all", deep + "/Svar/reply.msg",
       "Svar\\reply.msg", deep},
      {"relative to the current folder of drive Z:", deep + "/drive.msg", "Z:drive.msg", deep},
      {"from the root of the current drive", "S\u00f8ren/root.msg",
       Backslashed(directory.Path().string()) + "\\S\u00f8ren\\root.msg", deep},
      {"a dot and a blank at the end, which Windows drops", "S\u00f8ren/dots.msg",
       windows("S\u00f8ren/dots.msg") + ". "},
      {"a name of 255 units, the longest the host takes", longest, windows(longest)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path file = directory.Path() / c.file;
    std::filesystem::create_directories(file.parent_path());
    directory.Write(c.file, input);
    Command command = Riveton({c.typed});
    if (!c.workingDirectory.empty()) command.workingDirectory = directory / c.workingDirectory;
    Ended ended = support::RunToEnd(command);
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
    std::string fromWindows = AfterStamp(directory.Read(c.file));
    EXPECT_EQ(fromWindows, personalised);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
      if (!entry.is_directory()) files.push_back(entry.path().filename());
    }
    EXPECT_EQ(files, std::vector<std::string>{file.filename()});
    // The Linux program, on the same file.
    directory.Write(c.file, input);
    EXPECT_EQ(support::RunToEnd(support::Riveton({file})).exitStatus, 0);
    EXPECT_TRUE(AfterStamp(directory.Read(c.file)) == fromWindows) << "the replies differ";
    std::filesystem::remove(file);
  }
}

// Redirected output is in code page 437, as every byte the program writes: there a
// letter the code page lacks is '?'. The file is still the one typed.
TEST_F(Windows, ALetterTheCodePageLacksIsAQuestionMarkInRedirectedOutput) {
  std::filesystem::create_directory(directory.Path() / "S\u00f8ren");
  std::string file = "S\u00f8ren/\u20ac.msg";
  directory.Write(file, REPLY_WITHOUT_HEADER);
  Command command = Riveton({WindowsPath(directory / file)});
  command.inputFromBytes = true;
  command.input = "k";
  Ended ended = support::RunToEnd(command);
  EXPECT_EQ(ended.exitStatus, 1);
  std::string shown = WindowsPath(directory.Path()) + "\\S?REN\\?.MSG";
  std::transform(shown.begin(), shown.end(), shown.begin(), ::toupper);
  // (Where the row breaks depends on the length of the directory's name.)
  EXPECT_NE(ended.output.find(screens::NO_HEADER_START), std::string::npos);
  EXPECT_NE(ended.output.find(shown), std::string::npos) << ended.output;
  EXPECT_EQ(directory.Read(file), REPLY_WITHOUT_HEADER);
}

TEST_F(Windows, AReplyThroughALinkKeepsTheLink) {
  reply::Header header;
  std::filesystem::create_directory(directory.Path() / "store");
  directory.Write("store/real.msg", reply::FileOf(header, {"linked"}));
  std::filesystem::remove(path);
  std::filesystem::create_symlink("store/real.msg", path);
  Ended ended = support::RunToEnd(Riveton({WindowsPath(path)}));
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(AfterStamp(directory.Read("store/real.msg")),
            reply::PersonalisedAfterStamp(header, {"linked"}));
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"REPLY.MSG", "store"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path() / "store"),
                          std::filesystem::directory_iterator()),
            1);
}

// ---- Real failures of the host ----

TEST_F(Windows, AFullDiskGives61AndKeepsTheReply) {
  if (!support::Succeeds({"unshare", "-m", "true"}))
    GTEST_SKIP() << "no private mount namespaces here (they need root)";
  // Longer than a page, so that the reply fills an 8 KiB tmpfs and leaves no room.
  original = reply::FileOf(reply::Header{}, std::vector<std::string>(70, std::string(70, 'r')));
  ASSERT_GT(original.size(), 4096u);
  TempDir outside;
  outside.Write("REPLY.MSG", original);
  // The server opens the files of a run: it must see the mount, so the run gets a
  // server of its own inside the namespace, away from the test run's server (its socket
  // directories hidden) and from the prefix's registry (copies are written instead).
  std::string script =
      "set -e; mount -t tmpfs -o size=8k tmpfs \"$1\"; cp \"$2\" \"$1/REPLY.MSG\"; "
      "for d in /tmp/.wine-$(id -u) \"/tmp/$(cat \"$WINEPREFIX/wineserver\" 2>/dev/null)\"; do "
      "  if [ -d \"$d\" ] && [ \"$d\" != /tmp/ ]; then mount -t tmpfs -o mode=0700 tmpfs \"$d\"; "
      "fi; done; "
      "for f in system.reg user.reg userdef.reg; do "
      "  cp \"$WINEPREFIX/$f\" \"$3/$f\"; mount --bind \"$3/$f\" \"$WINEPREFIX/$f\"; done; "
      "set +e; \"$4\" \"$5\" \"$6\"; status=$?; \"$7\" -k; "
      "echo; echo after; ls -A \"$1\"; cmp -s \"$1/REPLY.MSG\" \"$2\" && echo same; exit $status";
  TempDir registry;
  Command wine = Riveton({WindowsPath(path)});
  Command command;
  command.arguments = {"unshare",
                       "-m",
                       "sh",
                       "-c",
                       script,
                       "sh",
                       directory.Path(),
                       outside / "REPLY.MSG",
                       registry.Path(),
                       wine.arguments[0],
                       wine.arguments[1],
                       wine.arguments[2],
                       support::WineServerPath()};
  command.extraEnvironment = wine.extraEnvironment;
  command.timeoutSeconds = 120;
  Ended ended = support::RunToEnd(command);
  EXPECT_EQ(ended.exitStatus, 61) << ended.errors;
  EXPECT_EQ(ended.output, BannerAnd(FailureLine(61)) + "\nafter\nREPLY.MSG\nsame\n");
}

// Runs RIVETON.EXE on the reply while something else holds it.
void ExpectHeldOff(const std::string& path, const std::string& original, const TempDir& directory) {
  Ended ended = support::RunToEnd(Riveton({WindowsPath(path)}));
  EXPECT_EQ(ended.exitStatus, 70);
  EXPECT_EQ(ended.output, BannerAnd(FailureLine(70)));
  EXPECT_TRUE(directory.Read("REPLY.MSG") == original) << "the reply changed";
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
}

TEST_F(Windows, AnotherProgramHoldingTheReplyGives70) {
  struct Case {
    const char* name;
    std::string how;  // of HOLDER.EXE
  };
  const Case cases[] = {
      {"a program writing to it", "write"},
      {"a lock for one program alone on its first byte", "lock-exclusive"},
      {"a readers' lock on its first byte", "lock-shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackgroundRun holder(support::WineCommand("HOLDER.EXE", {c.how, WindowsPath(path)}));
    ASSERT_TRUE(holder.WaitForOutput("held\r\n")) << holder.Output();
    ExpectHeldOff(path, original, directory);
    holder.CloseInput();
    EXPECT_EQ(holder.Finish().exitStatus, 0);
  }
}

// The names made in a directory while the object lives.
class CreationWatch {
 public:
  explicit CreationWatch(const std::string& directory)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, directory.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~CreationWatch() { close(fd_); }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;
  std::vector<std::string> Made() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) names.push_back(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

TEST_F(Windows, AProgramReadingTheReplyIsFoundBeforeAnythingIsWritten) {
  // Windows, and Wine, give a file no other's name while any program has it open.
  // Whoever reads it is found when the reply is opened, before a provisional file is
  // made; a handle that only reads attributes meets no share mode, and the check at the
  // end still finds it.
  struct Case {
    const char* name;
    std::string how;  // of HOLDER.EXE
    bool foundFirst;
  };
  const Case cases[] = {
      {"a viewer that shares the file with readers alone", "read", true},
      {"a viewer that lets the file be removed", "read-removable", true},
      {"an indexer that shares the file with every use", "index", true},
      {"a program that reads its attributes", "attributes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackgroundRun holder(support::WineCommand("HOLDER.EXE", {c.how, WindowsPath(path)}));
    ASSERT_TRUE(holder.WaitForOutput("held\r\n")) << holder.Output();
    CreationWatch watch(directory.Path());
    ExpectHeldOff(path, original, directory);
    std::vector<std::string> made = watch.Made();
    EXPECT_EQ(made.empty(), c.foundFirst) << (made.empty() ? "" : made[0]);
    holder.CloseInput();
    EXPECT_EQ(holder.Finish().exitStatus, 0);
  }
}

TEST_F(Windows, ALinuxProcessHoldingALockOnTheReplyGives70BeforeAnythingIsWritten) {
  // Wine takes the locks of Windows programs as Linux's record locks, so it meets those
  // of Linux's processes, a process's or an open file's, a readers' lock too. The run
  // finds them as it opens the reply: no provisional file is ever made.
  struct Case {
    const char* name;
    int command;
    short type;
    off_t start;
    off_t length;  // 0: to the end of any file
  };
  const Case cases[] = {
      {"a process's lock on the whole file", F_SETLK, F_WRLCK, 0, 0},
      {"a process's lock on its first byte", F_SETLK, F_WRLCK, 0, 1},
      {"a process's lock on a byte inside it", F_SETLK, F_WRLCK, 20, 1},
      {"a process's readers' lock on its first byte", F_SETLK, F_RDLCK, 0, 1},
      {"an open file's lock on its first byte", F_OFD_SETLK, F_WRLCK, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = c.type;
    lock.l_whence = SEEK_SET;
    lock.l_start = c.start;
    lock.l_len = c.length;
    ASSERT_EQ(fcntl(fd, c.command, &lock), 0);
    CreationWatch watch(directory.Path());
    ExpectHeldOff(path, original, directory);
    std::vector<std::string> made = watch.Made();
    EXPECT_TRUE(made.empty()) << made[0];
    close(fd);
  }
}

TEST_F(Windows, ASecondRunMeetsTheFirstRunsHoldAndGives70) {
  // The first run has read the reply and closed it, and waits at its missing-header
  // screen: its hold stays until it ends.
  directory.Write("REPLY.MSG", REPLY_WITHOUT_HEADER);
  original = REPLY_WITHOUT_HEADER;
  BackgroundRun first(Riveton({WindowsPath(path)}));
  ASSERT_TRUE(first.WaitForOutput("Press Any Key to Quit...\r\n")) << first.Output();
  ExpectHeldOff(path, original, directory);
  first.SendInput("k");
  Ended ended = first.Finish();
  EXPECT_EQ(ended.exitStatus, 1);
  // Once the first has ended, a run finds the reply free again.
  Ended again = support::RunToEnd(Riveton({WindowsPath(path)}));
  EXPECT_EQ(again.exitStatus, 1);
  ExpectReplyAsItWas();
}

// ---- What guards the reply ----

// What a Windows program reads of the file's protection: its security descriptor and
// its attributes.
std::string ProtectionOf(const std::string& path) {
  Ended ended = support::RunToEnd(support::WineCommand("PROTECTION.EXE", {WindowsPath(path)}));
  EXPECT_EQ(ended.exitStatus, 0) << ended.output;
  return ended.output;
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST_F(Windows, TheNewReplyKeepsWhatGuardedTheOld) {
  // Wine derives a file's descriptor from its Unix mode and a descriptor given to a file
  // back into a mode, in which the owner's entry stands for the group as well and reading
  // brings executing with it. What it can show: the descriptor as a program reads it,
  // the owner's and everyone's reading and writing; the group's bits it cannot.
  for (mode_t mode : {0600, 0640, 0664, 0644}) {
    SCOPED_TRACE(mode);
    directory.Write("REPLY.MSG", original);
    chmod(path.c_str(), mode);
    std::string before = ProtectionOf(path);
    ASSERT_NE(before.find(" attributes "), std::string::npos) << before;
    Ended ended = support::RunToEnd(Riveton({WindowsPath(path)}));
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(AfterStamp(directory.Read("REPLY.MSG")) == LinuxPersonalised(original));
    EXPECT_EQ(ProtectionOf(path), before);
    mode_t after = ModeOf(path);
    EXPECT_EQ(after & 0606, mode & 0606) << std::oct << after;
    // Where the new file agrees with the old from the start, nothing is set on it, and
    // the mode is the old one, the group's bits too.
    if (mode == 0644) {
      EXPECT_EQ(after, mode) << std::oct << after;
    }
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

// RIVETON.EXE on the reply with its first flush to the disk held back three seconds by
// strace: the new reply is complete by then, and only the last steps before the move
// are left.
Command HeldAtItsFlush(const Command& command) {
  Command traced = command;
  traced.arguments.insert(traced.arguments.begin(),
                          {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                           "inject=fsync:delay_enter=3000000:when=1", "--"});
  return traced;
}

// Waits until the run's provisional file holds the whole new reply of `input`.
::testing::AssertionResult WaitUntilWritten(BackgroundRun& run, const std::string& provisional,
                                            const std::string& input) {
  TempDir elsewhere;
  elsewhere.Write("REPLY.MSG", input);
  support::RunToEnd(support::Riveton({elsewhere / "REPLY.MSG"}));
  std::uintmax_t size = elsewhere.Read("REPLY.MSG").size();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code unknown;
  while (std::filesystem::file_size(provisional, unknown) != size) {
    if (!run.Running() || std::chrono::steady_clock::now() > deadline)
      return ::testing::AssertionFailure() << "the new reply was not written";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(Windows, TheNewReplyIsGuardedFromItsStartAndAChangeWhileTheRunWorksStands) {
  if (!support::Succeeds({"strace", "-V"}))
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  chmod(path.c_str(), 0600);
  // The protection is changed while the run waits at its flush.
  BackgroundRun run(HeldAtItsFlush(Riveton({WindowsPath(path)})));
  std::string provisional = directory / "REPLY.MSG.riveton-new";
  ASSERT_TRUE(WaitUntilWritten(run, provisional, original));
  // Nobody else reads the new text while it is written, Linux's processes included.
  EXPECT_EQ(ModeOf(provisional) & 0606, 0600u) << std::oct << ModeOf(provisional);
  chmod(path.c_str(), 0644);
  std::string changed = ProtectionOf(path);
  Ended ended = run.Finish();
  EXPECT_EQ(ended.exitStatus, 0) << ended.output;
  EXPECT_TRUE(AfterStamp(directory.Read("REPLY.MSG")) == LinuxPersonalised(original));
  EXPECT_EQ(ProtectionOf(path), changed);
  EXPECT_EQ(ModeOf(path) & 0606, 0604u) << std::oct << ModeOf(path);
}

TEST_F(Windows, AReplyMovedAwayReplacedOrMadeReadOnlyWhileTheRunWorksIsLeftAsItIs) {
  if (!support::Succeeds({"strace", "-V"}))
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  struct Case {
    const char* name;
    void (*change)(const TempDir&);
    std::string line;
    std::vector<std::string> names;  // afterwards
    const char* moved;               // where the reply read is then, as it was
  };
  auto moveAway = [](const TempDir& d) {
    std::filesystem::rename(d / "REPLY.MSG", d / "MOVED.MSG");
  };
  auto replace = [](const TempDir& d) {
    std::filesystem::rename(d / "REPLY.MSG", d / "MOVED.MSG");
    d.Write("REPLY.MSG", "someone else's\r\n");
  };
  auto makeReadOnly = [](const TempDir& d) { chmod((d / "REPLY.MSG").c_str(), 0444); };
  const Case cases[] = {
      {"moved away", moveAway, FailureLine(70), {"MOVED.MSG"}, "MOVED.MSG"},
      {"moved away, another file put in its place",
       replace,
       FailureLine(70),
       {"MOVED.MSG", "REPLY.MSG"},
       "MOVED.MSG"},
      {"made read-only", makeReadOnly, FailureLine(75), {"REPLY.MSG"}, "REPLY.MSG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(directory.Path());
    std::filesystem::create_directory(directory.Path());
    directory.Write("REPLY.MSG", original);
    BackgroundRun run(HeldAtItsFlush(Riveton({WindowsPath(path)})));
    ASSERT_TRUE(WaitUntilWritten(run, directory / "REPLY.MSG.riveton-new", original));
    c.change(directory);
    Ended ended = run.Finish();
    EXPECT_EQ(ended.exitStatus, screens::StatusShownBy(c.line));
    EXPECT_EQ(ended.output, BannerAnd(c.line));
    EXPECT_TRUE(directory.Read(c.moved) == original) << c.moved << " changed";
    EXPECT_EQ(directory.Names(), c.names);
    if (c.names.size() == 2) {
      EXPECT_EQ(directory.Read("REPLY.MSG"), "someone else's\r\n");
    }
  }
  EXPECT_EQ(ModeOf(path), 0444u) << std::oct << ModeOf(path);  // as the last case left it
}

// ---- Interrupted and killed runs ----

// A reply that takes long enough to write that the test can act while its provisional
// file is there.
std::string LargeReply() {
  std::string reply = reply::FileOf(reply::Header{}, {});
  std::string line = "a line of a long reply, written on and on to make it long enough\r\n";
  reply.reserve(reply.size() + 800000 * line.size());
  for (int i = 0; i < 800000; ++i) reply += line;
  return reply;
}

// Starts RIVETON.EXE on the reply and waits until its provisional file is there.
bool StartAndWaitForTheProvisionalFile(BackgroundRun& run, const TempDir& directory) {
  std::filesystem::path provisional = directory.Path() / "REPLY.MSG.riveton-new";
  while (!std::filesystem::exists(provisional)) {
    if (!run.Running()) return false;
  }
  return true;
}

TEST_F(Windows, CtrlCWhileTheReplyIsWrittenLeavesItAsItWas) {
  original = LargeReply();
  directory.Write("REPLY.MSG", original);
  // Wine turns SIGINT into the console's Ctrl-C event.
  BackgroundRun run(Riveton({WindowsPath(path)}));
  ASSERT_TRUE(StartAndWaitForTheProvisionalFile(run, directory)) << "the run ended first";
  run.Signal(SIGINT);
  Ended ended = run.Finish();
  EXPECT_EQ(ended.exitStatus, CONTROL_C_EXIT_STATUS);
  EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
  ExpectReplyAsItWas();
}

TEST_F(Windows, TheProvisionalFileOfAKilledRunIsRemovedByTheNextRun) {
  original = LargeReply();
  directory.Write("REPLY.MSG", original);
  {
    BackgroundRun run(Riveton({WindowsPath(path)}));
    ASSERT_TRUE(StartAndWaitForTheProvisionalFile(run, directory)) << "the run ended first";
    run.Signal(SIGKILL);
    run.Finish();
  }
  ExpectReplyAsItWas({"REPLY.MSG", "REPLY.MSG.riveton-new"});
  Ended ended = support::RunToEnd(Riveton({WindowsPath(path)}));
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_TRUE(AfterStamp(directory.Read("REPLY.MSG")) == LinuxPersonalised(original));
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
}

// ---- RIVEDIT.CMD ----

// RIVEDIT.CMD as the reply editor a mail reader calls with the reply's path, in a folder
// with blanks beside RIVETON.EXE, the reply in another: RIVETON on the reply first, then
// the editor (here a batch file that writes down its arguments and the reply as it found
// it) on the same file, whatever RIVETON found; a path with blanks quoted or not, as
// RIVETON.EXE joins its words. After a failure the line that asks for Enter names
// RIVETON's errorlevel (no console here: nothing to wait on), and the editor's status is
// the batch file's. Without a path, how to call it, status 2 and no editor.
TEST_F(Windows, TheArchivesBatchFilePersonalisesTheReplyAndThenOpensTheEditor) {
  const std::filesystem::path programs = directory.Path() / "Program Files" / "RIVETON";
  const std::filesystem::path editor = directory.Path() / "My Editor";
  const std::filesystem::path mail = directory.Path() / "Mail (old) & more";
  const std::filesystem::path myMail = directory.Path() / "My Mail";
  for (const auto& folder : {programs, editor, mail, myMail})
    std::filesystem::create_directories(folder);
  std::filesystem::copy_file(support::WindowsProgramPath("RIVETON.EXE"), programs / "RIVETON.EXE");
  std::filesystem::copy_file(support::WindowsProgramPath("dist-texts/RIVEDIT.CMD"),
                             programs / "RIVEDIT.CMD");
  directory.Write("My Editor/EDIT.CMD",
                  "@ECHO OFF\r\nECHO %*> \"%~dp0ARGS.TXT\"\r\n"
                  "COPY \"%~1\" \"%~dp0SEEN.MSG\" >NUL\r\nEXIT /B 3\r\n");
  const std::string reply = WindowsPath((mail / "REPLY.MSG").string());
  const std::string unquoted = WindowsPath((myMail / "REPLY.MSG").string());
  const std::string wait = "RIVEDIT: RIVETON ended with errorlevel ";

  struct Case {
    const char* name;
    std::string input;               // the reply, or none
    std::string file;                // where it is, in the test's folder
    std::vector<std::string> words;  // after RIVEDIT.CMD, each quoted where it holds a blank
    std::string opened;              // the path the editor was given, or none
    bool personalised;
    int riveton;  // RIVETON's errorlevel, which the line that asks for Enter names from 2 on
  };
  const std::size_t blank = unquoted.find(' ');
  const std::string missing = WindowsPath((myMail / "NONE.MSG").string());
  const Case cases[] = {
      {"the sample reply", SampleReply(), "Mail (old) & more/REPLY.MSG", {reply}, reply, true, 0},
      {"a reply without a header",
       REPLY_WITHOUT_HEADER,
       "Mail (old) & more/REPLY.MSG",
       {reply},
       reply,
       false,
       1},
      {"a path with blanks, unquoted",
       SampleReply(),
       "My Mail/REPLY.MSG",
       {unquoted.substr(0, blank), unquoted.substr(blank + 1)},
       unquoted,
       true,
       0},
      // Help to RIVETON.EXE without the ".\" in front.
      {"a reply named -h", SampleReply(), "Program Files/RIVETON/-h", {"-h"}, ".\\-h", true, 0},
      {"a missing reply", "", "", {missing}, missing, false, 53},
      {"no path", "", "", {}, "", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(editor / "ARGS.TXT");
    std::filesystem::remove(editor / "SEEN.MSG");
    std::vector<std::string> arguments = {"RIVEDIT.CMD"};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    if (!c.file.empty()) directory.Write(c.file, c.input);
    Command command = support::WineCmd(arguments);
    command.workingDirectory = programs.string();
    command.extraEnvironment.push_back("EDITOR=\"" + WindowsPath((editor / "EDIT.CMD").string()) +
                                       "\"");
    command.inputFromBytes = true;
    command.input = "k";  // the key the missing-header screen waits for
    Ended ended = support::RunToEnd(command);
    if (c.opened.empty()) {
      EXPECT_EQ(ended.exitStatus, 2);
      EXPECT_NE(ended.output.find("Usage: RIVEDIT reply-file"), std::string::npos) << ended.output;
      EXPECT_FALSE(std::filesystem::exists(editor / "ARGS.TXT")) << "the editor was opened";
      continue;
    }
    EXPECT_EQ(ended.exitStatus, 3);  // the editor's
    EXPECT_EQ(ended.output.find(wait) != std::string::npos, c.riveton >= 2) << ended.output;
    if (c.riveton >= 2) {
      EXPECT_NE(ended.output.find(wait + std::to_string(c.riveton) + ";"), std::string::npos);
    }
    EXPECT_EQ(directory.Read("My Editor/ARGS.TXT"), "\"" + c.opened + "\"\r\n");
    if (c.file.empty()) continue;
    // The editor found the reply as RIVETON left it.
    std::string written = directory.Read(c.file);
    EXPECT_TRUE(directory.Read("My Editor/SEEN.MSG") == written);
    if (c.personalised) {
      EXPECT_TRUE(AfterStamp(written) == LinuxPersonalised(c.input)) << "not personalised";
    } else {
      EXPECT_TRUE(written == c.input) << "the reply changed";
    }
  }
}

// README.TXT's way to try it: RIVETON REPLY.MSG, typed in cmd in the folder of the
// unpacked archive, personalises the sample it holds.
TEST_F(Windows, TheManualsTryItPersonalisesTheSample) {
  std::ifstream manual(support::WindowsProgramPath("dist-texts/README.TXT"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(manual)), std::istreambuf_iterator<char>());
  ASSERT_NE(text.find("RIVETON REPLY.MSG personalises the sample"), std::string::npos);
  const std::filesystem::path unpacked = directory.Path() / "RIVETON";
  std::filesystem::create_directory(unpacked);
  std::filesystem::copy_file(support::WindowsProgramPath("RIVETON.EXE"), unpacked / "RIVETON.EXE");
  directory.Write("RIVETON/REPLY.MSG", SampleReply());
  Command command = support::WineCmd({"RIVETON", "REPLY.MSG"});
  command.workingDirectory = unpacked.string();
  Ended ended = support::RunToEnd(command);
  EXPECT_EQ(ended.exitStatus, 0) << ended.output << ended.errors;
  EXPECT_TRUE(AfterStamp(directory.Read("RIVETON/REPLY.MSG")) == LinuxPersonalised(SampleReply()));
}

TEST_F(Windows, TheConsolesControlEventsEndTheRunWithTheReplyAsItWasAndALogoffDoesNot) {
  if (!support::Succeeds({"strace", "-V"}))
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  // CONTROL.EXE sends the event as the console does, once the provisional file is there.
  // Wine runs the handler's thread when the run's thread next runs: the long reply
  // keeps it writing meanwhile, and its flush then waits, so the handler comes first.
  original = LargeReply();
  struct Case {
    const char* event;
    int status;
  };
  const Case cases[] = {{"c", CONTROL_C_EXIT_STATUS},
                        {"break", CONTROL_C_EXIT_STATUS},
                        {"close", CONTROL_C_EXIT_STATUS},
                        {"shutdown", CONTROL_C_EXIT_STATUS},
                        {"logoff", 0}};
  const std::string personalised = LinuxPersonalised(original);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    directory.Write("REPLY.MSG", original);
    Command command = support::WineCommand(
        "CONTROL.EXE",
        {c.event, WindowsPath(directory / "REPLY.MSG.riveton-new"),
         WindowsPath(support::WindowsProgramPath("RIVETON.EXE")), WindowsPath(path)});
    Ended ended = support::RunToEnd(HeldAtItsFlush(command));
    EXPECT_EQ(ended.exitStatus, c.status);
    EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
    if (c.status == 0) {
      EXPECT_TRUE(AfterStamp(directory.Read("REPLY.MSG")) == personalised);
    } else {
      EXPECT_TRUE(directory.Read("REPLY.MSG") == original) << "the reply changed";
    }
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

// ---- Provisional names ----

// What a name is: its kind, owner, identity and links, and what it holds or leads to.
std::string Fingerprint(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return "nothing";
  std::ostringstream text;
  text << std::oct << status.st_mode << std::dec << " uid " << status.st_uid << " inode "
       << status.st_ino << " links " << status.st_nlink;
  if (S_ISLNK(status.st_mode)) {
    text << " to " << std::filesystem::read_symlink(path).string();
  } else if (S_ISREG(status.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    text << " holding " << in.rdbuf();
  }
  return text.str();
}

TEST_F(Windows, WhateverIsAtTheProvisionalNameNeitherBlocksTheRunNorIsRemoved) {
  // In a directory where anybody may make names (sticky, as /tmp), what stands at the
  // predictable provisional name is left as it is, and the run takes a name nobody can
  // foresee. Only a file that the run's own kind left (the runner's, one name, nobody
  // holding it) is cleared, as a killed run's is.
  support::User eve;
  support::User bob;
  if (!support::MadeUser("rivetoneve", eve) || !support::MadeUser("rivetonbob", bob))
    GTEST_SKIP() << "other users need root";
  ASSERT_EQ(chmod(directory.Path().c_str(), 01777), 0);
  const std::string planted = directory / "REPLY.MSG.riveton-new";
  TempDir elsewhere;
  const std::string victim = elsewhere / "victim.txt";
  int lockedBy = -1;
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* holding = nullptr;  // how HOLDER.EXE holds it meanwhile
  };
  auto eves = [&] {
    ASSERT_TRUE(support::SucceedsAs(eve, {"sh", "-c", "echo eve\\'s > \"$0\"", planted}));
  };
  const Case cases[] = {
      {"another user's file", eves},
      // Wine gives every Unix user but its own one owner, the anonymous logon.
      {"another user's file beside a third user's reply",
       [&] {
         eves();
         ASSERT_EQ(chown(path.c_str(), bob.uid, bob.gid), 0);
       }},
      {"a directory", [&] { std::filesystem::create_directory(planted); }},
      {"a file a live program holds, sharing it with nobody", [] {}, "create-alone"},
      {"the runner's file with a second name",
       [&] {
         directory.Write("REPLY.MSG.riveton-new", "two names\n");
         std::filesystem::create_hard_link(planted, elsewhere / "second name");
       }},
      {"the runner's file that a Linux process holds a lock on",
       [&] {
         directory.Write("REPLY.MSG.riveton-new", "locked\n");
         lockedBy = open(planted.c_str(), O_RDWR);
         struct flock lock {};
         lock.l_type = F_WRLCK;
         lock.l_whence = SEEK_SET;
         ASSERT_EQ(fcntl(lockedBy, F_OFD_SETLK, &lock), 0);
       }},
      {"a link to another file", [&] { std::filesystem::create_symlink(victim, planted); }},
      {"a link that leads nowhere yet",
       [&] { std::filesystem::create_symlink(elsewhere / "made through the link", planted); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : directory.Names()) std::filesystem::remove_all(directory / name);
    for (const std::string& name : elsewhere.Names()) std::filesystem::remove_all(elsewhere / name);
    directory.Write("REPLY.MSG", original);
    elsewhere.Write("victim.txt", "the victim's own text\n");
    c.plant();
    std::unique_ptr<BackgroundRun> holder;
    if (c.holding != nullptr) {
      holder = std::make_unique<BackgroundRun>(
          support::WineCommand("HOLDER.EXE", {c.holding, WindowsPath(planted)}));
      ASSERT_TRUE(holder->WaitForOutput("held\r\n")) << holder->Output();
    }
    std::string before = Fingerprint(planted);
    std::vector<std::string> elsewhereBefore = elsewhere.Names();
    Ended ended = support::RunToEnd(Riveton({WindowsPath(path)}));
    EXPECT_EQ(ended.exitStatus, 0) << ended.output;
    EXPECT_TRUE(AfterStamp(directory.Read("REPLY.MSG")) == LinuxPersonalised(original));
    EXPECT_EQ(Fingerprint(planted), before);
    EXPECT_EQ(directory.Names(), (std::vector<std::string>{"REPLY.MSG", "REPLY.MSG.riveton-new"}));
    EXPECT_EQ(elsewhere.Read("victim.txt"), "the victim's own text\n");
    EXPECT_EQ(elsewhere.Names(), elsewhereBefore);
    if (holder != nullptr) {
      holder->CloseInput();
      EXPECT_EQ(holder->Finish().exitStatus, 0);
    }
    if (lockedBy >= 0) close(lockedBy);
    lockedBy = -1;
  }
}

// ---- The program's header ----

TEST(WindowsProgram, ItsHeaderAsksForWindowsVistaOrLater) {
  std::string program = support::WindowsProgramPath("RIVETON.EXE");
  std::string header;
  if (!std::filesystem::exists(program) ||
      !support::Succeeds({"x86_64-w64-mingw32-objdump", "-p", program}, &header)) {
    GTEST_SKIP() << "no RIVETON.EXE, or no x86_64-w64-mingw32-objdump to read it";
  }
  // It calls functions that came with Vista; an older Windows refuses it by its header.
  for (const char* field : {"MajorSubsystemVersion\t6\n", "MinorSubsystemVersion\t0\n",
                            "MajorOSystemVersion\t6\n", "MinorOSystemVersion\t0\n"}) {
    EXPECT_NE(header.find(field), std::string::npos) << field;
  }
}

// What Windows shows in the file's properties (Details), as a program reads it from the
// version resource: the project's version, the description and the licence.
TEST_F(Windows, ItsVersionResourceIsReadAsWindowsReadsIt) {
  Ended ended = support::RunToEnd(support::WineCommand(
      "VERSINFO.EXE", {WindowsPath(support::WindowsProgramPath("RIVETON.EXE"))}));
  ASSERT_EQ(ended.exitStatus, 0) << "no version resource";
  std::string version = std::string(RIVETON_VERSION_TEXT).substr(1);  // "1.1"
  std::string lines = ended.output;
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  EXPECT_EQ(lines,
            "FILEVERSION=" + version + ".0.0\nPRODUCTVERSION=" + version +
                ".0.0\nCompanyName=the RIVETON developers\n"
                "FileDescription=RIVETON: personalises the reply file of an offline mail reader\n"
                "FileVersion=" +
                version +
                "\nInternalName=RIVETON\n"
                "LegalCopyright=Copyright (c) 2026 the RIVETON developers. MIT (Expat) licence.\n"
                "OriginalFilename=RIVETON.EXE\nProductName=RIVETON\nProductVersion=" +
                version + "\n");
}

// ---- Wine's console in tmux ----

// Runs RIVETON.EXE in the pane, records the terminal's settings around it and its exit
// status, then keeps the pane open. With `gated`, it starts once the file "go" is there.
// Wine's console leaves the terminal's Ctrl-C a signal to the pane's process group,
// which Wine hands the program as the console's Ctrl-C: the shell outlives it. Wine's
// console host gives the terminal its settings back a moment after the program's end,
// later still on a loaded machine: the settings after are read once they are back, or
// after five seconds.
std::string WrappedCommand(const std::string& command, bool gated) {
  std::string gate = gated ? "while [ ! -e go ]; do sleep 0.01; done; " : "";
  return "trap : INT; " + gate + "stty -g > stty.before; " + command +
         "; echo $? > status; for i in $(seq 50); do [ \"$(stty -g)\" = \"$(cat stty.before)\" ] "
         "&& break; sleep 0.1; done; stty -g > stty.after; exec sleep 600";
}

std::string Wrapped(const std::vector<std::string>& arguments, bool gated = false) {
  return WrappedCommand(support::WineShellCommand("RIVETON.EXE", arguments), gated);
}

bool WaitForEnd(support::TmuxSession& session) {
  return session.WaitUntil([&] { return !session.Directory().Read("stty.after").empty(); }, 30);
}

void ExpectRows(const std::vector<std::string>& screen, const std::vector<std::string>& rows) {
  ASSERT_GE(screen.size(), rows.size());
  std::size_t width = screen[0].size();
  for (std::size_t i = 0; i < screen.size(); ++i) {
    std::string expected = i < rows.size() ? rows[i] : "";
    expected.resize(width, ' ');
    EXPECT_EQ(screen[i], expected) << "row " << i + 1;
  }
}

void ExpectTerminalPutBack(support::TmuxSession& session) {
  EXPECT_EQ(session.Directory().Read("stty.after"), session.Directory().Read("stty.before"));
}

class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!support::WineReady(&reason)) GTEST_SKIP() << reason;
    if (!support::TmuxSession::Available())
      GTEST_SKIP() << "tmux is not installed; the test command installs it";
  }
};

TEST_F(WindowsConsole, TheUsageScreenWaitsForALetterOrF1) {
  for (const char* key : {"a", "F1"}) {
    SCOPED_TRACE(key);
    support::TmuxSession session(Wrapped({}));
    ASSERT_TRUE(session.WaitForText("Press Any Key To Continue...", 30));
    ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 18; }));
    EXPECT_EQ(session.CursorColumn(), 1);
    ExpectRows(session.Screen(), screens::UsageRows());
    session.SendKeys({key});
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), "2\n");  // no reply named
    ExpectRows(session.Screen(), screens::UsageRows());    // kept, and the key not echoed
    ExpectTerminalPutBack(session);
  }
}

TEST_F(WindowsConsole, ASuccessfulRunLeavesTheBannerWithTheCursorOnRow10) {
  support::TmuxSession session(Wrapped({"reply.msg"}, true));
  session.Directory().Write("reply.msg", reply::FileOf(reply::Header{}, {"body"}));
  session.Directory().Write("go", "");
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  ExpectRows(session.Screen(), screens::BannerRows());
  EXPECT_EQ(session.CursorRow(), 10);
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_TRUE(stamp::BeginsWithLine(session.Directory().Read("reply.msg")));
  ExpectTerminalPutBack(session);
}

TEST_F(WindowsConsole, TheMissingHeaderScreenWaitsForAKeyCtrlCAmongThem) {
  for (const char* key : {"Enter", "C-c"}) {
    SCOPED_TRACE(key);
    support::TmuxSession session(Wrapped({"reply.msg"}, true));
    session.Directory().Write("reply.msg", REPLY_WITHOUT_HEADER);
    session.Directory().Write("go", "");
    ASSERT_TRUE(session.WaitForText("Press Any Key to Quit...", 30));
    ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 10; }));
    ExpectRows(session.Screen(), screens::MissingHeaderRows("REPLY.MSG"));
    EXPECT_EQ(session.CursorColumn(), 1);
    session.SendKeys({key});
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), "1\n");  // no message header
    EXPECT_EQ(session.Directory().Read("reply.msg"), REPLY_WITHOUT_HEADER);
    ExpectTerminalPutBack(session);
  }
}

TEST_F(WindowsConsole, AFailureLineStandsOnRow10AndNoKeyIsAwaited) {
  support::TmuxSession session(Wrapped({"missing\\reply.msg"}));
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "76\n");
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(FailureLine(76));
  rows.push_back(screens::ErrorLine("missing\\reply.msg", 76));
  ExpectRows(session.Screen(), rows);
  EXPECT_EQ(session.CursorRow(), 12);
  EXPECT_EQ(session.CursorColumn(), 1);
  ExpectTerminalPutBack(session);
}

TEST_F(WindowsConsole, CodePage437ShowsAsItsGlyphs) {
  std::string name = "r\u00e9ply-\u2554\u2550\u2557.msg";
  support::TmuxSession session(Wrapped({name}, true));
  session.Directory().Write(name, REPLY_WITHOUT_HEADER);
  session.Directory().Write("go", "");
  ASSERT_TRUE(session.WaitForText("Press Any Key to Quit...", 30));
  std::string expected = "THERE IS NO MESSAGE HEADER IN FILE R\u00e9PLY-\u2554\u2550\u2557.MSG!!";
  EXPECT_EQ(session.Screen()[2].substr(0, expected.size()), expected);
  session.SendKeys({"q"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), "1\n");
}

// On the console the path's letters are written as they are, through the wide console
// calls: those code page 437 lacks too (Greek, the euro sign). One beyond the cells of
// one UTF-16 unit (an emoji) is '?'.
TEST_F(WindowsConsole, ThePathsLettersShowAsTyped) {
  struct Case {
    std::string folder;
    std::string shown;
  };
  const Case cases[] = {
      {"\u039e\u03ad\u03bd\u03bf \u20ac", "\u039e\u03ad\u03bd\u03bf \u20ac"},
      {"\U0001F4E8x", "?X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::string name = c.folder + "\\reply.msg";
    support::TmuxSession session(Wrapped({name}, true));
    std::filesystem::create_directory(session.Directory().Path() / c.folder);
    session.Directory().Write(c.folder + "/REPLY.MSG", REPLY_WITHOUT_HEADER);
    session.Directory().Write("go", "");
    ASSERT_TRUE(session.WaitForText("Press Any Key to Quit...", 30));
    std::string expected = "THERE IS NO MESSAGE HEADER IN FILE " + c.shown + "\\REPLY.MSG!!";
    EXPECT_EQ(session.Screen()[2].substr(0, expected.size()), expected);
    session.SendKeys({"q"});
    ASSERT_TRUE(WaitForEnd(session));
    EXPECT_EQ(session.Directory().Read("status"), "1\n");
  }
}

// Started from cmd (or PowerShell) the console is shared, and so it is under Wine from a
// terminal: the run ends at once, with no key wait of its own at the end. (A console of
// its own, from Explorer, Wine does not show.)
TEST_F(WindowsConsole, FromCmdTheRunEndsAtOnce) {
  support::TmuxSession session(
      WrappedCommand(support::WineConsoleSequence(
                         {WindowsPath(support::WindowsProgramPath("RIVETON.EXE")) + " reply.msg"}),
                     true));
  session.Directory().Write("reply.msg", reply::FileOf(reply::Header{}, {"body"}));
  session.Directory().Write("go", "");
  ASSERT_TRUE(WaitForEnd(session));  // no key is sent
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  EXPECT_FALSE(session.WaitForText("close this window", 0.2));
}

// Alone on Wine's console in a terminal, which shows no window, the run ends at once
// and asks for no window to find that out: Wine would make one for the question, and
// start its desktop (some seconds on the first run of a fresh terminal). The run's own
// process loads no USER32 (Wine's debug channel names what each process loads).
TEST_F(WindowsConsole, AloneOnWinesConsoleTheRunAsksForNoWindow) {
  std::string line = support::WineShellCommand("RIVETON.EXE", {"reply.msg"});
  std::size_t quiet = line.find("WINEDEBUG=-all");
  ASSERT_NE(quiet, std::string::npos);
  line.replace(quiet, std::strlen("WINEDEBUG=-all"), "WINEDEBUG=+pid,+loaddll");
  support::TmuxSession session(WrappedCommand(line + " 2> loaded.log", true));
  session.Directory().Write("reply.msg", reply::FileOf(reply::Header{}, {"body"}));
  session.Directory().Write("go", "");
  ASSERT_TRUE(WaitForEnd(session));  // no key is sent
  EXPECT_EQ(session.Directory().Read("status"), "0\n");
  EXPECT_TRUE(stamp::BeginsWithLine(session.Directory().Read("reply.msg")));
  // "pid:tid:trace:loaddll:... Loaded L"...\RIVETON.EXE"": the run's process.
  std::string loaded = session.Directory().Read("loaded.log");
  std::istringstream lines(loaded);
  std::string row;
  std::string process;
  std::vector<std::string> ofTheRun;
  std::vector<std::string> all;
  while (std::getline(lines, row)) all.push_back(row);
  for (const std::string& entry : all) {
    if (entry.find("RIVETON.EXE") != std::string::npos && entry.find("Loaded") != std::string::npos)
      process = entry.substr(0, entry.find(':') + 1);
  }
  ASSERT_FALSE(process.empty()) << loaded;
  for (const std::string& entry : all) {
    if (entry.rfind(process, 0) == 0) ofTheRun.push_back(entry);
  }
  for (const std::string& entry : ofTheRun) {
    std::string lower = entry;
    for (char& character : lower) character = static_cast<char>(std::tolower(character));
    EXPECT_EQ(lower.find("user32.dll"), std::string::npos) << entry;
  }
}

TEST_F(WindowsConsole, CtrlCWhileTheRunWorksEndsItAndPutsTheConsoleBack) {
  // The reply is a pipe that the test keeps open and never writes: the run waits in its
  // read, outside any key wait.
  support::TmuxSession session(Wrapped({"reply.msg"}, true));
  std::string pipePath = session.Directory() / "reply.msg";
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  int writer = open(pipePath.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  session.Directory().Write("go", "");
  ASSERT_TRUE(session.WaitForText(" Working...", 30));
  // The banner's last rows are written when the cursor stands under them, in the read.
  ASSERT_TRUE(session.WaitUntil([&] { return session.CursorRow() == 10; }));
  session.SendKeys({"C-c"});
  ASSERT_TRUE(WaitForEnd(session));
  close(writer);
  EXPECT_EQ(session.Directory().Read("status"), std::to_string(CONTROL_C_EXIT_STATUS) + "\n");
  // Outside its reads Wine's console leaves the terminal as it found it, which echoes
  // the interrupt as ^C where the cursor stands.
  std::vector<std::string> screen = session.Screen();
  std::string echoed = "^C";
  echoed.resize(screen[9].size(), ' ');
  EXPECT_EQ(screen[9], echoed);
  screen[9] = std::string(screen[9].size(), ' ');
  ExpectRows(screen, screens::BannerRows());
  ExpectTerminalPutBack(session);
}

TEST_F(WindowsConsole, CtrlCEndsARunThatReadsTheKeyboardForEver) {
  // The reply is the keyboard itself, and Ctrl-C stays the console's break key there.
  // (Keys typed just before the Ctrl-C are left out: Wine's console, which gets the
  // terminal's interrupt too, now and then fails when it comes while it hands keys on.)
  support::TmuxSession session(Wrapped({"kybd:"}));
  ASSERT_TRUE(session.WaitForText(" Working...", 30));
  // Wine's console takes the terminal's keys raw while a read is under way.
  ASSERT_TRUE(session.WaitUntil([&] {
    std::string modes;
    support::Succeeds({"stty", "-a", "-F", session.Format("#{pane_tty}")}, &modes);
    return modes.find("-icanon") != std::string::npos;
  }));
  session.SendKeys({"C-c"});
  ASSERT_TRUE(WaitForEnd(session));
  EXPECT_EQ(session.Directory().Read("status"), std::to_string(CONTROL_C_EXIT_STATUS) + "\n");
  std::vector<std::string> screen = session.Screen();
  screen.resize(screens::BannerRows().size());
  ExpectRows(screen, screens::BannerRows());
  ExpectTerminalPutBack(session);
}

// What MODES.EXE wrote down before the first run and after each of `runs`: the same.
void ExpectConsoleAsItWasAfterEachRun(support::TmuxSession& session, std::size_t runs) {
  std::vector<std::string> lines;
  std::istringstream written(session.Directory().Read("modes.txt"));
  for (std::string line; std::getline(written, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), runs + 1);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], lines[0]) << "after run " << i;
}

TEST_F(WindowsConsole, EveryEndPutsTheConsolesModesCodePagesAndCursorBack) {
  // One console for the runs one after the other, and what a program finds of the
  // console before the first and after each: as it was, every time.
  std::string riveton = WindowsPath(support::WindowsProgramPath("RIVETON.EXE"));
  std::string modes = WindowsPath(support::WindowsProgramPath("MODES.EXE")) + " modes.txt";
  support::TmuxSession session(WrappedCommand(
      support::WineConsoleSequence({modes, riveton, modes, riveton + " missing\\reply.msg", modes,
                                    riveton + " reply.msg", modes, riveton + " nohead.msg", modes}),
      true));
  session.Directory().Write("reply.msg", reply::FileOf(reply::Header{}, {"body"}));
  session.Directory().Write("nohead.msg", REPLY_WITHOUT_HEADER);
  session.Directory().Write("go", "");
  ASSERT_TRUE(session.WaitForText("Press Any Key To Continue...", 30));
  session.SendKeys({"a"});
  ASSERT_TRUE(session.WaitForText("Press Any Key to Quit...", 30));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForEnd(session));
  ExpectConsoleAsItWasAfterEachRun(session, 4);
  EXPECT_EQ(AfterStamp(session.Directory().Read("reply.msg")),
            reply::PersonalisedAfterStamp(reply::Header{}, {"body"}));
  ExpectTerminalPutBack(session);
}

TEST_F(WindowsConsole, ClosingTheConsoleOrShuttingDownPutsItBackAndLeavesTheReply) {
  if (!support::Succeeds({"strace", "-V"}))
    GTEST_SKIP() << "strace is not installed; the test command installs it";
  // The events come as the console sends them, while the run writes its long reply and
  // then waits at its flush; a program finds the console's modes, code pages and cursor
  // before and after as they were.
  std::string riveton = WindowsPath(support::WindowsProgramPath("RIVETON.EXE"));
  std::string control = WindowsPath(support::WindowsProgramPath("CONTROL.EXE"));
  std::string modes = WindowsPath(support::WindowsProgramPath("MODES.EXE")) + " modes.txt";
  std::string sequence = support::WineConsoleSequence(
      {modes, control + " close reply.msg.riveton-new " + riveton + " reply.msg", modes,
       control + " shutdown reply.msg.riveton-new " + riveton + " reply.msg", modes});
  support::TmuxSession session(
      WrappedCommand("strace -f -qq -o /dev/null -e trace=fsync -e "
                     "inject=fsync:delay_enter=3000000:when=1 -- " +
                         sequence,
                     true));
  const std::string input = LargeReply();
  session.Directory().Write("reply.msg", input);
  session.Directory().Write("go", "");
  ASSERT_TRUE(WaitForEnd(session)) << [&] {
    std::string rows;
    for (const std::string& row : session.Screen()) rows += row + "\n";
    return rows + session.Directory().Read("modes.txt");
  }();
  ExpectConsoleAsItWasAfterEachRun(session, 2);
  EXPECT_EQ(session.Directory().Read("reply.msg"), input);
  EXPECT_FALSE(std::filesystem::exists(session.Directory() / "reply.msg.riveton-new"));
  ExpectTerminalPutBack(session);
}

}  // namespace
