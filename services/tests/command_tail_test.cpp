// CommandTail: blanks skipped, a to z raised, cut at CR or NUL.
#include "services/command_tail.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_platform.h"

namespace {

// The target is as long as the tail, because preparing drops or raises characters but adds none.
// It starts filled with '?', so a length that counts bytes never written shows up in the
// comparison.
std::string Prepared(const std::string& tail) {
  std::string target(tail.size(), '?');
  int length =
      services::PrepareCommandTail(tail.data(), static_cast<int>(tail.size()), target.data());
  return target.substr(0, static_cast<std::size_t>(length));
}

TEST(CommandTail, TheRulesOfTheTail) {
  struct Case {
    const char* name;
    std::string tail;
    std::string text;
  };
  // The tail with a NUL is built with an explicit length of 3, since a plain literal would stop at
  // the NUL and the cut would go untested.
  const Case cases[] = {
      {"leading blanks go, letters are raised", "   c:\\slmr\\reply.msg", "C:\\SLMR\\REPLY.MSG"},
      {"blanks at the end stay", "reply.msg  ", "REPLY.MSG  "},
      {"blanks only give the empty text", "   ", ""},
      {"nothing gives the empty text", "", ""},
      {"a tab stops the skipping and stays", "\treply", "\tREPLY"},
      {"a second word is part of the path", "two words", "TWO WORDS"},
      {"the text ends at CR", "a\rb", "A"},
      {"the text ends at NUL", std::string("a\0b", 3), "A"},
      {"accented letters are not raised", "\x82t\xe9", "\x82T\xe9"},
      {"only a to z are raised", "{az}@[`]", "{AZ}@[`]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Prepared(c.tail), c.text);
  }
}

// The step is passed as a plain function, which can capture nothing, so it leaves its results in
// these strings.
std::string firstTail;
std::string secondTail;
void TakeTheTailTwice() {
  services::Text first = services::CommandTail();
  services::Text second = services::CommandTail();
  firstTail.assign(first.data, static_cast<std::size_t>(first.length));
  secondTail.assign(second.data, static_cast<std::size_t>(second.length));
}

TEST(CommandTail, EveryCallGivesTheSameTextAndALongTailIsCutAtTheTextLimit) {
  fake::Host& host = fake::ResetHost();
  host.commandTail = "  " + std::string(40000, 'p');
  fake::RunProgram(TakeTheTailTwice);
  // The two leading blanks count towards the limit although they are skipped: the tail is cut
  // first, which leaves two characters fewer than MAX_TEXT_LENGTH.
  EXPECT_EQ(firstTail, std::string(services::MAX_TEXT_LENGTH - 2, 'P'));
  EXPECT_EQ(secondTail, firstTail);
}

}  // namespace
