// Code page 437, UTF-8 and UTF-16: the command line joined as the Linux build joins it,
// once as the screen shows it and once as the host spells names; names taken to the
// host and back; a full path in the host's long form.
#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

#include "platform/win32/host_paths.h"

#include <string>
#include <vector>

namespace {

using platform::win32::Cp437ByteOf;
using platform::win32::JoinArgumentsAsCp437;
using platform::win32::JoinArgumentsAsUtf8;
using platform::win32::LongFormOf;
using platform::win32::Utf16FromUtf8;
using platform::win32::Utf16Of;
using platform::win32::Utf8FromUtf16;

std::string Joined(const std::vector<std::u16string>& arguments,
                   int (*join)(int, const char16_t* const*, char*) = JoinArgumentsAsCp437) {
  std::vector<const char16_t*> argv;
  for (const std::u16string& argument : arguments) argv.push_back(argument.c_str());
  int argc = static_cast<int>(argv.size());
  int length = join(argc, argv.data(), nullptr);
  std::string joined(static_cast<std::size_t>(length), '\0');
  EXPECT_EQ(join(argc, argv.data(), joined.data()), length);
  return joined;
}

TEST(WideText, TheCommandLineJoinedByOneBlankInCodePage437) {
  EXPECT_EQ(Joined({u"RIVETON.EXE"}), "");
  EXPECT_EQ(Joined({u"RIVETON.EXE", u"C:\\SLMR\\REPLY.MSG"}), "C:\\SLMR\\REPLY.MSG");
  EXPECT_EQ(Joined({u"RIVETON.EXE", u"C:\\Mail", u"Box\\reply.msg"}), "C:\\Mail Box\\reply.msg");
  EXPECT_EQ(Joined({u"RIVETON.EXE", u"  padded ", u""}), "  padded  ");
  EXPECT_EQ(Joined({u"RIVETON.EXE", u"r\u00e9ply-\u2554\u2550\u2557"}), "r\x82ply-\xC9\xCD\xBB");
  // A character the code page lacks is one '?', a pair of surrogates included.
  EXPECT_EQ(Joined({u"RIVETON.EXE", u"a\u2603b\U0001F600c\xD800"}), "a?b?c?");
}

TEST(WideText, EveryByteFrom80hToItsCharacterAndBack) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    char16_t character = Utf16Of(static_cast<unsigned char>(byte));
    EXPECT_GE(character, 0x80);
    EXPECT_EQ(Cp437ByteOf(character), byte);
  }
  EXPECT_EQ(Utf16Of('A'), u'A');
  EXPECT_EQ(Utf16Of(0xC9), u'\u2554');
  EXPECT_EQ(Utf16Of(0xFF), u'\u00a0');
  EXPECT_EQ(Cp437ByteOf(u'\\'), '\\');
  EXPECT_EQ(Cp437ByteOf(u'\u263a'), -1);  // a glyph of the screen, no character of a name
}

TEST(WideText, TheCommandLineAsTheHostSpellsNamesKeepsEveryCharacter) {
  EXPECT_EQ(Joined({u"RIVETON.EXE", u"C:\\Mail", u"Box\\reply.msg"}, JoinArgumentsAsUtf8),
            "C:\\Mail Box\\reply.msg");
  EXPECT_EQ(
      Joined({u"RIVETON.EXE", u"C:\\S\u00f8ren\\\u041f\u20ac\U0001F4E8"}, JoinArgumentsAsUtf8),
      "C:\\S\xC3\xB8ren\\\xD0\x9F\xE2\x82\xAC\xF0\x9F\x93\xA8");
  // A surrogate without its partner, which a name may hold, as its own three bytes.
  EXPECT_EQ(Joined({u"RIVETON.EXE",
                    u"a\xD800"
                    u"b"},
                   JoinArgumentsAsUtf8),
            "a\xED\xA0\x80"
            "b");
}

TEST(WideText, NamesToTheHostAndBack) {
  const std::u16string names[] = {u"C:\\R\u00e9PONSE\\\u2554.MSG", u"\u0393\u03b5\u03b9\u03ac",
                                  u"\u90f5\u4fbf\U0001F4E8", std::u16string(u"x\xDC00y")};
  for (const std::u16string& name : names) {
    std::string bytes(static_cast<std::size_t>(Utf8FromUtf16(name.c_str(), nullptr)), '\0');
    Utf8FromUtf16(name.c_str(), bytes.data());
    char16_t wide[32];
    ASSERT_TRUE(Utf16FromUtf8(bytes.c_str(), wide, 32));
    EXPECT_EQ(std::u16string(wide), name);
  }
  char16_t wide[8];
  for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xF5\x80\x80\x80", "a\xE2\x82"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Utf16FromUtf8(bad, wide, 8));
  }
  // The capacity holds the NUL too; a pair of surrogates needs both its units.
  EXPECT_TRUE(Utf16FromUtf8("abc", wide, 4));
  EXPECT_FALSE(Utf16FromUtf8("abcd", wide, 4));
  EXPECT_TRUE(Utf16FromUtf8("ab\xF0\x9F\x93\xA8", wide, 5));
  EXPECT_FALSE(Utf16FromUtf8("abc\xF0\x9F\x93\xA8", wide, 5));
}

TEST(HostPaths, EveryFullPathInTheHostsLongForm) {
  struct Case {
    std::u16string full;
    std::u16string longForm;
  };
  const Case cases[] = {
      {u"C:\\MAIL\\REPLY.MSG", u"\\\\?\\C:\\MAIL\\REPLY.MSG"},
      {u"\\\\SERVER\\SHARE\\REPLY.MSG", u"\\\\?\\UNC\\SERVER\\SHARE\\REPLY.MSG"},
      {u"\\\\?\\C:\\MAIL", u"\\\\?\\C:\\MAIL"},
      {u"\\\\.\\NUL", u"\\\\.\\NUL"},
  };
  for (const Case& c : cases) {
    char16_t target[64];
    ASSERT_TRUE(LongFormOf(c.full.c_str(), target, 64));
    EXPECT_EQ(std::u16string(target), c.longForm);
  }
  char16_t target[16];
  EXPECT_FALSE(LongFormOf(u"MAIL\\REPLY.MSG", target, 16));  // no full path
  EXPECT_TRUE(LongFormOf(u"C:\\ABCDEFGH", target, 16));      // 15 units and the NUL
  EXPECT_FALSE(LongFormOf(u"C:\\ABCDEFGHI", target, 16));
}

}  // namespace
