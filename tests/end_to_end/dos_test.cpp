// RIVETON.COM in DOSBox: the same output as the Linux program on the same input, its
// screens and key waits, real DOS failures on mounted directories and FAT images,
// the DOS version check, and the faults DOSBox cannot make through RIVFAULT.COM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/support/dosbox.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"

namespace {

using screens::FailureLine;

using support::Command;
using support::DosBoxEnded;
using support::DosBoxRun;
using support::TempDir;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Succeeded(const DosBoxEnded& run) {
  return !run.ended.timedOut && !run.exitToError && run.ended.exitStatus == 0;
}

// What SNAP.COM wrote down.
struct Screen {
  int reads = 0;
  int cursorRow = 0;
  int cursorColumn = 0;
  std::vector<std::string> rows;  // without trailing blanks
};
struct Snapped {
  std::vector<Screen> screens;
  int exitCode = -1;
  int unserved = -1;
  std::vector<std::string> dos2Calls;  // under /DOS1: the functions DOS 1 does not have
};

Snapped ReadSnap(const std::string& text) {
  Snapped snapped;
  std::vector<std::string> lines = LinesOf(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::string word;
    words >> word;
    if (word == "screen") {
      Screen screen;
      int number = 0;
      int rows = 0;
      int columns = 0;
      std::string reads, cursor, rowsWord, columnsWord;
      words >> number >> reads >> screen.reads >> cursor >> screen.cursorRow >>
          screen.cursorColumn >> rowsWord >> rows >> columnsWord >> columns;
      for (int row = 0; row < rows && i + 1 < lines.size(); ++row) {
        std::string cells = lines[++i];
        while (!cells.empty() && cells.back() == ' ') cells.pop_back();
        screen.rows.push_back(cells);
      }
      snapped.screens.push_back(screen);
    } else if (word == "exit") {
      words >> snapped.exitCode;
    } else if (word == "unserved") {
      words >> snapped.unserved;
    } else if (word == "dos2call") {
      words >> word;
      snapped.dos2Calls.push_back(word);
    }
  }
  return snapped;
}

// The rows a screen must show: the given rows, then blank ones.
void ExpectRows(const Screen& screen, const std::vector<std::string>& rows) {
  ASSERT_GE(screen.rows.size(), rows.size());
  for (std::size_t i = 0; i < screen.rows.size(); ++i) {
    EXPECT_EQ(screen.rows[i], i < rows.size() ? rows[i] : "") << "row " << i + 1;
  }
}

// RUN.BAT in DOSBox; the run itself must end cleanly.
DosBoxEnded RunBatch(const TempDir& drive, const std::vector<std::string>& batch,
                     const std::vector<std::string>& setup) {
  DosBoxRun run;
  run.batch = batch;
  run.setup = setup;
  DosBoxEnded ended = support::RunDosBox(drive, run);
  EXPECT_TRUE(Succeeded(ended)) << ended.ended.output << ended.ended.errors;
  return ended;
}

class Dos : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::DosBoxAvailable())
      GTEST_SKIP() << "DOSBox is not installed; the test command installs it";
    for (const char* program : {"RIVETON.COM", "RIVFAULT.COM", "SNAP.COM"}) {
      std::filesystem::copy_file(support::DosProgramPath(program), drive.Path() / program);
    }
  }
  DosBoxEnded Run(const std::vector<std::string>& batch,
                  const std::vector<std::string>& setup = {}) {
    return RunBatch(drive, batch, setup);
  }
  // The Linux program's personalised reply of the same input, after its stamp line.
  std::string LinuxPersonalised(const std::string& input) {
    TempDir elsewhere;
    elsewhere.Write("REPLY.MSG", input);
    Command command;
    command.arguments = {support::RivetonPath(), elsewhere / "REPLY.MSG"};
    support::RunToEnd(command);
    return AfterStamp(elsewhere.Read("REPLY.MSG"));
  }
  static std::string AfterStamp(const std::string& bytes) {
    std::size_t end = bytes.find("\r\n");
    return end == std::string::npos ? "" : bytes.substr(end + 2);
  }
  TempDir drive;
};

TEST_F(Dos, TheSameOutputAsTheLinuxProgramOnTheSameInput) {
  struct Case {
    const char* name;
    std::string input;
  };
  std::ifstream sample(std::string(RIVETON_SOURCE_DIR) + "/examples/REPLY.MSG", std::ios::binary);
  std::string sampleBytes((std::istreambuf_iterator<char>(sample)),
                          std::istreambuf_iterator<char>());
  reply::Header header;
  header.from = "  JOE BLOGGS";
  const Case cases[] = {
      {"the sample", sampleBytes},
      {"no body lines", reply::FileOf(header, {})},
      {"500 body lines of 79 characters", reply::FileOf(header, reply::NumberedBody(500, 79))},
      {"600 body lines", reply::FileOf(header, reply::NumberedBody(600, 60))},
      {"box characters, tabs and long lines",
       reply::FileOf(header, {"\xC9\xCD\xBB\t\xB2", std::string(300, 'w'), "", "\x82t\xe9"})},
  };
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string name = "R" + std::to_string(i) + ".MSG";
    drive.Write(name, cases[i].input);
    batch.push_back("RIVETON.COM C:\\" + name + " > OUT" + std::to_string(i) + ".TXT");
  }
  Run(batch);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string written = drive.Read("R" + std::to_string(i) + ".MSG");
    EXPECT_TRUE(stamp::BeginsWithLine(written));
    EXPECT_EQ(written.find("\r\n"), 36u + std::string(RIVETON_VERSION_TEXT).size())
        << "the stamp line has 40 bytes";
    EXPECT_TRUE(AfterStamp(written) == LinuxPersonalised(cases[i].input)) << "the output differs";
    EXPECT_EQ(drive.Read("OUT" + std::to_string(i) + ".TXT"),
              screens::AsRedirectedOutput(screens::BannerRows()));
  }
  EXPECT_FALSE(std::filesystem::exists(drive.Path() / "R0.$RV"));
}

// A reply whose name has the provisional files' extension: its own provisional file
// takes another, and nothing but the reply is touched.
TEST_F(Dos, AReplyNamedLikeAProvisionalFileIsPersonalisedAndNothingElseRemoved) {
  std::string input = reply::FileOf(reply::Header{}, {"named as the provisional files are"});
  drive.Write("R.$RV", input);
  drive.Write("R.MSG", "another file\r\n");
  Run({"RIVETON.COM C:\\R.$RV > OUT.TXT"});
  EXPECT_TRUE(AfterStamp(drive.Read("R.$RV")) == LinuxPersonalised(input));
  EXPECT_EQ(drive.Read("R.MSG"), "another file\r\n");
  EXPECT_EQ(drive.Read("OUT.TXT"), screens::AsRedirectedOutput(screens::BannerRows()));
  EXPECT_FALSE(std::filesystem::exists(drive.Path() / "R.$RW"));
}

// RIVETON.DOC gives the largest replies that fit, as measured: so many lines of 79, 40
// and 10 characters, or empty ones, with the sample's header at C:\MAIL\WORK\REPLY.MSG.
// Each of them fits; with one line more the run fails with 14 and the reply stays as it
// was.
TEST_F(Dos, TheLargestRepliesTheManualGivesFitAndOneLineMoreGives14) {
  std::ifstream manualFile(support::DosProgramPath("dist-texts/RIVETON.DOC"), std::ios::binary);
  std::string manual((std::istreambuf_iterator<char>(manualFile)),
                     std::istreambuf_iterator<char>());
  manual = std::regex_replace(manual, std::regex("\\s+"), " ");
  std::smatch figures;
  ASSERT_TRUE(std::regex_search(manual, figures,
                                std::regex("fits with up to ([0-9,]+) lines of 79 characters, "
                                           "([0-9,]+) of 40, ([0-9,]+) of 10, or ([0-9,]+) "
                                           "empty lines")))
      << "RIVETON.DOC gives no figures";
  std::ifstream sample(std::string(RIVETON_SOURCE_DIR) + "/examples/REPLY.MSG", std::ios::binary);
  std::vector<std::string> header = LinesOf(
      std::string((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>()));
  header.resize(7);
  struct Case {
    int lines;
    int width;
    bool fits;
  };
  std::vector<Case> cases;
  const int widths[] = {79, 40, 10, 0};
  for (int i = 0; i < 4; ++i) {
    int lines = std::stoi(std::regex_replace(figures[i + 1].str(), std::regex(","), ""));
    cases.push_back({lines, widths[i], true});
    cases.push_back({lines + 1, widths[i], false});
  }
  std::filesystem::create_directories(drive.Path() / "MAIL/WORK");
  std::vector<std::string> batch;
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string n = std::to_string(i);
    std::vector<std::string> lines = header;
    lines.insert(lines.end(), static_cast<std::size_t>(cases[i].lines),
                 std::string(static_cast<std::size_t>(cases[i].width), 'w'));
    inputs.push_back(support::DosLines(lines));
    drive.Write("BIG" + n + ".MSG", inputs.back());
    batch.push_back("COPY C:\\BIG" + n + ".MSG C:\\MAIL\\WORK\\REPLY.MSG > NUL");
    batch.push_back("RIVETON.COM C:\\MAIL\\WORK\\REPLY.MSG > OUT" + n + ".TXT");
    batch.push_back("COPY C:\\MAIL\\WORK\\REPLY.MSG C:\\AFTER" + n + ".MSG > NUL");
  }
  Run(batch);
  std::vector<std::string> failed = screens::BannerRows();
  failed.push_back(FailureLine(14));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::to_string(cases[i].lines) + " lines of " + std::to_string(cases[i].width));
    std::string n = std::to_string(i);
    std::string written = drive.Read("AFTER" + n + ".MSG");
    if (cases[i].fits) {
      EXPECT_EQ(drive.Read("OUT" + n + ".TXT"), screens::AsRedirectedOutput(screens::BannerRows()));
      EXPECT_TRUE(stamp::BeginsWithLine(written));
    } else {
      EXPECT_EQ(drive.Read("OUT" + n + ".TXT"), screens::AsRedirectedOutput(failed));
      EXPECT_TRUE(written == inputs[i]);
    }
  }
}

TEST_F(Dos, RedirectedOutputHasTheLinuxProgramsBytes) {
  Run({"RIVETON.COM < NUL > USAGE.TXT", "RIVETON.COM C:\\NONE\\REPLY.MSG > FAILED.TXT"});
  Command usage;
  usage.arguments = {support::RivetonPath()};
  EXPECT_EQ(drive.Read("USAGE.TXT"), support::RunToEnd(usage).output);
  Command failed;
  failed.arguments = {support::RivetonPath(), "/none/reply.msg"};
  EXPECT_EQ(drive.Read("FAILED.TXT"), support::RunToEnd(failed).output);
}

TEST_F(Dos, ScreensCursorAndKeyWaits) {
  reply::Header header;
  drive.Write("GOOD.MSG", reply::FileOf(header, {"text"}));
  const std::string headerless = "no header\r\nhere\r\n3\r\n4\r\n5\r\n6\r\n7\r\nbody\r\n";
  drive.Write("NOHEAD.MSG", headerless);
  Run({"SNAP.COM USAGE.SCR 1E61 RIVETON.COM", "SNAP.COM GOOD.SCR - RIVETON.COM C:\\GOOD.MSG",
       "SNAP.COM NOHEAD.SCR 1C0D RIVETON.COM c:\\nohead.msg",
       "SNAP.COM NOHEADR.SCR 1C0D RIVETON.COM c:\\nohead.msg > NOHEAD.TXT",
       "SNAP.COM FAILED.SCR - RIVETON.COM C:\\NONE.MSG",
       "SNAP.COM BLANKS.SCR 3B00 RIVETON.COM    "});

  Snapped usage = ReadSnap(drive.Read("USAGE.SCR"));
  ASSERT_EQ(usage.screens.size(), 2u);  // while waiting, and after the end
  ExpectRows(usage.screens[0], screens::UsageRows());
  EXPECT_EQ(usage.screens[0].reads, 1);
  EXPECT_EQ(usage.screens[0].cursorRow, 18);
  EXPECT_EQ(usage.screens[0].cursorColumn, 1);
  EXPECT_EQ(usage.exitCode, 2);  // no reply named
  EXPECT_EQ(usage.unserved, 0);

  Snapped good = ReadSnap(drive.Read("GOOD.SCR"));
  ASSERT_EQ(good.screens.size(), 1u) << "no key was awaited";
  ExpectRows(good.screens[0], screens::BannerRows());
  EXPECT_EQ(good.screens[0].cursorRow, 10);
  EXPECT_EQ(good.screens[0].cursorColumn, 1);
  EXPECT_EQ(good.exitCode, 0);

  const std::vector<std::string> noHeaderRows = screens::MissingHeaderRows("C:\\NOHEAD.MSG");
  Snapped noHeader = ReadSnap(drive.Read("NOHEAD.SCR"));
  ASSERT_EQ(noHeader.screens.size(), 2u);
  ExpectRows(noHeader.screens[0], noHeaderRows);
  EXPECT_EQ(noHeader.screens[0].cursorRow, 10);
  EXPECT_EQ(noHeader.unserved, 0);
  EXPECT_EQ(drive.Read("NOHEAD.MSG"), headerless);

  // Output redirected, the keyboard live: the key is still awaited, from the keyboard.
  Snapped noHeaderRedirected = ReadSnap(drive.Read("NOHEADR.SCR"));
  ASSERT_EQ(noHeaderRedirected.screens.size(), 2u) << "no key was awaited";
  EXPECT_EQ(noHeaderRedirected.screens[0].reads, 1);
  EXPECT_EQ(noHeaderRedirected.unserved, 0);
  EXPECT_EQ(noHeaderRedirected.exitCode, 1);
  EXPECT_EQ(drive.Read("NOHEAD.TXT"), screens::AsRedirectedOutput(screens::BannerRows()) +
                                          screens::AsRedirectedOutput(noHeaderRows));

  Snapped failed = ReadSnap(drive.Read("FAILED.SCR"));
  ASSERT_EQ(failed.screens.size(), 1u);
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(FailureLine(53));
  ExpectRows(failed.screens[0], rows);
  EXPECT_EQ(failed.screens[0].cursorRow, 11);

  Snapped blanks = ReadSnap(drive.Read("BLANKS.SCR"));
  ASSERT_EQ(blanks.screens.size(), 2u);
  ExpectRows(blanks.screens[0], screens::UsageRows());
  EXPECT_EQ(blanks.unserved, 0);

  // The errorlevel is the run's outcome, as on the other hosts.
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(noHeader.exitCode, 1);
  EXPECT_EQ(failed.exitCode, 53);
  EXPECT_EQ(blanks.exitCode, 2);
}

// A batch file tells the ends apart with IF ERRORLEVEL, which holds for the errorlevel
// and every one above it: CHECK.BAT N N+1 NAME writes NAME and N when the errorlevel is
// N, NAME and OTHER otherwise.
TEST_F(Dos, ABatchFileTellsTheEndsByTheirErrorlevel) {
  drive.Write("CHECK.BAT",
              support::DosLines({"IF ERRORLEVEL %2 GOTO OTHER", "IF ERRORLEVEL %1 GOTO SAME",
                                 ":OTHER", "ECHO %3 OTHER>> EL.TXT", "GOTO END", ":SAME",
                                 "ECHO %3 %1>> EL.TXT", ":END"}));
  drive.Write("GOOD.MSG", reply::FileOf(reply::Header{}, {"text"}));
  drive.Write("NOHEAD.MSG", "no header\r\nhere\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
  // A personalised reply as a Unix editor saves it, its lines ended by LF alone.
  std::string inLineFeeds = "\xC8 RIVETON v0.9 \xBC  (08:01:02, 01-02-2025)\n";
  for (const std::string& line : LinesOf(LinuxPersonalised(reply::FileOf(reply::Header{}, {"x"}))))
    inLineFeeds += line + "\n";
  drive.Write("LF.MSG", inLineFeeds);
  struct Case {
    const char* name;
    const char* command;
    int errorlevel;
  };
  const Case cases[] = {
      {"PERSONALISED", "RIVETON.COM C:\\GOOD.MSG", 0},
      {"ALREADY", "RIVETON.COM C:\\GOOD.MSG", 0},
      {"ALREADLF", "RIVETON.COM C:\\LF.MSG", 0},
      {"NOHEADER", "RIVETON.COM C:\\NOHEAD.MSG < NUL", 1},
      {"USAGE", "RIVETON.COM < NUL", 2},
      {"MISSING", "RIVETON.COM C:\\NONE.MSG", 53},
      {"NODIR", "RIVETON.COM C:\\NONE\\REPLY.MSG", 76},
      {"SEPARATOR", "RIVETON.COM C:\\GOOD.MSG\\", 75},
  };
  std::vector<std::string> batch;
  std::string expected;
  for (const Case& c : cases) {
    batch.push_back(std::string(c.command) + " > " + c.name + ".TXT");
    batch.push_back("CALL CHECK.BAT " + std::to_string(c.errorlevel) + " " +
                    std::to_string(c.errorlevel + 1) + " " + c.name);
    expected += std::string(c.name) + " " + std::to_string(c.errorlevel) + "\r\n";
  }
  Run(batch);
  EXPECT_EQ(drive.Read("EL.TXT"), expected);
  EXPECT_EQ(drive.Read("ALREADY.TXT"), screens::AsRedirectedOutput(screens::BannerRows()) +
                                           screens::ALREADY_PERSONALISED + "\r\n");
  EXPECT_EQ(drive.Read("ALREADLF.TXT"), screens::AsRedirectedOutput(screens::BannerRows()) +
                                            screens::ALREADY_PERSONALISED_IN_LINE_FEEDS + "\r\n");
  EXPECT_TRUE(drive.Read("LF.MSG") == inLineFeeds);
}

// The rows stand together on the screen, right above the cursor, which is in column 1.
void ExpectRowsAboveTheCursor(const Screen& screen, const std::vector<std::string>& rows) {
  ASSERT_EQ(screen.cursorColumn, 1);
  int first = screen.cursorRow - 1 - static_cast<int>(rows.size());
  ASSERT_GE(first, 0);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(screen.rows[first + i], rows[i]) << "row " << first + i + 1;
}

// Help and the version print where the cursor stands and end at once, whether the
// output is the screen or a file: no key is served, and a wait would never end.
TEST_F(Dos, HelpAndVersionEndAtOnceOnTheScreenAndRedirected) {
  const std::vector<std::string> help = screens::HelpRows(screens::Host::Dos);
  struct Case {
    const char* switches;
    const std::vector<std::string>* rows;
  };
  const Case cases[] = {{"/?", &help},
                        {"--help", &help},
                        {"-h", &help},
                        {"--version", &screens::VERSION_ROWS},
                        {"-V", &screens::VERSION_ROWS}};
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i);
    batch.push_back("SNAP.COM S" + n + ".SCR - RIVETON.COM " + cases[i].switches);
    batch.push_back("RIVETON.COM " + std::string(cases[i].switches) + " > OUT" + n + ".TXT");
  }
  Run(batch);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].switches);
    std::string n = std::to_string(i);
    Snapped snapped = ReadSnap(drive.Read("S" + n + ".SCR"));
    ASSERT_EQ(snapped.screens.size(), 1u) << "a key was awaited";
    ExpectRowsAboveTheCursor(snapped.screens[0], *cases[i].rows);
    EXPECT_EQ(snapped.exitCode, 0);
    EXPECT_EQ(drive.Read("OUT" + n + ".TXT"), screens::AsRedirectedOutput(*cases[i].rows));
  }
}

TEST_F(Dos, FailuresOfAMountedDirectory) {
  std::filesystem::create_directory(drive.Path() / "SUB");
  drive.Write("SHORT.MSG", "1\r\n2\r\n3\r\n");
  struct Case {
    std::string path;
    std::string line;
  };
  const Case cases[] = {
      {"C:\\NONE.MSG", FailureLine(53)},  {"C:\\NONE\\REPLY.MSG", FailureLine(76)},
      {"C:\\SUB", FailureLine(75)},       {"C:\\*.MSG", FailureLine(64)},
      {"C:\\SHORT.MSG", FailureLine(62)}, {"C:\\A+B.MSG", FailureLine(64)},
      {"C:\\A.B.C", FailureLine(64)},
  };
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    batch.push_back("RIVETON.COM " + cases[i].path + " > OUT" + std::to_string(i) + ".TXT");
  }
  Run(batch);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    std::vector<std::string> rows = screens::BannerRows();
    rows.push_back(cases[i].line);
    EXPECT_EQ(drive.Read("OUT" + std::to_string(i) + ".TXT"), screens::AsRedirectedOutput(rows));
  }
  EXPECT_EQ(drive.Read("SHORT.MSG"), "1\r\n2\r\n3\r\n");
}

// A name longer than eight plus three is fitted as DOS's own commands fit it (TYPE here):
// the characters past eight before the dot and past three behind it are dropped.
TEST_F(Dos, ANameLongerThanEightPlusThreeIsTheFileDosFindsForIt) {
  struct Case {
    const char* typed;
    const char* file;
  };
  const Case cases[] = {{"C:\\REPLYMSG1", "REPLYMSG"},
                        {"C:\\REPLY.MSGX", "REPLY.MSG"},
                        {"C:\\DIRECTORYNAME\\LONGFILENAME.TEXT", "DIRECTOR/LONGFILE.TEX"}};
  std::filesystem::create_directory(drive.Path() / "DIRECTOR");
  std::vector<std::string> batch;
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i);
    inputs.push_back(reply::FileOf(reply::Header{}, {"in the file " + std::string(cases[i].file)}));
    drive.Write(cases[i].file, inputs[i]);
    batch.push_back("TYPE " + std::string(cases[i].typed) + " > TYPED" + n + ".TXT");
    batch.push_back("RIVETON.COM " + std::string(cases[i].typed) + " > OUT" + n + ".TXT");
  }
  Run(batch);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].typed);
    std::string n = std::to_string(i);
    EXPECT_TRUE(drive.Read("TYPED" + n + ".TXT") == inputs[i]) << "DOS's TYPE read another file";
    EXPECT_EQ(drive.Read("OUT" + n + ".TXT"), screens::AsRedirectedOutput(screens::BannerRows()));
    EXPECT_TRUE(AfterStamp(drive.Read(cases[i].file)) == LinuxPersonalised(inputs[i]));
  }
}

// ---- FAT images ----

// mkfs.fat lives in /usr/sbin, which a user's PATH may lack.
std::string MakeFat() {
  return std::filesystem::exists("/usr/sbin/mkfs.fat") ? "/usr/sbin/mkfs.fat" : "mkfs.fat";
}

TEST_F(Dos, AttributesOnAFatImage) {
  std::string image = drive / "ATTRS.IMG";
  ASSERT_TRUE(support::Succeeds({MakeFat(), "-C", image, "1440"})) << "mkfs.fat from dosfstools";
  std::string input = reply::FileOf(reply::Header{}, {"on a floppy"});
  drive.Write("INPUT.MSG", input);
  for (const char* name : {"HIDDEN.MSG", "SYSTEM.MSG", "READONLY.MSG", "PLAIN.MSG"}) {
    ASSERT_TRUE(
        support::Succeeds({"mcopy", "-i", image, drive / "INPUT.MSG", std::string("::") + name}));
  }
  ASSERT_TRUE(support::Succeeds({"mattrib", "-i", image, "+h", "::HIDDEN.MSG"}));
  ASSERT_TRUE(support::Succeeds({"mattrib", "-i", image, "+s", "::SYSTEM.MSG"}));
  ASSERT_TRUE(support::Succeeds({"mattrib", "-i", image, "+r", "::READONLY.MSG"}));
  Run({"RIVETON.COM A:\\HIDDEN.MSG > HIDDEN.TXT", "RIVETON.COM A:\\SYSTEM.MSG > SYSTEM.TXT",
       "RIVETON.COM A:\\READONLY.MSG > READONLY.TXT", "RIVETON.COM A:\\PLAIN.MSG > PLAIN.TXT"},
      {"imgmount a \"" + image + "\" -t floppy"});
  struct Case {
    const char* name;
    std::string line;
  };
  for (const Case& c : {Case{"HIDDEN", FailureLine(53)}, Case{"SYSTEM", FailureLine(53)},
                        Case{"READONLY", FailureLine(75)}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows = screens::BannerRows();
    rows.push_back(c.line);
    EXPECT_EQ(drive.Read(std::string(c.name) + ".TXT"), screens::AsRedirectedOutput(rows));
    std::string content;
    ASSERT_TRUE(
        support::Succeeds({"mtype", "-i", image, std::string("::") + c.name + ".MSG"}, &content));
    EXPECT_EQ(content, input);
  }
  EXPECT_EQ(drive.Read("PLAIN.TXT"), screens::AsRedirectedOutput(screens::BannerRows()));
  std::string listing;
  ASSERT_TRUE(support::Succeeds({"mdir", "-i", image, "-a", "::"}, &listing));
  EXPECT_EQ(listing.find("$RV"), std::string::npos) << listing;
}

TEST_F(Dos, AFullFatImageGives61AndKeepsTheReply) {
  std::string image = drive / "FULL.IMG";
  ASSERT_TRUE(support::Succeeds({MakeFat(), "-C", image, "160"}));
  std::string input = reply::FileOf(reply::Header{}, reply::NumberedBody(60, 70));
  drive.Write("INPUT.MSG", input);
  ASSERT_TRUE(support::Succeeds({"mcopy", "-i", image, drive / "INPUT.MSG", "::REPLY.MSG"}));
  // Fill the rest of the disk but for one cluster.
  std::string listing;
  ASSERT_TRUE(support::Succeeds({"mdir", "-i", image, "::"}, &listing));
  // mdir groups the digits: "143 360 bytes free".
  std::size_t at = listing.find(" bytes free");
  ASSERT_NE(at, std::string::npos) << listing;
  std::size_t start = listing.rfind('\n', at) + 1;
  std::string digits;
  for (char c : listing.substr(start, at - start)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  ASSERT_FALSE(digits.empty()) << listing;
  long freeBytes = std::stol(digits);
  drive.Write("FILLER", std::string(static_cast<std::size_t>(freeBytes - 512), 'f'));
  ASSERT_TRUE(support::Succeeds({"mcopy", "-i", image, drive / "FILLER", "::FILLER"}));
  Run({"RIVETON.COM A:\\REPLY.MSG > OUT.TXT"}, {"imgmount a \"" + image + "\" -t floppy"});
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(FailureLine(61));
  EXPECT_EQ(drive.Read("OUT.TXT"), screens::AsRedirectedOutput(rows));
  std::string content;
  ASSERT_TRUE(support::Succeeds({"mtype", "-i", image, "::REPLY.MSG"}, &content));
  EXPECT_TRUE(content == input) << "the reply changed";
  ASSERT_TRUE(support::Succeeds({"mdir", "-i", image, "-a", "::"}, &listing));
  EXPECT_EQ(listing.find("$RV"), std::string::npos) << listing;
}

TEST_F(Dos, RefusalsOfAMountedDirectoryToAUserWithoutWriteAccess) {
  bool root = geteuid() == 0;
  if (root && !support::Succeeds({"sh", "-c", "command -v setpriv"}))
    GTEST_SKIP() << "no setpriv to run DOSBox as another user";
  if (!root) GTEST_SKIP() << "runs DOSBox as the user nobody, which needs root to start it";
  std::string input = reply::FileOf(reply::Header{}, {"not yours"});
  drive.Write("REPLY.MSG", input);
  std::filesystem::permissions(
      drive.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                        std::filesystem::perms::others_exec);
  TempDir writable;
  std::filesystem::permissions(writable.Path(), std::filesystem::perms::all);
  DosBoxRun run;
  run.batch = {"RIVETON.COM C:\\REPLY.MSG > D:\\OUT.TXT"};
  run.extraMounts = {"D:" + writable.Path().string()};
  run.wrapper = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  DosBoxEnded ended = support::RunDosBox(drive, run);
  ASSERT_TRUE(Succeeded(ended)) << ended.ended.output << ended.ended.errors;
  // The directory refuses the provisional file. DOSBox reports a refused creation as
  // DOS error 2, which the creation rules turn into 53.
  EXPECT_NE((ended.ended.output + ended.ended.errors).find("file creation failed"),
            std::string::npos);
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(FailureLine(53));
  EXPECT_EQ(writable.Read("OUT.TXT"), screens::AsRedirectedOutput(rows));
  EXPECT_EQ(drive.Read("REPLY.MSG"), input);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive.Path()),
                          std::filesystem::directory_iterator()),
            5)
      << "RIVETON.COM, RIVFAULT.COM, SNAP.COM, RUN.BAT and the reply, nothing more";
}

TEST_F(Dos, DosBefore2Point10IsRefused) {
  drive.Write("REPLY.MSG", reply::FileOf(reply::Header{}, {"text"}));
  Run({"RIVETON.COM C:\\REPLY.MSG > OLD.TXT"}, {"ver set 2 0"});
  EXPECT_EQ(drive.Read("OLD.TXT"), "Requires DOS 2.10 or later\r\n");
  EXPECT_EQ(drive.Read("REPLY.MSG").substr(0, 5), " ====");
  // On DOS 1 itself, which answers the version call with 0: the refusal, and nothing on
  // the way that DOS 1 does not have (such as 4Ch to end).
  Run({"SNAP.COM /DOS1 DOS1.SCR - RIVETON.COM C:\\REPLY.MSG"});
  Snapped dos1 = ReadSnap(drive.Read("DOS1.SCR"));
  ASSERT_EQ(dos1.screens.size(), 1u);
  const std::vector<std::string>& rows = dos1.screens[0].rows;
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Requires DOS 2.10 or later"), rows.end());
  EXPECT_EQ(dos1.dos2Calls, std::vector<std::string>{});
  EXPECT_EQ(dos1.exitCode, 0);
  EXPECT_EQ(drive.Read("REPLY.MSG").substr(0, 5), " ====");
  Run({"RIVETON.COM C:\\REPLY.MSG > NEW.TXT"}, {"ver set 2 10"});
  EXPECT_EQ(drive.Read("NEW.TXT"), screens::AsRedirectedOutput(screens::BannerRows()));
  EXPECT_TRUE(stamp::BeginsWithLine(drive.Read("REPLY.MSG")));
}

// ---- Faults DOSBox cannot make ----

struct PlannedFault {
  const char* name;
  std::string plan;          // a line of RIVFAULT.TXT
  std::string line;          // the failure line it must give
  std::string answers = {};  // when not empty, RIVFAULT.LOG: the handler's answers as DOS took them
};

// Runs RIVFAULT.COM once for each fault, in one DOSBox, each time on a fresh copy of the
// reply: the failure's line, the reply as it was, no provisional file left.
void ExpectPlannedFaults(const TempDir& drive, const std::vector<PlannedFault>& faults,
                         const std::vector<std::string>& setup) {
  std::string input = reply::FileOf(reply::Header{}, {"the reply as written"});
  drive.Write("ORIGINAL.MSG", input);
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    std::string n = std::to_string(i);
    drive.Write("PLAN" + n + ".TXT", faults[i].plan + "\r\n");
    batch.push_back("COPY ORIGINAL.MSG REPLY.MSG > NUL");
    batch.push_back("COPY PLAN" + n + ".TXT RIVFAULT.TXT > NUL");
    batch.push_back("RIVFAULT.COM C:\\REPLY.MSG > OUT" + n + ".TXT");
    batch.push_back("COPY REPLY.MSG AFTER" + n + ".MSG > NUL");
    batch.push_back("IF EXIST REPLY.$RV COPY REPLY.$RV LEFT" + n + ".MSG > NUL");
    batch.push_back("IF EXIST REPLY.$RV DEL REPLY.$RV");
    batch.push_back("IF EXIST RIVFAULT.LOG COPY RIVFAULT.LOG ANS" + n + ".TXT > NUL");
    batch.push_back("IF EXIST RIVFAULT.LOG DEL RIVFAULT.LOG");
  }
  RunBatch(drive, batch, setup);
  for (std::size_t i = 0; i < faults.size(); ++i) {
    SCOPED_TRACE(faults[i].name);
    std::string n = std::to_string(i);
    std::vector<std::string> rows = screens::BannerRows();
    rows.push_back(faults[i].line);
    EXPECT_EQ(drive.Read("OUT" + n + ".TXT"), screens::AsRedirectedOutput(rows));
    EXPECT_EQ(drive.Read("AFTER" + n + ".MSG"), input);
    EXPECT_FALSE(std::filesystem::exists(drive.Path() / ("LEFT" + n + ".MSG")))
        << "a provisional file was left";
    if (!faults[i].answers.empty()) {
      EXPECT_EQ(drive.Read("ANS" + n + ".TXT"), faults[i].answers + "\r\n");
    }
  }
}

// DOS's own transfers, written down by RIVFAULT.COM as it hands each read and write of
// a file to DOS: 512 bytes at a time, as DOS programs move them, whatever the host's
// build does.
TEST_F(Dos, FilesAreReadAndWrittenIn512ByteTransfers) {
  std::vector<std::string> body(20, std::string(70, 'b'));  // about 1.5 KB
  drive.Write("REPLY.MSG", reply::FileOf(reply::Header{}, body));
  drive.Write("RIVFAULT.TXT", "3F 0 T 0\r\n40 0 T 0\r\n");
  Run({"RIVFAULT.COM C:\\REPLY.MSG > OUT.TXT"});
  EXPECT_EQ(drive.Read("OUT.TXT"), screens::AsRedirectedOutput(screens::BannerRows()));
  std::string written = drive.Read("REPLY.MSG");
  ASSERT_TRUE(stamp::BeginsWithLine(written));
  // Reading asks for 512 until the end; writing hands over 512 at a time and the rest
  // at closing. The plan itself is read before the first call is written down.
  std::string expected;
  std::size_t size = reply::FileOf(reply::Header{}, body).size();
  for (std::size_t read = 0; read < size; read += 512) expected += "3F 0200\r\n";
  expected += "3F 0200\r\n";  // the read that finds the end
  for (std::size_t left = written.size(); left > 0; left -= std::min<std::size_t>(left, 512)) {
    char line[16];
    std::snprintf(line, sizeof line, "40 %04zX\r\n", std::min<std::size_t>(left, 512));
    expected += line;
  }
  EXPECT_EQ(drive.Read("RIVFAULT.LOG"), expected);
}

TEST_F(Dos, CriticalErrorsAndSharingViolationsAtEveryStep) {
  ExpectPlannedFaults(
      drive,
      {
          {"drive not ready at open", "3D 1 C 02", FailureLine(71)},
          {"unknown media at open", "3D 1 C 07", FailureLine(72)},
          {"general failure at open", "3D 1 C 0C", FailureLine(57)},
          {"unknown unit at open", "3D 1 C 01", FailureLine(68)},
          {"sharing violation at open", "3D 1 X 20", FailureLine(70)},
          {"lock violation at read", "3F 1 X 21", FailureLine(70)},
          {"data error at read", "3F 1 C 04", FailureLine(57)},
          {"drive not ready at the removal check", "4E 1 C 02", FailureLine(71)},
          {"write-protected at creation", "5B 1 C 00", FailureLine(70)},
          {"access denied at creation", "5B 1 E 05", FailureLine(75)},
          {"write-protected at write", "40 1 C 00", FailureLine(70)},
          {"write fault at write", "40 1 C 0A", FailureLine(25)},
          {"sector not found at write", "40 1 C 08", FailureLine(57)},
          {"drive not ready at closing", "3E 2 C 02", FailureLine(71)},
          {"write-protected at the delete before the rename", "41 2 C 00", FailureLine(70)},
      },
      {});
}

// DOS 3 and later tell the handler which answers they allow besides abort (AH bits 3 to
// 5); a fail that is not allowed becomes abort, and DOS ends the program itself, without
// the end of the run. Each combination, where a drive is not ready at the open, and
// ignore at the steps where a provisional file is open.
TEST_F(Dos, TheCriticalErrorAnswerIsOneDosAllows) {
  const std::string notReady = FailureLine(71);
  const std::string aborted = "RIVFAULT: DOS ends the program (abort)";
  const std::string fail = "answered fail, taken as fail";
  const std::string ignore = "answered ignore, taken as ignore";
  const std::string abort = "answered fail, taken as abort";
  ExpectPlannedFaults(
      drive,
      {
          {"fail, retry and ignore allowed", "3D 1 C 02 FRI", notReady, fail},
          {"fail and retry allowed", "3D 1 C 02 FR", notReady, fail},
          {"fail and ignore allowed", "3D 1 C 02 FI", notReady, fail},
          {"fail allowed", "3D 1 C 02 F", notReady, fail},
          {"retry and ignore allowed", "3D 1 C 02 RI", notReady, ignore},
          {"ignore allowed", "3D 1 C 02 I", notReady, ignore},
          {"retry allowed: nothing but fail is left", "3D 1 C 02 R", aborted, abort},
          {"abort alone: nothing but fail is left", "3D 1 C 02 A", aborted, abort},
          {"ignore allowed, write-protected at a write", "40 1 C 00 RI", FailureLine(70), ignore},
          {"ignore allowed, at the closing", "3E 2 C 02 I", notReady, ignore},
          {"ignore allowed, at the delete before the rename", "41 2 C 00 I", FailureLine(70),
           ignore},
      },
      {});
}

TEST_F(Dos, OnDos2TheHandlerAnswersIgnoreAndTheCallStillFails) {
  const std::string ignore = "answered ignore, taken as ignore";
  ExpectPlannedFaults(
      drive,
      {
          {"drive not ready at open", "3D 1 C 02", FailureLine(71), ignore},
          {"general failure at read", "3F 1 C 0C", FailureLine(57), ignore},
          {"write-protected at write", "40 1 C 00", FailureLine(70), ignore},
          // DOS 2 has no bits for the allowed answers; ignore is always one of them.
          {"no answers named", "3D 1 C 02 A", FailureLine(71), ignore},
      },
      {"ver set 2 10"});
}

TEST_F(Dos, ARenameThatFailsAfterTheDeleteKeepsTheNewReply) {
  std::string input = reply::FileOf(reply::Header{}, {"the reply as written"});
  drive.Write("REPLY.MSG", input);
  drive.Write("RIVFAULT.TXT", "56 1 C 02\r\n");
  Run({"RIVFAULT.COM C:\\REPLY.MSG > OUT.TXT"});
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(FailureLine(71));
  EXPECT_EQ(drive.Read("OUT.TXT"), screens::AsRedirectedOutput(rows));
  // DOS renames onto no existing name: in the window between the delete and the
  // rename, the whole new reply is in the provisional file.
  EXPECT_FALSE(std::filesystem::exists(drive.Path() / "REPLY.MSG"));
  EXPECT_EQ(AfterStamp(drive.Read("REPLY.$RV")), LinuxPersonalised(input));
}

// ---- The BBS archive (RIVET11.ZIP for 1.1) ----

// The archive of the build, unpacked into `folder` of the drive.
void Unpack(const TempDir& drive, const std::string& folder) {
  std::filesystem::create_directory(drive.Path() / folder);
  ASSERT_TRUE(support::Succeeds(
      {"unzip", "-q", support::DosProgramPath(RIVETON_BBS_ARCHIVE), "-d", drive / folder}))
      << "unzip, and " RIVETON_BBS_ARCHIVE " of the dist target";
}

// The lines of an indented example in RIVETON.DOC: those after `intro` and a blank line,
// up to the next line of the running text (indented by two only), without their indent
// of four and without the blank lines at their end.
std::vector<std::string> Example(const std::vector<std::string>& lines, const std::string& intro) {
  auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.size() >= intro.size() &&
           line.compare(line.size() - intro.size(), intro.size(), intro) == 0;
  });
  std::vector<std::string> example;
  if (at == lines.end()) return example;
  for (at += 2; at != lines.end(); ++at) {
    if (at->size() > 2 && at->compare(0, 2, "  ") == 0 && (*at)[2] != ' ') break;
    example.push_back(at->size() > 4 ? at->substr(4) : "");
  }
  while (!example.empty() && example.back().empty()) example.pop_back();
  return example;
}

TEST_F(Dos, TheManualsExampleIsWhatTheProgramWrites) {
  Unpack(drive, "ARCHIVE");
  std::vector<std::string> manual = LinesOf(drive.Read("ARCHIVE/RIVETON.DOC"));
  std::vector<std::string> input = Example(manual, "A reply that begins");
  std::vector<std::string> shown = Example(manual, "becomes");
  ASSERT_EQ(input.size(), 10u);
  ASSERT_FALSE(shown.empty());
  drive.Write("EXAMPLE.MSG", support::DosLines(input));
  Run({"ARCHIVE\\RIVETON.COM C:\\EXAMPLE.MSG > NUL"});
  std::vector<std::string> written = LinesOf(drive.Read("EXAMPLE.MSG"));
  ASSERT_FALSE(written.empty());
  while (!written.empty() && written.back().empty()) written.pop_back();
  // The stamp line of the example has a time and date of its own.
  EXPECT_EQ(stamp::WithoutTimeAndDate(written[0]), stamp::WithoutTimeAndDate(shown[0]));
  EXPECT_EQ(std::vector<std::string>(written.begin() + 1, written.end()),
            std::vector<std::string>(shown.begin() + 1, shown.end()));
}

// The manual's way to try it: RIVETON REPLY.MSG in the directory of the unpacked archive
// personalises the sample it holds.
TEST_F(Dos, TheManualsTryItPersonalisesTheArchivesSample) {
  Unpack(drive, "ARCHIVE");
  std::string manual = drive.Read("ARCHIVE/RIVETON.DOC");
  ASSERT_NE(manual.find("RIVETON REPLY.MSG personalises the sample"), std::string::npos);
  std::string sample = drive.Read("ARCHIVE/REPLY.MSG");
  Run({"CD \\ARCHIVE", "RIVETON REPLY.MSG > NUL", "CD \\"});
  EXPECT_TRUE(AfterStamp(drive.Read("ARCHIVE/REPLY.MSG")) == LinuxPersonalised(sample));
}

TEST_F(Dos, TheManualsHelpAndVersionAreWhatTheProgramPrints) {
  Unpack(drive, "ARCHIVE");
  std::vector<std::string> manual = LinesOf(drive.Read("ARCHIVE/RIVETON.DOC"));
  Run({"ARCHIVE\\RIVETON.COM /? > HELP.TXT", "ARCHIVE\\RIVETON.COM --version > VERSION.TXT"});
  std::vector<std::string> help = LinesOf(drive.Read("HELP.TXT"));
  ASSERT_GT(help.size(), 5u);
  // After the title rows, which section 6.1 shows, and the blank row after them.
  EXPECT_EQ(Example(manual, "the same first four rows and:"),
            std::vector<std::string>(help.begin() + 5, help.end()));
  EXPECT_EQ(Example(manual, "RIVETON --version (or RIVETON -V) prints"),
            LinesOf(drive.Read("VERSION.TXT")));
}

// The BBS archive made from sources without git history of their own (a release tarball,
// also one unpacked inside another work tree): dated from the newest changelog entry,
// the same bytes at every making.
TEST(DosArchive, WithoutGitHistoryIsDatedByTheNewestChangelogEntry) {
  if (!support::Succeeds({"dpkg-parsechangelog", "--version"}))
    GTEST_SKIP() << "dpkg-parsechangelog (dpkg-dev) is missing; the test command installs it";
  TempDir work;
  const std::string sources = work / "outer/riveton-1.1";
  std::filesystem::create_directories(sources + "/debian");
  std::filesystem::create_directories(sources + "/examples");
  std::filesystem::copy_file(std::string(RIVETON_SOURCE_DIR) + "/examples/REPLY.MSG",
                             sources + "/examples/REPLY.MSG");
  std::ifstream real(std::string(RIVETON_SOURCE_DIR) + "/debian/changelog");
  std::string older((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
  work.Write("outer/riveton-1.1/debian/changelog",
             "riveton (1.1-2) unstable; urgency=medium\n\n  * Newer.\n\n"
             " -- A Packager <a@example.org>  Sat, 02 Jan 2027 10:00:01 +0100\n\n" +
                 older);
  // An unrelated history around the sources.
  ASSERT_TRUE(support::Succeeds({"git", "init", "-q", work / "outer"}));
  ASSERT_TRUE(support::Succeeds({"git", "-C", work / "outer", "-c", "user.name=x", "-c",
                                 "user.email=x@example.org", "commit", "-q", "--allow-empty", "-m",
                                 "elsewhere", "--date", "2001-01-01T00:00:00Z"}));
  std::string timestamp;
  ASSERT_TRUE(support::Succeeds(
      {"dpkg-parsechangelog", "-l", sources + "/debian/changelog", "-S", "Timestamp"}, &timestamp));

  std::vector<std::string> archives;
  for (const char* name : {"ONE", "TWO"}) {
    std::string archive = work / (std::string(name) + ".ZIP");
    ASSERT_TRUE(support::Succeeds(
        {"env", "-u", "SOURCE_DATE_EPOCH", "TZ=Pacific/Kiritimati", "cmake",
         "-DSOURCE_DIR=" + sources, "-DTEXTS=" + support::DosProgramPath("dist-texts"),
         "-DPROGRAM=" + support::DosProgramPath("RIVETON.COM"), "-DSTAGE=" + (work / name),
         "-DARCHIVE=" + archive, "-P", std::string(RIVETON_SOURCE_DIR) + "/cmake/dos-dist.cmake"}));
    EXPECT_EQ(work.Read(std::string(name) + ".ZIP.epoch"), timestamp);
    std::string checked;
    EXPECT_TRUE(support::Succeeds({std::string(RIVETON_SOURCE_DIR) + "/tools/check-dos-archive",
                                   archive, support::DosProgramPath("RIVETON.COM"),
                                   std::string(RIVETON_VERSION_TEXT).substr(1), sources},
                                  &checked))
        << checked;
    archives.push_back(work.Read(std::string(name) + ".ZIP"));
  }
  EXPECT_TRUE(archives[0] == archives[1]) << "two makings gave different bytes";
}

// An editor for the tests: it writes the text screen, characters and colours, to
// SCREEN.TXT and returns.
constexpr char SCREEN_WRITING_CODE[] =
    "\xB4\x3C"      // mov ah,3Ch: create
    "\x31\xC9"      // xor cx,cx
    "\xBA\x24\x01"  // mov dx,0124h: the name below
    "\xCD\x21"      // int 21h
    "\x89\xC3"      // mov bx,ax
    "\x1E"          // push ds
    "\xB8\x00\xB8"  // mov ax,B800h
    "\x8E\xD8"      // mov ds,ax
    "\xB4\x40"      // mov ah,40h: write
    "\xB9\xA0\x0F"  // mov cx,4000: 25 rows of 80 cells
    "\x31\xD2"      // xor dx,dx
    "\xCD\x21"      // int 21h
    "\x1F"          // pop ds
    "\xB4\x3E"      // mov ah,3Eh: close
    "\xCD\x21"      // int 21h
    "\xB8\x00\x4C"  // mov ax,4C00h
    "\xCD\x21"      // int 21h
    "SCREEN.TXT";   // and the NUL that ends the literal
const std::string SCREEN_WRITING_EDITOR(SCREEN_WRITING_CODE, sizeof SCREEN_WRITING_CODE);

// Row `row` (from 1) of a text screen as the editor above wrote it, without its blanks
// at the end.
std::string ScreenRow(const std::string& cells, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    std::size_t at = (static_cast<std::size_t>(row - 1) * 80 + column) * 2;
    if (at < cells.size()) text += cells[at];
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// RIVEDIT.BAT as the reply editor a mail reader calls with the reply's path: RIVETON.COM
// of the archive on the file, then the editor (here one that writes down the screen and
// returns), so that the user writes beneath the frame. The reader calls it again on each
// edit: the second run finds the reply personalised, says so, waits for no key (a key
// wait would hold DOSBox until its timeout) and leaves it as it was.
TEST_F(Dos, TheArchivesBatchFilePersonalisesTheReplyBeforeTheEditor) {
  Unpack(drive, "RIVETON");
  ASSERT_EQ(SCREEN_WRITING_EDITOR.find("SCREEN"), 0x24u);
  drive.Write("EDIT.COM", SCREEN_WRITING_EDITOR);
  std::filesystem::create_directory(drive.Path() / "WORK");
  std::string input = reply::FileOf(reply::Header{}, {"DW> the message answered"});
  drive.Write("WORK/REPLY.MSG", input);
  Run({"CALL C:\\RIVETON\\RIVEDIT.BAT C:\\WORK\\REPLY.MSG", "COPY SCREEN.TXT FIRST.TXT",
       "CALL C:\\RIVETON\\RIVEDIT.BAT C:\\WORK\\REPLY.MSG"});
  std::string personalised = drive.Read("WORK/REPLY.MSG");
  EXPECT_TRUE(AfterStamp(personalised) == LinuxPersonalised(input));
  // The editor came after the run, which had shown its banner.
  EXPECT_EQ(ScreenRow(drive.Read("FIRST.TXT"), 7), " Working...");
  EXPECT_EQ(ScreenRow(drive.Read("FIRST.TXT"), 10), "");
  std::string second = drive.Read("SCREEN.TXT");
  EXPECT_EQ(ScreenRow(second, 7), " Working...");
  EXPECT_EQ(ScreenRow(second, 10), screens::ALREADY_PERSONALISED);
  // The manual shows the batch file as it is, but its REM lines.
  std::vector<std::string> commands;
  for (const std::string& line : LinesOf(drive.Read("RIVETON/RIVEDIT.BAT"))) {
    if (line.rfind("REM", 0) != 0) commands.push_back(line);
  }
  EXPECT_EQ(Example(LinesOf(drive.Read("RIVETON/RIVETON.DOC")), "REM lines):"), commands);
}

// After a failure RIVEDIT.BAT keeps RIVETON's line on the screen, under DOS's PAUSE,
// until a key; only then does the editor open, on the same name. Run as the reader runs
// it, through COMMAND.COM, from SNAP.COM, which gives the key and takes the screen at
// its wait.
TEST_F(Dos, AfterAFailureTheArchivesBatchFileWaitsForAKeyBeforeTheEditor) {
  Unpack(drive, "RIVETON");
  drive.Write("EDIT.COM", SCREEN_WRITING_EDITOR);
  Run({"SNAP.COM FAILED.SCR 1E61 Z:\\COMMAND.COM /C C:\\RIVETON\\RIVEDIT.BAT C:\\NONE.MSG"});
  Snapped failed = ReadSnap(drive.Read("FAILED.SCR"));
  ASSERT_GE(failed.screens.size(), 2u);
  std::vector<std::string> rows = screens::BannerRows();
  rows.push_back(screens::FailureLine(53));
  const Screen& waiting = failed.screens[0];
  ASSERT_GE(waiting.rows.size(), 11u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(waiting.rows[i], rows[i]);
  EXPECT_NE(waiting.rows[10].find("Press any key"), std::string::npos) << waiting.rows[10];
  EXPECT_EQ(failed.unserved, 0);
  // The editor came after the key, the failure line still on the screen.
  std::string editor = drive.Read("SCREEN.TXT");
  EXPECT_EQ(ScreenRow(editor, 10), rows.back());
}

}  // namespace
