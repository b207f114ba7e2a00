// Whether TERM names a terminal that can place its cursor: entries compiled by the
// system's own tic, in both number formats, and where they are looked for.
#include "platform/posix/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::posix::CursorAddressing;
using platform::posix::CursorAddressingIn;
using platform::posix::TerminalPlacesCursor;

// Checks the terminfo lookup against entries that tic compiles from these sources for each test.
// The fixture writes them into a directory of its own, compiles them there and points the
// environment at the result; the tests then judge an entry's bytes directly through Addressing or
// have TerminalPlacesCursor find the entry by TERM. The environment belongs to the whole process,
// so the fixture saves what it changes and puts it back afterwards. In the sources cup@ stands
// before use=, so the cancellation wins over the inherited cup.
const char* const SOURCES =
    "riveton-cup|places its cursor,\n\tcols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH,\n"
    "riveton-nocup|cannot place its cursor,\n\tcols#80, lines#24, bel=^G, cr=\\r,\n"
    "riveton-cancelled|cup cancelled,\n\tcup@, use=riveton-cup,\n"
    // A number beyond 16 bits makes tic write the format with 32-bit numbers.
    "riveton-wide|32-bit numbers,\n\tcolors#0x1000000, use=riveton-cup,\n"
    "riveton-wide-nocup|32-bit numbers without cup,\n\tcolors#0x1000000, use=riveton-nocup,\n";

// The process id in the directory's name keeps test processes running side by side out of each
// other's files.
class Terminfo : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        std::filesystem::temp_directory_path() / ("riveton-terminfo-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    // The temporary stream closes at the end of this statement, so the sources are on disk before
    // tic reads them.
    std::ofstream(directory_ / "entries.src") << SOURCES;
    std::string command = "tic -x -o '" + (directory_ / "compiled").string() + "' '" +
                          (directory_ / "entries.src").string() + "' 2>/dev/null";
    // Skipping returns before anything is saved or set; TearDown then has no variable to restore
    // and only removes the directory.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "tic (ncurses-bin) is not installed";
    for (const char* name : {"TERM", "TERMINFO", "TERMINFO_DIRS", "HOME"}) {
      const char* value = getenv(name);
      // The value is copied, since the pointer from getenv may not outlive the setenv calls below.
      // Whether it was set is kept apart, as an empty variable and a missing one are different
      // states.
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    setenv("HOME", directory_.c_str(), 1);
    unsetenv("TERMINFO_DIRS");
    setenv("TERMINFO", (directory_ / "compiled").c_str(), 1);
  }
  void TearDown() override {
    for (const Saved& variable : saved_) {
      if (variable.set) {
        setenv(variable.name, variable.value.c_str(), 1);
      } else {
        unsetenv(variable.name);
      }
    }
    std::filesystem::remove_all(directory_);
  }
  // The bytes of a compiled entry, from the layout with a directory per first letter: riveton-cup
  // is read from compiled/r/riveton-cup. A file that cannot be opened gives an empty string.
  std::string Compiled(const std::string& name) {
    std::string path = (directory_ / "compiled" / name.substr(0, 1) / name).string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Not private, because each TEST_F body is a class derived from the fixture.
  std::filesystem::path directory_;

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

CursorAddressing Addressing(const std::string& entry) {
  // The size goes along because a compiled entry holds zero bytes, which would end a C string
  // early.
  return CursorAddressingIn(reinterpret_cast<const unsigned char*>(entry.data()), entry.size());
}

TEST_F(Terminfo, CompiledEntriesInBothFormats) {
  struct Case {
    const char* name;
    CursorAddressing expected;
  };
  for (const Case& c : {Case{"riveton-cup", CursorAddressing::Present},
                        Case{"riveton-nocup", CursorAddressing::Absent},
                        Case{"riveton-cancelled", CursorAddressing::Absent},
                        Case{"riveton-wide", CursorAddressing::Present},
                        Case{"riveton-wide-nocup", CursorAddressing::Absent}}) {
    SCOPED_TRACE(c.name);
    std::string entry = Compiled(c.name);
    ASSERT_FALSE(entry.empty());
    // Each entry is judged twice: here from its bytes, below by its name through TERM and the
    // TERMINFO that SetUp left pointing at the compiled directory.
    EXPECT_EQ(Addressing(entry), c.expected);
    setenv("TERM", c.name, 1);
    EXPECT_EQ(TerminalPlacesCursor(), c.expected == CursorAddressing::Present);
  }
  // The wide entries are in the other format indeed.
  EXPECT_EQ(Compiled("riveton-wide").substr(0, 2), "\x1e\x02");
  // The first two bytes are the format's magic number, low byte first: 0x011A for 16-bit numbers,
  // 0x021E for 32-bit ones.
  EXPECT_EQ(Compiled("riveton-cup").substr(0, 2), "\x1a\x01");
}

TEST_F(Terminfo, WhatIsNoEntry) {
  std::string entry = Compiled("riveton-cup");
  // Eleven bytes are one short of the header's six 16-bit fields; half an entry has its whole
  // header, but sections shorter than the header says.
  for (const std::string& bytes : {std::string(), std::string("not a terminfo entry at all"),
                                   entry.substr(0, 11), entry.substr(0, entry.size() / 2)}) {
    EXPECT_EQ(Addressing(bytes), CursorAddressing::NotAnEntry) << bytes.size() << " bytes";
  }
}

// A name found nowhere counts as able to place the cursor, so for riveton-nocup the answer false
// shows that its entry was found and read.
TEST_F(Terminfo, WhereEntriesAreLookedFor) {
  std::filesystem::path compiled = directory_ / "compiled";
  struct Case {
    const char* name;
    const char* term;  // nullptr: TERM unset
    std::string terminfo;
    std::string terminfoDirs;
    bool places;
  };
  // A hashed-letter layout, as some systems keep it.
  std::filesystem::create_directories(directory_ / "hex" / "72");
  // 72 is the hexadecimal code of 'r'. The copy must come before the rename below, which takes its
  // source path away.
  std::filesystem::copy_file(compiled / "r" / "riveton-nocup",
                             directory_ / "hex" / "72" / "riveton-nocup");
  std::filesystem::rename(compiled, directory_ / ".terminfo");  // under HOME
  // A FIFO at an entry's name, which no terminfo library would wait on.
  std::filesystem::create_directories(directory_ / "fifo" / "r");
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever.
  ASSERT_EQ(mkfifo((directory_ / "fifo" / "r" / "riveton-nocup").c_str(), 0644), 0);
  const Case cases[] = {
      {"TERM unset", nullptr, "", "", false},
      {"TERM empty", "", "", "", false},
      {"dumb, by its name alone", "dumb", (directory_ / "none").string(), "", false},
      {"the user's own directory", "riveton-nocup", "", "", false},
      {"a directory of TERMINFO_DIRS", "riveton-nocup", "",
       "/nowhere:" + (directory_ / "hex").string(), false},
      {"found nowhere: taken as able", "riveton-not-installed", "", "", true},
      {"a name that leaves the directories", "../riveton-nocup", "", "", true},
      {"a terminal of the system's own", "xterm", "", "", true},
      {"a FIFO at the entry's name, passed over", "riveton-nocup", (directory_ / "fifo").string(),
       (directory_ / "hex").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.term == nullptr) {
      unsetenv("TERM");
    } else {
      setenv("TERM", c.term, 1);
    }
    // An empty string in the table means unset, so no case inherits the directory SetUp chose or
    // the one the case before it used.
    if (c.terminfo.empty()) {
      unsetenv("TERMINFO");
    } else {
      setenv("TERMINFO", c.terminfo.c_str(), 1);
    }
    if (c.terminfoDirs.empty()) {
      unsetenv("TERMINFO_DIRS");
    } else {
      setenv("TERMINFO_DIRS", c.terminfoDirs.c_str(), 1);
    }
    // The default action of SIGALRM ends the whole process; alarm(0) below cancels it, so each
    // case has its own ten seconds.
    alarm(10);  // a look that waits ends the test
    EXPECT_EQ(TerminalPlacesCursor(), c.places);
    alarm(0);
  }
}

}  // namespace
