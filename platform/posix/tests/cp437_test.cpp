// Code page 437 glyphs on a UTF-8 terminal, against the system's own CP437 mapping.
#include "platform/posix/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The string is built from the returned length, so the buffer needs no terminating zero. Four
// bytes are room enough, as no code page 437 glyph takes more than three in UTF-8.
std::string Utf8Of(unsigned char byte) {
  char encoded[4];
  int length = platform::posix::EncodeCp437AsUtf8(byte, encoded);
  return std::string(encoded, static_cast<std::size_t>(length));
}

TEST(Cp437, BytesFrom80hMatchTheSystemMapping) {
  // The inner printf repeats its format for each number, giving \200 for 128 up to \377 for 255;
  // the outer one turns these escapes into the raw bytes that iconv reads.
  std::FILE* converter =
      popen("printf \"$(printf '\\\\%03o' $(seq 128 255))\" | iconv -f CP437 -t UTF-8", "r");
  ASSERT_NE(converter, nullptr);
  std::string expected;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, converter)) > 0) expected.append(buffer, got);
  // The status is that of iconv, last in the pipe, so a system without it or without its CP437
  // table skips the test instead of failing it.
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
  // Only the upper half is taken there and back: its glyphs are all different, while 00h and 20h
  // both show as a blank and could not both return.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(platform::posix::Cp437ByteForCodePoint(
                  platform::posix::Cp437Glyph(static_cast<unsigned char>(byte))),
              byte);
  }
  EXPECT_EQ(platform::posix::Cp437ByteForCodePoint(0x2603), -1);
}

TEST(Cp437, TheLocaleVariablesTellAUtf8Terminal) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_GB.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "en_US", false},  // no code set named: not told UTF-8
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {"C", nullptr, "en_US.UTF-8", false},  // LC_ALL first
      {"", "C.UTF-8", "C", true},            // an empty one is not set
      {nullptr, "POSIX", "C.UTF-8", false},  // LC_CTYPE before LANG
      {nullptr, nullptr, "xx.UTF-80", false},
  };
  for (const Case& c : cases) {
    // A null pointer must not reach std::string, so an unset variable is traced as "-" and an
    // empty one as nothing.
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(platform::posix::LocaleNamesUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8);
  }
}

}  // namespace
