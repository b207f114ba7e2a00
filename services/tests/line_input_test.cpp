// Reading text files line by line, on real files in a fresh directory.
#include "services/line_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/line_output.h"
#include "tests/support/fake_platform.h"
#include "tests/support/service_run.h"
#include "tests/support/temp_dir.h"

namespace {

using support::AsString;
using support::AsText;

// Tests the line-by-line reading of text files by handing exact bytes to the services and
// comparing what comes back. The fixture puts the bytes in a fresh directory, and a test then
// calls the services inside RunServices, which hands back the failure number once the body has
// ended or a service has failed. ReadAll is the usual path: open as number 1, read to the end,
// close, and return the copied lines with the failure. The fake host is state shared between
// tests, so the fixture resets it before each one.
struct Read {
  services::ErrorNumber failure = 0;
  std::vector<std::string> lines;
};

// Every line of the file, read as the reply reader reads: a test for the end before
// each line.
Read ReadAll(const std::string& path) {
  Read read;
  // The body fills read.lines by reference, so the lines read before a failure are still there
  // when the run has ended early.
  read.failure = support::RunServices([&] {
                   services::OpenForInput(AsText(path), 1);
                   // The end has to be asked for first: ReadLine at the end fails with 62, so an
                   // empty file would give a failure instead of an empty list.
                   while (!services::AtEndOfFile(1))
                     read.lines.push_back(AsString(services::ReadLine(1)));
                   services::CloseFile(1);
                 }).failure;
  return read;
}

// Takes the list by value, so blockLines stays unchanged and can serve two cases of the same
// table.
std::vector<std::string> Plus(std::vector<std::string> lines, const std::string& line) {
  lines.push_back(line);
  return lines;
}

class LineInput : public ::testing::Test {
 protected:
  // Tests change the host's text store and its keys; without the reset those settings would reach
  // the next test.
  void SetUp() override { fake::ResetHost(); }
  std::string File(const std::string& bytes, const std::string& name = "reply.msg") {
    directory.Write(name, bytes);
    return directory / name;
  }
  support::TempDir directory;
};

TEST_F(LineInput, LineEnds) {
  using Lines = std::vector<std::string>;
  // Lines that fill a block but its last byte, in lines no longer than a text holds.
  std::string block;
  Lines blockLines;
  // Each pass adds 1000 letters and CR LF while more than 1002 bytes of room remain; the last pass
  // fills the rest without a line end. With 2500 bytes of room the lines would be 1000, 1000 and
  // 496 long, since 2500 - 2 * 1002 = 496. A CR added afterwards is then the last byte of the
  // block, and what follows it has to come from the next block.
  while (static_cast<int>(block.size()) < services::READ_BLOCK_SIZE - 1) {
    std::size_t room = static_cast<std::size_t>(services::READ_BLOCK_SIZE) - 1 - block.size();
    std::string line(room > 1002 ? 1000 : room, 'x');
    block += line + (room > 1002 ? "\r\n" : "");
    blockLines.push_back(line);
  }
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  // A CR ends a line and takes a directly following LF with it, while a CR directly after an LF is
  // an ordinary byte; a NUL between the two makes the CR end the line again. Literals are split
  // after \x1a because a hex escape would swallow the letters A to F behind it, and strings
  // holding a NUL give their length because the constructor would otherwise stop there.
  const Case cases[] = {
      {"empty file", "", {}},
      {"Ctrl-Z first",
       "\x1a"
       "ABC\r\n",
       {}},
      {"CR LF", "A\r\n", {"A"}},
      {"CR LF twice", "A\r\n\r\n", {"A", ""}},
      {"lone CR", "A\rB", {"A", "B"}},
      {"CR at the end", "A\r", {"A"}},
      {"lone LF stays in the line", "A\nB\r\n", {"A\nB"}},
      {"LF CR stays in the line", "A\n\rB\r\n", {"A\n\rB"}},
      {"LF after the last line end", "A\r\n\n", {"A", "\n"}},
      {"NUL is dropped", std::string("A\0B\r\n", 5), {"AB"}},
      {"after LF, NUL, the CR ends the line", std::string("A\n\0\rB", 5), {"A\n", "B"}},
      {"Ctrl-Z in a line ends it and the file",
       "A\x1a"
       "B\r\nC",
       {"A"}},
      {"Ctrl-Z after a run of ordinary bytes",
       "ABCDEFGHIJKLMNOP\x1a"
       "QRSTUVWXYZ\r\nC",
       {"ABCDEFGHIJKLMNOP"}},
      {"LF only is one line", "A\nB\nC\n", {"A\nB\nC\n"}},
      {"no line end at the end", "A\r\nB", {"A", "B"}},
      {"CR ends a block, LF begins the next", block + "\r\n" + "y", Plus(blockLines, "y")},
      {"CR ends a block, a letter begins the next", block + "\r" + "y", Plus(blockLines, "y")},
      {"bytes pass unchanged", "\t\xc9\xcd\xff\x7f\r\n", {"\t\xc9\xcd\xff\x7f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read read = ReadAll(File(c.bytes));
    EXPECT_EQ(read.failure, 0);
    EXPECT_EQ(read.lines, c.lines);
  }
}

TEST_F(LineInput, ReadingPastTheEndGives62) {
  for (const std::string& bytes : {std::string(""), std::string("\x1a"), std::string("one\r\n")}) {
    std::string path = File(bytes);
    support::ServiceRun run = support::RunServices([&] {
      services::OpenForInput(AsText(path), 1);
      // The loop has no exit of its own: the failure of ReadLine is what leaves it, after no line
      // for the first two files and after one line for the third.
      for (;;) services::ReadLine(1);
    });
    EXPECT_EQ(run.failure, 62);
  }
}

TEST_F(LineInput, LongLines) {
  // 32766 bytes is the most a line can hold, and the CR LF behind them does not count towards it.
  // One byte more fails with 5, even in a file without a line end.
  Read longest = ReadAll(File(std::string(32766, 'L') + "\r\n"));
  EXPECT_EQ(longest.failure, 0);
  // Stops the test here if the list is empty, since the next check indexes its first element.
  ASSERT_EQ(longest.lines.size(), 1u);
  EXPECT_EQ(longest.lines[0].size(), 32766u);
  EXPECT_EQ(ReadAll(File(std::string(32767, 'L'))).failure, 5);
  // NUL bytes are not counted: they never reach the line.
  EXPECT_EQ(ReadAll(File(std::string(32766, 'L') + std::string(100, '\0'))).failure, 0);
}

TEST_F(LineInput, NoRoomInTheTextStoreGives14) {
  // The line of 5000 bytes is well within the 32766 a line may have, so the failure can come from
  // the store of 4096 bytes alone.
  fake::CurrentHost().textStoreBytes = 4096;
  Read read = ReadAll(File(std::string(5000, 'L') + "\r\n"));
  EXPECT_EQ(read.failure, 14);
  // What was read before the failure keeps its room; the abandoned line gives its back.
  fake::ResetHost().textStoreBytes = 8192;
  // With 8192 bytes of store the first line fits and the second, of 9000, does not.
  std::string path = File("short\r\n" + std::string(9000, 'L'));
  std::string first;
  services::ErrorNumber failure = support::RunServices([&] {
                                    services::OpenForInput(AsText(path), 1);
                                    // Copied into a std::string while the run is still going, so
                                    // the check after the failure does not depend on the text
                                    // store.
                                    first = AsString(services::ReadLine(1));
                                    services::ReadLine(1);
                                  }).failure;
  EXPECT_EQ(failure, 14);
  EXPECT_EQ(first, "short");
}

TEST_F(LineInput, OpeningChecksTheNameTheNumberAndTheFile) {
  std::string file = File("x\r\n");
  struct Case {
    const char* name;
    std::string path;
    int number;
    services::ErrorNumber failure;
  };
  // The file for the hidden name is written while this table is built, so it exists before the
  // loop starts. The cases for 0 and 256 use a good path, which leaves the number as the sole
  // reason for their 52.
  const Case cases[] = {
      {"a missing file", directory / "missing.msg", 1, 53},
      {"a missing directory", directory / "none/reply.msg", 1, 76},
      {"a directory", directory.Path().string(), 1, 75},
      {"a wildcard", directory / "*.msg", 1, 64},
      {"an empty path", "", 1, 52},
      {"number 0", file, 0, 52},
      {"number 256", file, 256, 52},
      {"the screen", "SCRN:", 1, 54},
      {"the console", "cons:", 1, 54},
      {"a printer", "LPT2:", 1, 54},
      {"a pipe", "PIPE:", 1, 68},
      {"a serial port this host lacks", "COM1:9600", 1, 68},
      {"a name in another case", directory / "REPLY.MSG", 1, 0},
      {"a hidden file is read", File("x", ".hidden"), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::ServiceRun run =
        support::RunServices([&] { services::OpenForInput(AsText(c.path), c.number); });
    EXPECT_EQ(run.failure, c.failure);
    // A case that opens its file has no failure, hence no place to compare.
    if (c.failure != 0) {
      EXPECT_EQ(run.place, "OpenForInput");
    }
  }
}

TEST_F(LineInput, OperationsOnNumbersThatAreNotOpenForReading) {
  std::string file = File("x\r\n");
  std::string out = directory / "out.txt";
  struct Case {
    const char* name;
    // Each body captures the paths by reference; they are declared before the table and so outlive
    // it.
    std::function<void()> body;
    services::ErrorNumber failure;
  };
  const Case cases[] = {
      {"a number in use",
       [&] {
         services::OpenForInput(AsText(file), 3);
         services::OpenForInput(AsText(file), 3);
       },
       55},
      {"no room for an entry",
       [&] {
         // Opening one file under several numbers is allowed for reading, so the loop runs until
         // the table is full and the one open too many gives 7, not 55.
         for (int number = 1; number <= services::FILE_TABLE_SLOTS + 1; ++number)
           services::OpenForInput(AsText(file), number);
       },
       7},
      {"reading a number that is not open", [&] { services::ReadLine(2); }, 52},
      {"the end of number 0", [&] { services::AtEndOfFile(0); }, 52},
      {"closing numbers that are not open",
       [&] {
         services::CloseFile(9);
         services::CloseFile(300);
       },
       0},
      {"reading a file open for writing",
       [&] {
         services::OpenForOutput(AsText(out), 1);
         services::ReadLine(1);
       },
       62},
      {"the end of a file open for writing",
       [&] {
         services::OpenForOutput(AsText(out), 1);
         services::AtEndOfFile(1);
       },
       54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each body gets a run of its own, and files left open by one do not hold their numbers in the
    // next: number 3 stays open in the first case, yet the second case can open it again.
    EXPECT_EQ(support::RunServices(c.body).failure, c.failure);
  }
}

// What the next line would take first, seen without taking it: the same lines follow,
// and at most a transfer's worth is seen; nothing at the end or at a Ctrl-Z.
TEST_F(LineInput, PeekAheadSeesTheNextBytesAndTakesNone) {
  std::string longFile;
  // Grows by 100 bytes a pass until it is longer than a block, so that a peek cannot show the
  // whole file.
  while (static_cast<int>(longFile.size()) <= services::READ_BLOCK_SIZE)
    longFile += std::string(98, 'x') + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    int linesFirst;  // read before the peek
    std::string seen;
  };
  const Case cases[] = {
      {"the whole of a short file", "A\nB\r\nC\r\n", 0, "A\nB\r\nC\r\n"},
      {"after a line", "A\r\nB\r\n", 1, "B\r\n"},
      {"at the end", "A\r\n", 1, ""},
      {"at a Ctrl-Z",
       "A\r\n\x1a"
       "B",
       1, ""},
      {"one transfer of a long file", longFile, 0, longFile.substr(0, services::READ_BLOCK_SIZE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = File(c.bytes);
    std::string seen;
    std::vector<std::string> lines;
    support::ServiceRun run = support::RunServices([&] {
      services::OpenForInput(AsText(path), 1);
      for (int i = 0; i < c.linesFirst; ++i) lines.push_back(AsString(services::ReadLine(1)));
      seen = AsString(services::PeekAhead(1));
      // A second peek, its result dropped, shows that repeating it takes nothing either: the lines
      // read before and after must together equal a plain read of the file.
      services::PeekAhead(1);
      while (!services::AtEndOfFile(1)) lines.push_back(AsString(services::ReadLine(1)));
    });
    EXPECT_EQ(run.failure, 0);
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(lines, ReadAll(path).lines);
  }
}

TEST_F(LineInput, TheKeyboardDeviceReadsKeys) {
  fake::Host& host = fake::CurrentHost();
  // The extended key adds nothing to the line and the CR ends it, which leaves "hi". The "!" stays
  // unread, so the device is not at its end.
  host.keys = {fake::Character('h'), fake::Extended(152), fake::Character('i'),
               fake::Character('\r'), fake::Character('!')};
  std::string line;
  // Starts as true so that the false expected below has to come from AtEndOfFile.
  bool atEnd = true;
  support::ServiceRun run = support::RunServices([&] {
    services::OpenForInput(AsText("kybd:"), 1);
    line = AsString(services::ReadLine(1));
    atEnd = services::AtEndOfFile(1);
  });
  EXPECT_EQ(run.failure, 0);
  EXPECT_EQ(line, "hi");
  EXPECT_FALSE(atEnd);
}

}  // namespace
