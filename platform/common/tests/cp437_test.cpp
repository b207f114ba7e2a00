// Code page 437 glyphs on a UTF-8 terminal, against the system's own CP437 mapping.
#include "platform/common/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Compares the glyphs with iconv's CP437 conversion for the upper half, and with hand-picked
// characters for the control bytes and some others. Utf8Of builds its string from the length
// EncodeCp437AsUtf8 returns, so no terminating 0 is counted on. The way back is checked by a round
// trip over the upper half.
std::string Utf8Of(unsigned char byte) {
  char encoded[4];
  int length = platform::common::EncodeCp437AsUtf8(byte, encoded);
  return std::string(encoded, static_cast<std::size_t>(length));
}

TEST(Cp437, BytesFrom80hMatchTheSystemMapping) {
  std::FILE* converter =
      popen("printf \"$(printf '\\\\%03o' $(seq 128 255))\" | iconv -f CP437 -t UTF-8", "r");
  ASSERT_NE(converter, nullptr);
  std::string expected;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, converter)) > 0) expected.append(buffer, got);
  // A missing converter must not look like a wrong mapping, so a failed or empty conversion skips
  // the test.
  if (pclose(converter) != 0 || expected.empty())
    GTEST_SKIP() << "iconv cannot convert from CP437 here";
  std::string ours;
  for (int byte = 0x80; byte <= 0xFF; ++byte) ours += Utf8Of(static_cast<unsigned char>(byte));
  EXPECT_EQ(ours, expected);
}

TEST(Cp437, ScreenGlyphsAndTheWayBack) {
  EXPECT_EQ(Utf8Of(0xC9), "\u2554");
  EXPECT_EQ(Utf8Of(0xB2), "\u2593");
  EXPECT_EQ(Utf8Of(0xFF), "\u00a0");
  EXPECT_EQ(Utf8Of(0x01), "\u263a");
  EXPECT_EQ(Utf8Of(0x1B), "\u2190");
  EXPECT_EQ(Utf8Of(0x7F), "\u2302");
  EXPECT_EQ(Utf8Of(0x00), " ");
  EXPECT_EQ(Utf8Of('A'), "A");
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(platform::common::Cp437ByteForCodePoint(
                  platform::common::Cp437Glyph(static_cast<unsigned char>(byte))),
              byte);
  }
  // U+2603 is not a glyph of the code page, so the search must give -1.
  EXPECT_EQ(platform::common::Cp437ByteForCodePoint(0x2603), -1);
}

}  // namespace
