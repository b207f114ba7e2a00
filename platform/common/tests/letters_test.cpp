// Letters in UTF-8: where each ends, what is no letter, and the cells a terminal gives it.
#include "platform/common/letters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using platform::common::DecodeUtf8;
using platform::common::EncodeUtf8;
using platform::common::LetterColumns;

TEST(Letters, DecodedWhereTheyAreUtf8AndRefusedWhereNot) {
  struct Case {
    std::string bytes;
    int taken;  // 0: no letter begins there
    std::uint32_t letter;
  };
  const Case cases[] = {
      {"a", 1, 'a'},
      {"\xCE\x9E", 2, 0x39E},            // Greek capital xi
      {"\xE9\x83\xB5", 3, 0x90F5},       // a CJK letter
      {"\xF0\x9F\x93\xA8", 4, 0x1F4E8},  // beyond the basic plane
      {"\x9B", 0, 0},                    // a continuation byte alone
      {"\xCE", 0, 0},                    // cut short
      {"\xCE"
       "A",
       0, 0},                      // not followed by a continuation byte
      {"\xC0\xAF", 0, 0},          // longer than needed
      {"\xED\xA0\x80", 0, 0},      // a surrogate's value
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::uint32_t letter = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes.data(), static_cast<int>(c.bytes.size()), letter), c.taken);
    if (c.taken == 0) continue;
    EXPECT_EQ(letter, c.letter);
    char encoded[4];
    EXPECT_EQ(std::string(encoded, static_cast<std::size_t>(EncodeUtf8(letter, encoded))), c.bytes);
  }
}

TEST(Letters, TheCellsATerminalGivesThem) {
  struct Case {
    std::uint32_t letter;
    int columns;
  };
  const Case cases[] = {
      {'A', 1},    {0x39E, 1},  {0xE9, 1},   {0x20AC, 1},   // ASCII, Greek, Latin-1, the euro
      {0x90F5, 2}, {0xAC00, 2}, {0xFF21, 2}, {0x1F4E8, 2},  // CJK, Hangul, full width, emoji
      {0x01, 0},   {0x7F, 0},   {0x9B, 0},                  // controls
      {0x301, 0},  {0x200B, 0}, {0xFEFF, 0},                // a combining mark, format characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(LetterColumns(c.letter), c.columns);
  }
}

}  // namespace
