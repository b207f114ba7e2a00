// Substring, TrimLeft, TrimRight and TextEquals, and the store that holds the texts.
#include "services/text_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "services/text_store.h"
#include "tests/support/fake_platform.h"
#include "tests/support/service_run.h"

namespace {

using services::operator""_t;
using support::AsString;
using support::AsText;

TEST(TextOperations, Substring) {
  struct Case {
    std::string text;
    int start;
    int count;
    std::string part;
  };
  const Case cases[] = {
      {"0123456789", 7, 16, "6789"},  // columns 7 to 10
      {"0123456789", 11, 16, ""},     // a start beyond the end
      {"abc", 1, 4, "abc"},           // fewer than asked for
      {"abcdef", 2, 3, "bcd"},       {"abc", 3, 0, ""}, {"", 1, 4, ""}, {"abc", 32767, 32767, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " from " + std::to_string(c.start));
    services::Text part = services::Substring(AsText(c.text), static_cast<std::int16_t>(c.start),
                                              static_cast<std::int16_t>(c.count));
    EXPECT_EQ(AsString(part), c.part);
  }
}

TEST(TextOperations, SubstringRefusesAStartBelowOneAndANegativeCount) {
  for (std::pair<int, int> arguments : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{1, -1}}) {
    fake::ResetHost();
    support::ServiceRun run = support::RunServices([&] {
      services::Substring("abc"_t, static_cast<std::int16_t>(arguments.first),
                          static_cast<std::int16_t>(arguments.second));
    });
    EXPECT_EQ(run.failure, 5);
    EXPECT_EQ(run.place, "Substring");
  }
}

TEST(TextOperations, TrimmingRemovesBlanksOnly) {
  struct Case {
    std::string text;
    std::string left;
    std::string right;
  };
  const Case cases[] = {
      {"  a b  ", "a b  ", "  a b"},
      {"\tword", "\tword", "\tword"},  // a tab is no blank
      {"\xff"
       "x\xff",
       "\xff"
       "x\xff",
       "\xff"
       "x\xff"},
      {"    ", "", ""},
      {"", "", ""},
      {"x", "x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsString(services::TrimLeft(AsText(c.text))), c.left);
    EXPECT_EQ(AsString(services::TrimRight(AsText(c.text))), c.right);
  }
}

TEST(TextOperations, TextEqualsCountsCaseAndBlanks) {
  EXPECT_TRUE(services::TextEquals(""_t, ""_t));
  EXPECT_TRUE(services::TextEquals("BBS:"_t, "BBS:"_t));
  EXPECT_FALSE(services::TextEquals("BBS:"_t, "bbs:"_t));
  EXPECT_FALSE(services::TextEquals("BBS:"_t, "BBS: "_t));
  EXPECT_FALSE(services::TextEquals("BBS"_t, "BBS:"_t));
}

}  // namespace

// One text at a time may grow at the top of the store: a second begun, or a text
// reserved, while one grows would take its bytes, and the program stops there.
TEST(TextStoreDeathTest, NothingIsReservedOrBegunWhileATextGrows) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto growing = [](const std::function<void()>& then) {
    support::RunServices([&] {
      services::BeginGrowingText("Probe");
      services::AppendToGrowingText('x');
      then();
    });
  };
  EXPECT_DEATH(growing([] { services::BeginGrowingText("Probe"); }), "");
  EXPECT_DEATH(growing([] { services::StoreReserve(4); }), "");
  EXPECT_DEATH(growing([] { services::StoreCopy("abc", 3); }), "");
  // Once it is finished, or abandoned, the store takes the next text.
  std::string kept;
  support::RunServices([&] {
    services::BeginGrowingText("Probe");
    services::AppendToGrowingText('x');
    services::FinishGrowingText();
    kept = AsString(services::StoreCopy("abc", 3));
  });
  EXPECT_EQ(kept, "abc");
}
