// Hostile and broken input: each gets a clear failure line or the missing-header
// screen, the exit status that screen tells, and the file, where there is one, stays as
// it was with nothing left beside it. doc/bad-input.md lists these cases; a test keeps
// the two in step.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"

namespace {

using screens::FailureLine;

using support::Command;
using support::Ended;
using support::TempDir;

// The whole output of a run that ends in a failure line. The tests compare it entire, so a missing
// banner or a stray byte after the line fails them too.
std::string BannerAnd(const std::string& line) {
  return screens::AsRedirectedOutput(screens::BannerRows()) + line + "\r\n";
}

// The missing-header screen as redirected output carries it; the row with the path is
// three items, and an item that does not fit in the rest of an 80-column row starts
// the next one.
std::string MissingHeaderScreen(const std::string& pathInCapitals) {
  std::string bytes = screens::AsRedirectedOutput(screens::BannerRows()) + "\r\n\r\n";
  int column = 1;
  auto item = [&](const std::string& text) {
    // With `column` counted from 1, 80 - column + 1 places are left: at column 31 an item of 50
    // stays and one of 51 wraps. At column 1 nothing wraps, however long. After a path of 81
    // characters the column is 82 and -1 places are left, so the "!!" goes to the next row.
    if (!text.empty() && column > 1 && static_cast<int>(text.size()) > 80 - column + 1) {
      bytes += "\r\n";
      column = 1;
    }
    bytes += text;
    column += static_cast<int>(text.size());
  };
  item(screens::NO_HEADER_START);
  item(pathInCapitals);
  item("!!");
  bytes += "\r\n";
  const std::vector<std::string> rows = screens::MissingHeaderRows(pathInCapitals);
  // Starts at index 3 because the two line ends and the wrapped path row built above take the
  // place of the first three rows.
  for (std::size_t row = 3; row < rows.size(); ++row) bytes += rows[row] + "\r\n";
  return bytes;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

Ended Riveton(const std::string& path) {
  Command command;
  command.arguments = {support::RivetonPath(), path};
  // Bounds a run that would wait or read for ever, as a FIFO without a writer or /dev/zero could
  // cause; Expect checks `timedOut`.
  command.timeoutSeconds = 120;
  return support::RunToEnd(command);
}

// A case: make the input in the directory, give the path to run on, and what the run
// must print.
struct Case {
  std::string name;  // as doc/bad-input.md names it
  std::function<std::string(const TempDir&)> make;
  // Gets the path that `make` returned. Expect calls it twice, for the status and for the output,
  // so it must give the same answer each time.
  std::function<std::string(const std::string& path)> expected;
};

// The name is fixed because Expect reads REPLY.MSG back by that name to see that the content
// stayed.
std::string Write(const TempDir& directory, const std::string& bytes) {
  directory.Write("REPLY.MSG", bytes);
  return directory / "REPLY.MSG";
}

// The end follows the last line as well, so two results can be joined, as a header and a body are
// below.
std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

// Built once and shared by the test that runs the cases and the one that compares their names with
// doc/bad-input.md: a case added or renamed here needs the same change in that table.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a file of NUL bytes", [](const TempDir& d) { return Write(d, std::string(4096, '\0')); },
       [](const std::string&) { return BannerAnd(FailureLine(62)); }},
      {"LF-only line ends",
       [](const TempDir& d) { return Write(d, Lines(reply::Header{}.Lines(), "\n")); },
       [](const std::string&) { return BannerAnd(FailureLine(62)); }},
      {"a line of 32,767 characters",
       [](const TempDir& d) {
         // One character more than the longest line that is still personalised;
         // LinesOf32766CharactersAndCrOnlyFilesArePersonalised holds the other side of this limit.
         return Write(d, reply::FileOf(reply::Header{}, {std::string(32767, 'L')}));
       },
       [](const std::string&) { return BannerAnd(FailureLine(5)); }},
      {"a header line 2 of 32,767 characters",
       [](const TempDir& d) {
         std::vector<std::string> header = reply::Header{}.Lines();
         header[1] = std::string(32767, ' ');
         return Write(d, reply::FileOf(header, {}));
       },
       [](const std::string&) { return BannerAnd(FailureLine(5)); }},
      {"a reply path of 4,000 characters",
       [](const TempDir& d) {
         std::string path = d.Path().string();
         while (path.size() < 3990) path += "/" + std::string(200, 'n');
         // The loop adds 201 characters at a time and may overshoot, so the path is cut to 3990;
         // "/REPLY.MSG" adds 10 and makes exactly 4000. The long directories are not created.
         return path.substr(0, 3990) + "/REPLY.MSG";
       },
       [](const std::string&) { return BannerAnd(FailureLine(76)); }},
      {"a reply path longer than the host allows",
       [](const TempDir& d) { return d.Path().string() + "/" + std::string(5000, 'n'); },
       [](const std::string&) { return BannerAnd(FailureLine(64)); }},
      {"a FIFO with no writer",
       [](const TempDir& d) {
         // Opening a FIFO for reading normally waits for a writer, so this case also shows that
         // the run does not hang.
         mkfifo((d / "REPLY.MSG").c_str(), 0644);
         return d / "REPLY.MSG";
       },
       [](const std::string&) { return BannerAnd(FailureLine(62)); }},
      {"/dev/null", [](const TempDir&) { return std::string("/dev/null"); },
       [](const std::string&) { return BannerAnd(FailureLine(62)); }},
      {"/dev/zero", [](const TempDir&) { return std::string("/dev/zero"); },
       [](const std::string&) { return BannerAnd(FailureLine(5)); }},
      {"a socket",
       [](const TempDir& d) {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::string path = d / "REPLY.MSG";
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
         // Binding is what creates the socket's name in the directory. Closing the descriptor
         // leaves the name there, with nobody listening behind it.
         bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
         close(fd);
         return path;
       },
       [](const std::string&) { return BannerAnd(FailureLine(68)); }},
      {"a symbolic link loop",
       [](const TempDir& d) {
         // Relative targets are resolved from the link's own directory, so the two links lead to
         // each other and neither reaches a file.
         std::filesystem::create_symlink("LOOP.MSG", d.Path() / "REPLY.MSG");
         std::filesystem::create_symlink("REPLY.MSG", d.Path() / "LOOP.MSG");
         return d / "REPLY.MSG";
       },
       [](const std::string&) { return BannerAnd(FailureLine(53)); }},
      {"a dangling symbolic link",
       [](const TempDir& d) {
         // GONE.MSG is never made. A run that created it through the link would be caught by the
         // comparison of the directory's names.
         std::filesystem::create_symlink("GONE.MSG", d.Path() / "REPLY.MSG");
         return d / "REPLY.MSG";
       },
       [](const std::string&) { return BannerAnd(FailureLine(53)); }},
      {"a symbolic link into a missing directory",
       [](const TempDir& d) {
         std::filesystem::create_symlink("missing/REPLY.MSG", d.Path() / "REPLY.MSG");
         return d / "REPLY.MSG";
       },
       [](const std::string&) { return BannerAnd(FailureLine(53)); }},
      {"a directory",
       [](const TempDir& d) {
         std::filesystem::create_directory(d.Path() / "REPLY.MSG");
         return d / "REPLY.MSG";
       },
       [](const std::string&) { return BannerAnd(FailureLine(75)); }},
      {"a file without a header",
       [](const TempDir& d) {
         // The line ends are proper here, unlike in the LF-only case, so the run gets as far as
         // the header check and shows the screen instead of 62.
         return Write(d, Lines(std::vector<std::string>(9, "text"), "\r\n"));
       },
       [](const std::string& path) { return MissingHeaderScreen(Upper(path)); }},
  };
  return cases;
}

class BadInput : public ::testing::Test {
 protected:
  // Runs the case: the output it must give, the exit status it tells, and the input as it was.
  void Expect(const Case& c) {
    SCOPED_TRACE(c.name);
    TempDir directory;
    std::string path = c.make(directory);
    // Taken after `make`, so that what the case itself created, such as LOOP.MSG, counts as
    // already there.
    std::vector<std::string> before = directory.Names();
    std::error_code ignored;
    // The overload with an error code gives false for a link loop or an overlong path, where the
    // other would throw. Anything but a regular file is left unread: a FIFO would block the test
    // itself.
    bool file = std::filesystem::is_regular_file(path, ignored);
    std::string content = file ? directory.Read("REPLY.MSG") : "";
    Ended ended = Riveton(path);
    EXPECT_FALSE(ended.timedOut);
    // The status is worked out from the expected screen, not from what the run printed, so a wrong
    // screen cannot vouch for its own status.
    EXPECT_EQ(ended.exitStatus, screens::StatusShownBy(c.expected(path)));
    // EXPECT_TRUE on the comparison, where EXPECT_EQ would print both texts in full; the message
    // shows at most 2000 bytes.
    EXPECT_TRUE(ended.output == c.expected(path)) << ended.output.substr(0, 2000);
    EXPECT_EQ(directory.Names(), before) << "something was left or removed";
    if (file) {
      EXPECT_TRUE(directory.Read("REPLY.MSG") == content);
    }
  }
};
// The cases that run the program once for every byte or every length, or on a file of
// 1 GiB: too long under valgrind.
using BadInputInBulk = BadInput;

TEST_F(BadInput, EachCaseOfTheTable) {
  for (const Case& c : Cases()) Expect(c);
}

// The host takes any byte in a name but the separator; the reply's path still refuses
// the bytes below 20h. The characters DOS refuses name files like any other here.
TEST_F(BadInputInBulk, EveryForbiddenCharacterInThePath) {
  // (A CR cannot be in a path: it ends the command tail.)
  for (int byte = 1; byte < 0x20; ++byte) {
    if (byte == '\r') continue;
    std::string character(1, static_cast<char>(byte));
    // No such file is made. The 64 expected here, against the 53 of the loop below, shows that the
    // path is refused before the file is looked for.
    Case c{"a path holding byte " + std::to_string(byte),
           [&](const TempDir& d) { return d / ("REP" + character + "LY.MSG"); },
           [](const std::string&) { return BannerAnd(FailureLine(64)); }};
    Expect(c);
  }
  // These pass as ordinary names, so the run looks for the file and ends with 53 because none was
  // made.
  for (const char* character : {"\"", "+", ",", ";", "<", "=", ">", "[", "]", "|", ":"}) {
    Case c{std::string("a path holding ") + character,
           [&](const TempDir& d) { return d / ("REP" + std::string(character) + "LY.MSG"); },
           [](const std::string&) { return BannerAnd(FailureLine(53)); }};
    Expect(c);
  }
}

TEST_F(BadInputInBulk, AHeaderLine2OfEveryLength) {
  for (int length = 0; length <= 90; ++length) {
    std::vector<std::string> header = reply::Header{}.Lines();
    header[1] = std::string(static_cast<std::size_t>(length), 'x');
    Case withoutMarker{"a line 2 of " + std::to_string(length) + " characters",
                       [&](const TempDir& d) { return Write(d, reply::FileOf(header, {"body"})); },
                       [](const std::string& path) { return MissingHeaderScreen(Upper(path)); }};
    Expect(withoutMarker);
  }
  // With the marker in front, every length passes the check.
  for (int length = 0; length <= 90; length += 7) {
    TempDir directory;
    std::vector<std::string> header = reply::Header{}.Lines();
    header[1] = "BBS:" + std::string(static_cast<std::size_t>(length), 'x');
    std::string path = Write(directory, reply::FileOf(header, {"body"}));
    Ended ended = Riveton(path);
    EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows())) << length;
    // A run that succeeds prints the banner and no more, so the stamp line in the file is the sign
    // that the reply was worked on.
    EXPECT_TRUE(stamp::BeginsWithLine(directory.Read("REPLY.MSG")));
  }
}

TEST_F(BadInput, BinaryFilesEndClearly) {
  // A fixed seed gives the same 20 files in every run, so a failure can be repeated.
  std::mt19937 random(20261222);
  for (int i = 0; i < 20; ++i) {
    TempDir directory;
    std::string bytes(4096, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::string path = Write(directory, bytes);
    Ended ended = Riveton(path);
    // Which ending random bytes lead to is not known beforehand, so the status is held against the
    // screen the run really gave; the checks below then allow just the two kinds of ending.
    EXPECT_EQ(ended.exitStatus, screens::StatusShownBy(ended.output));
    bool failureLine =
        ended.output.rfind(screens::AsRedirectedOutput(screens::BannerRows()), 0) == 0 &&
        screens::ShowsAFailureLine(ended.output);
    bool missingHeader = ended.output == MissingHeaderScreen(Upper(path));
    EXPECT_TRUE(failureLine || missingHeader) << ended.output;
    EXPECT_TRUE(directory.Read("REPLY.MSG") == bytes);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  }
}

TEST_F(BadInput, LinesOf32766CharactersAndCrOnlyFilesArePersonalised) {
  for (const std::string& end : {std::string("\r\n"), std::string("\r")}) {
    TempDir directory;
    std::vector<std::string> body = {std::string(32766, 'L'), "after"};
    std::string path = Write(directory, Lines(reply::Header{}.Lines(), end) + Lines(body, end));
    Ended ended = Riveton(path);
    EXPECT_EQ(ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
    std::string written = directory.Read("REPLY.MSG");
    // Cuts off the stamp line with its CR LF. The expected rest does not depend on `end`: a
    // CR-only file must come out just like a CR LF one.
    EXPECT_TRUE(written.substr(written.find("\r\n") + 2) ==
                reply::PersonalisedAfterStamp(reply::Header{}, body));
  }
}

TEST_F(BadInputInBulk, AFileOfOneGibibyte) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "1 GiB through the address sanitizer takes minutes; the release build runs it";
#else
  // On tmpfs where there is one: the file is written and read once.
  TempDir directory;
  std::filesystem::path where =
      std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : directory.Path();
  // /dev/shm is shared by all processes, so the process number keeps test runs at the same time
  // apart.
  std::filesystem::path path = where / ("riveton-big-" + std::to_string(getpid()) + ".msg");
  {
    // The inner scope closes the stream, so every byte is written out before the size is checked.
    std::ofstream out(path, std::ios::binary);
    out << reply::FileOf(reply::Header{}, {});
    std::string block;
    while (block.size() < (1 << 20)) block += std::string(78, 'g') + "\r\n";
    // Rows of 80 bytes do not divide 1,048,576: 13,107 of them make 1,048,560, and the cut leaves
    // 16 bytes of the next. Where two blocks meet, a line has 16 + 78 = 94 characters, far below
    // the length that ends with 5.
    block.resize(1 << 20);
    for (int i = 0; i < 1024; ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  ASSERT_GE(std::filesystem::file_size(path), std::uintmax_t{1} << 30);
  auto modified = std::filesystem::last_write_time(path);
  Ended ended = Riveton(path.string());
  EXPECT_EQ(ended.exitStatus, 14);
  EXPECT_EQ(ended.output, BannerAnd(FailureLine(14)));  // more than the text store holds
  // The unchanged time stands in for comparing the content, which would mean reading 1 GiB back.
  EXPECT_EQ(std::filesystem::last_write_time(path), modified);
  // The file may lie outside the temporary directory, where a comparison of all names would see
  // other programs' files, so this looks for the one name.
  EXPECT_FALSE(std::filesystem::exists(where / ("." + path.filename().string() + ".riveton-new")));
  std::filesystem::remove(path);
#endif
}

// doc/bad-input.md lists exactly the cases of the table above.
TEST(BadInputDocument, ListsEveryCaseThatRuns) {
  std::ifstream document(std::string(RIVETON_SOURCE_DIR) + "/doc/bad-input.md");
  ASSERT_TRUE(document.good());
  std::set<std::string> rows;
  std::string line;
  while (std::getline(document, line)) {
    if (line.rfind("| ", 0) != 0 || line.find("---") != std::string::npos) continue;
    // Takes the first cell: in "| a socket | ..." the next " |" is at 10, and 10 - 2 = 8
    // characters from 2 on give "a socket".
    std::string first = line.substr(2, line.find(" |", 2) - 2);
    if (first != "input") rows.insert(first);
  }
  std::set<std::string> cases;
  for (const Case& c : Cases()) cases.insert(c.name);
  // These run in tests of their own, outside the table, so their names are kept here by hand; a
  // new test of that kind needs its name here and in the document.
  for (const char* more :
       {"every forbidden character in the path", "a header line 2 of every length", "binary files",
        "a line of 32,766 characters", "CR-only line ends", "a file of 1 GiB"}) {
    cases.insert(more);
  }
  EXPECT_EQ(rows, cases);
}

}  // namespace
