// The terminal's answers picked out of what it sends, with the keys typed meanwhile
// kept in their order.
#include "platform/posix/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::posix::ModeState;
using platform::posix::TakeAnswers;
using platform::posix::TerminalAnswers;

const std::string CSI = "\x1b[";

struct Taken {
  std::string kept;
  TerminalAnswers answers;
};

// The bytes are taken by value because TakeAnswers works in the buffer itself: it moves what is
// not an answer to the front and returns that length. What lies beyond it is left over and is cut
// off here.
Taken Take(std::string bytes) {
  Taken taken;
  int kept = TakeAnswers(bytes.data(), static_cast<int>(bytes.size()), taken.answers);
  taken.kept = bytes.substr(0, static_cast<std::size_t>(kept));
  return taken;
}

TEST(TerminalAnswers, ReportsAndKeysApart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string kept;
    bool cursorReported;
    ModeState autoWrap;
    ModeState meta;
  };
  // In a mode report the number after the semicolon is the state: "?7;2$y" gives Reset for auto
  // wrap, 1 gives Set and 0 Unknown, while a mode with no report stays Unanswered. A cursor report
  // has the same form as F3 with a modifier, so once "5;9R" is taken the later "1;5R" is kept as a
  // key.
  const Case cases[] = {
      {"both modes and the cursor", CSI + "?7;2$y" + CSI + "?1036;1$y" + CSI + "12;40R", "", true,
       ModeState::Reset, ModeState::Set},
      {"a terminal without mode reports", CSI + "3;1R", "", true, ModeState::Unanswered,
       ModeState::Unanswered},
      {"a mode the terminal does not know", CSI + "?1036;0$y" + CSI + "1;1R", "", true,
       ModeState::Unanswered, ModeState::Unknown},
      {"keys before, between and after",
       "a" + CSI + "A" + CSI + "?7;1$y" + "\x1bOP" + CSI + "5;9R" + "z" + CSI + "1;5R",
       "a" + CSI + "A" + "\x1bOP" + "z" + CSI + "1;5R", true, ModeState::Set,
       ModeState::Unanswered},
      {"cut off: kept whole for the next read", "k" + CSI + "?7;2$", "k" + CSI + "?7;2$", false,
       ModeState::Unanswered, ModeState::Unanswered},
      {"a lone Esc at the end", "q\x1b", "q\x1b", false, ModeState::Unanswered,
       ModeState::Unanswered},
      {"sequences that only look like answers", CSI + "?7$y" + CSI + ";5R" + CSI + "1;2;3R",
       CSI + "?7$y" + CSI + ";5R" + CSI + "1;2;3R", false, ModeState::Unanswered,
       ModeState::Unanswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Taken taken = Take(c.bytes);
    EXPECT_EQ(taken.kept, c.kept);
    EXPECT_EQ(taken.answers.cursorReported, c.cursorReported);
    EXPECT_EQ(taken.answers.autoWrap, c.autoWrap);
    EXPECT_EQ(taken.answers.metaSendsEscape, c.meta);
  }
  // The table checks only that a cursor report came; here its numbers are checked, row before
  // column.
  Taken cursor = Take(CSI + "12;40R");
  EXPECT_EQ(cursor.answers.cursor.row, 12);
  EXPECT_EQ(cursor.answers.cursor.column, 40);
}

TEST(TerminalAnswers, AnAnswerSplitAcrossReadsIsFoundWhenItIsWhole) {
  std::string bytes = "x" + CSI + "?7;";
  // One object serves both calls, so what an earlier read answered is not lost when the next is
  // taken.
  TerminalAnswers answers;
  int kept = TakeAnswers(bytes.data(), static_cast<int>(bytes.size()), answers);
  // The first call keeps all six bytes, "x" and the unfinished report, and the next read is
  // appended straight after them. Dropping the tail would leave "2$y" to pass as typed keys.
  bytes = bytes.substr(0, static_cast<std::size_t>(kept)) + "2$y" + CSI + "4;4R";
  kept = TakeAnswers(bytes.data(), static_cast<int>(bytes.size()), answers);
  EXPECT_EQ(bytes.substr(0, static_cast<std::size_t>(kept)), "x");
  EXPECT_EQ(answers.autoWrap, ModeState::Reset);
  EXPECT_TRUE(answers.cursorReported);
}

}  // namespace
