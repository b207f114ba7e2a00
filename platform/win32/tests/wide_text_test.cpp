// Code page 437 and UTF-16: the command line joined as the POSIX build joins it, names
// taken to the host and back.
#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::win32::Cp437ByteOf;
using platform::win32::Cp437FromUtf16;
using platform::win32::JoinArgumentsAsCp437;
using platform::win32::Utf16FromCp437;
using platform::win32::Utf16Of;

std::string Joined(const std::vector<std::u16string>& arguments) {
  std::vector<const char16_t*> argv;
  for (const std::u16string& argument : arguments) argv.push_back(argument.c_str());
  int argc = static_cast<int>(argv.size());
  int length = JoinArgumentsAsCp437(argc, argv.data(), nullptr);
  std::string joined(static_cast<std::size_t>(length), '\0');
  EXPECT_EQ(JoinArgumentsAsCp437(argc, argv.data(), joined.data()), length);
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

TEST(WideText, NamesToTheHostAndBack) {
  char16_t wide[32];
  ASSERT_TRUE(Utf16FromCp437("C:\\R\x82PONSE\\\xC9.MSG", wide, 32));
  EXPECT_EQ(std::u16string(wide), u"C:\\R\u00e9PONSE\\\u2554.MSG");
  char bytes[32];
  ASSERT_TRUE(Cp437FromUtf16(wide, bytes, 32));
  EXPECT_EQ(std::string(bytes), "C:\\R\x82PONSE\\\xC9.MSG");
  EXPECT_FALSE(Cp437FromUtf16(u"snow\u2603man", bytes, 32));
  // The capacity holds the NUL too.
  EXPECT_TRUE(Utf16FromCp437("abc", wide, 4));
  EXPECT_FALSE(Utf16FromCp437("abcd", wide, 4));
  EXPECT_TRUE(Cp437FromUtf16(u"abc", bytes, 4));
  EXPECT_FALSE(Cp437FromUtf16(u"abcd", bytes, 4));
}

}  // namespace
