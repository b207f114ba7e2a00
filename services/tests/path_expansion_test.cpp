// Path expansion in both name forms: DOS's eight-plus-three names with a current
// directory per drive, the long names of a POSIX host, and those of Windows with its
// network shares.
#include "services/path_expansion.h"

#include <gtest/gtest.h>

#include <string>

#include "services/command_tail.h"
#include "tests/support/fake_platform.h"
#include "tests/support/path_contexts.h"
#include "tests/support/service_run.h"

namespace {

using services::FullPath;
using services::Wildcards;

const services::PathContext& DOS = support::DOS_PATHS;
const services::PathContext& POSIX = support::LONG_PATHS;

// Windows: C: in \Users\Søren\QWK, names in UTF-8 as the host spells them.
bool WindowsDirectories(char drive, char* target, int capacity, int& length) {
  return support::GiveDirectory(drive == 'C' ? "Users\\S\xC3\xB8ren\\QWK" : nullptr, target,
                                capacity, length);
}
const services::PathContext WINDOWS{{true, 32767, 765, true}, 'C', WindowsDirectories};

struct Expanded {
  services::ErrorNumber failure;
  std::string path;
  std::string lastName;
  bool wildcard;
};

Expanded Expand(const services::PathContext& context, const std::string& name,
                Wildcards wildcards = Wildcards::Refused) {
  fake::ResetHost();
  Expanded expanded{};
  support::ServiceRun run = support::RunServices([&] {
    FullPath full = services::ExpandPathIn(context, support::AsText(name), wildcards, "Probe");
    expanded.path = support::AsString(full.text);
    expanded.lastName = expanded.path.substr(static_cast<std::size_t>(full.lastNameStart));
    expanded.wildcard = full.hasWildcard;
    EXPECT_EQ(full.text.data[full.text.length], '\0');
  });
  expanded.failure = run.failure;
  return expanded;
}

struct Good {
  const char* name;
  const char* path;
  const char* lastName;
};

void ExpectGood(const services::PathContext& context, const Good& c,
                Wildcards wildcards = Wildcards::Refused) {
  SCOPED_TRACE(c.name);
  Expanded expanded = Expand(context, c.name, wildcards);
  EXPECT_EQ(expanded.failure, 0);
  EXPECT_EQ(expanded.path, c.path);
  EXPECT_EQ(expanded.lastName, c.lastName);
}

TEST(DosPaths, GoodPathsBecomeFullPaths) {
  const Good cases[] = {
      {"C:\\SLMR\\MR$WORK\\REPLY.MSG", "C:\\SLMR\\MR$WORK\\REPLY.MSG", "REPLY.MSG"},
      {"reply.msg", "C:\\SLMR\\MR$WORK\\REPLY.MSG", "REPLY.MSG"},
      {"d:reply.msg", "D:\\REPLY.MSG", "REPLY.MSG"},
      {"D:\\x\\..\\y.txt", "D:\\Y.TXT", "Y.TXT"},
      {"..\\a.b", "C:\\SLMR\\A.B", "A.B"},
      {".\\a", "C:\\SLMR\\MR$WORK\\A", "A"},
      {"/slmr/reply.msg", "C:\\SLMR\\REPLY.MSG", "REPLY.MSG"},
      {"c:/slmr\\\\mr$work//reply.msg", "C:\\SLMR\\MR$WORK\\REPLY.MSG", "REPLY.MSG"},
      {"C:\\", "C:\\", ""},
      {"C:", "C:\\SLMR\\MR$WORK", "MR$WORK"},
      {"\\x\\..", "C:\\", ""},  // climbing to the root is fine; past it is not
      {"A:\\X", "A:\\X", "X"},  // an absolute name needs no current directory
      {"\x82t\xe9.txt", "C:\\SLMR\\MR$WORK\\\x82T\xe9.TXT", "\x82T\xe9.TXT"},
      {"NAME.", "C:\\SLMR\\MR$WORK\\NAME.", "NAME."},
      {"~$tmp!#.%&'", "C:\\SLMR\\MR$WORK\\~$TMP!#.%&'", "~$TMP!#.%&'"},
  };
  for (const Good& c : cases) ExpectGood(DOS, c);
}

// As DOS's own commands fit them: what goes past eight before the dot, or past three
// behind it, is dropped.
TEST(DosPaths, NamesAreFittedToEightPlusThree) {
  const Good cases[] = {
      {"replymsg1", "C:\\SLMR\\MR$WORK\\REPLYMSG", "REPLYMSG"},
      {"reply.msgx", "C:\\SLMR\\MR$WORK\\REPLY.MSG", "REPLY.MSG"},
      {"longfilename", "C:\\SLMR\\MR$WORK\\LONGFILE", "LONGFILE"},
      {"longfilename.txt", "C:\\SLMR\\MR$WORK\\LONGFILE.TXT", "LONGFILE.TXT"},
      {"reply.message", "C:\\SLMR\\MR$WORK\\REPLY.MES", "REPLY.MES"},
      {"\\directoryname\\x", "C:\\DIRECTOR\\X", "X"},
      {"eightchr.ext", "C:\\SLMR\\MR$WORK\\EIGHTCHR.EXT", "EIGHTCHR.EXT"},
      {"ninechars.", "C:\\SLMR\\MR$WORK\\NINECHAR.", "NINECHAR."},
  };
  for (const Good& c : cases) ExpectGood(DOS, c);
}

TEST(DosPaths, WildcardsOnlyInTheLastNameAndOnlyWhereAllowed) {
  Expanded pattern = Expand(DOS, "*.msg", Wildcards::AllowedInLastName);
  EXPECT_EQ(pattern.failure, 0);
  EXPECT_EQ(pattern.path, "C:\\SLMR\\MR$WORK\\*.MSG");
  EXPECT_TRUE(pattern.wildcard);
  EXPECT_FALSE(Expand(DOS, "reply.msg", Wildcards::AllowedInLastName).wildcard);
  EXPECT_EQ(Expand(DOS, "rep?y.msg").failure, 64);
  EXPECT_EQ(Expand(DOS, "*\\reply.msg", Wildcards::AllowedInLastName).failure, 64);
  EXPECT_EQ(Expand(DOS, "c:\\sl*\\x", Wildcards::AllowedInLastName).failure, 64);
}

TEST(DosPaths, BadNamesGive64AndDrivesWithoutADirectoryGive68) {
  struct Bad {
    std::string name;
    services::ErrorNumber failure;
  };
  std::vector<Bad> cases = {
      {"a\"b", 64},
      {"a+b", 64},
      {"a,b", 64},
      {"a;b", 64},
      {"a<b", 64},
      {"a=b", 64},
      {"a>b", 64},
      {"a[b", 64},
      {"a]b", 64},
      {"a|b", 64},
      {"a\tb", 64},
      {std::string("a\x1f"), 64},
      {"ab:c", 64},  // a colon not right after the drive letter
      {"c:a:b", 64},
      {"...", 64},  // three dots
      {"\\x\\....\\y", 64},
      {".hidden", 64},           // a dot at the start of a name
      {"a.b.c", 64},             // a second dot
      {"longfilename.t.x", 64},  // also in a name fitted
      {"C:\\..", 64},            // climbing above the root
      {"..\\..\\..", 64},
      {"a:reply.msg", 68},  // drive A has no current directory
      {"Z:", 68},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Expand(DOS, c.name).failure, c.failure);
  }
  // 129 characters in all still fit; 130 do not.
  std::string directories;
  for (int i = 0; i < 13; ++i) directories += "\\AAAAAAAA";
  Expanded atLimit = Expand(DOS, directories + "\\ABCDEFG.X");
  EXPECT_EQ(atLimit.failure, 0);
  EXPECT_EQ(atLimit.path.size(), 129u);
  EXPECT_EQ(Expand(DOS, directories + "\\ABCDEFG.XY").failure, 64);
}

TEST(LongPaths, GoodPathsKeepLongNamesAndTheCurrentDirectoryAsTheHostGivesIt) {
  const Good cases[] = {
      {"reply.msg", "C:\\home\\ann\\Mail\\REPLY.MSG", "REPLY.MSG"},
      {"/home/ann/.qwk/reply.msg.bak", "C:\\HOME\\ANN\\.QWK\\REPLY.MSG.BAK", "REPLY.MSG.BAK"},
      {"C:\\Mail Box\\a long name with blanks", "C:\\MAIL BOX\\A LONG NAME WITH BLANKS",
       "A LONG NAME WITH BLANKS"},
      {"../sent/x", "C:\\home\\ann\\SENT\\X", "X"},
      {".profile", "C:\\home\\ann\\Mail\\.PROFILE", ".PROFILE"},
      {"/", "C:\\", ""},
  };
  for (const Good& c : cases) ExpectGood(POSIX, c);
}

TEST(LongPaths, BadNamesStillGive64And68) {
  struct Bad {
    std::string name;
    services::ErrorNumber failure;
  };
  const Bad cases[] = {
      {"...", 64},
      {"/a/..../b", 64},
      {"a|b", 64},
      {"a\nb", 64},
      {"ab:c", 64},
      {"/..", 64},
      {"d:reply.msg", 68},
      {"rep*", 64},
      {std::string(256, 'n'), 64},  // longer than one name may be
      {"/" + std::string(2100, 'a') + "/" + std::string(2100, 'b'), 64},  // too long in all
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    EXPECT_EQ(Expand(POSIX, c.name).failure, c.failure);
  }
  EXPECT_EQ(Expand(POSIX, std::string(255, 'n')).failure, 0);
}

TEST(WindowsPaths, SharesAndTheHostsLongFormsStandWhereADriveDoes) {
  const Good cases[] = {
      {"\\\\server\\mail\\qwk\\reply.msg", "\\\\SERVER\\MAIL\\QWK\\REPLY.MSG", "REPLY.MSG"},
      {"//server/mail/reply.msg", "\\\\SERVER\\MAIL\\REPLY.MSG", "REPLY.MSG"},
      {"\\\\server\\mail", "\\\\SERVER\\MAIL\\", ""},
      {"\\\\server\\mail\\a\\..\\b", "\\\\SERVER\\MAIL\\B", "B"},
      {"\\\\?\\UNC\\server\\mail\\reply.msg", "\\\\SERVER\\MAIL\\REPLY.MSG", "REPLY.MSG"},
      {"\\\\?\\unc\\server\\mail\\reply.msg", "\\\\SERVER\\MAIL\\REPLY.MSG", "REPLY.MSG"},
      {"\\\\?\\d:\\qwk\\reply.msg", "D:\\QWK\\REPLY.MSG", "REPLY.MSG"},
      {"reply.msg", "C:\\Users\\S\xC3\xB8ren\\QWK\\REPLY.MSG", "REPLY.MSG"},
      {"\\reply.msg", "C:\\REPLY.MSG", "REPLY.MSG"},
      {"C:\\\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0\\\xF0\x9F\x93\xA8.msg",
       "C:\\\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0\\\xF0\x9F\x93\xA8.MSG",
       "\xF0\x9F\x93\xA8.MSG"},
  };
  for (const Good& c : cases) ExpectGood(WINDOWS, c);

  const char* const bad[] = {
      "\\\\server",             // no share
      "\\\\\\share\\x",         // no server
      "\\\\server\\mail\\..",   // above the share's root
      "\\\\.\\pipe\\x",         // a device's name, not a server's
      "\\\\*\\mail\\x",         // a wildcard in the server's name
      "\\\\?\\C:",              // the long form of a drive without its root
      "\\\\?\\Volume{1}\\x",    // no drive after the long form's prefix
      "\\\\?\\UNC\\server",     // no share
      "\\\\server\\mail\\a;b",  // a name DOS refuses
      "\\\\ser:ver\\mail\\x",   // a colon in the server's name
  };
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Expand(WINDOWS, name).failure, 64);
  }
  // A POSIX host has no shares: two separators are one.
  ExpectGood(POSIX, Good{"//server/mail/x", "C:\\SERVER\\MAIL\\X", "X"});
}

// Only the tail's path as typed is expanded as typed; the same bytes as any text are
// raised.
TEST(LongPaths, TheCommandTailKeepsItsCaseAsThePathTyped) {
  fake::ResetHost().commandTail = " /Home/Ann/Reply.msg";
  std::string asTail;
  std::string asText;
  support::ServiceRun run = support::RunServices([&] {
    asTail = support::AsString(
        services::ExpandPath(services::CommandTailPath(), Wildcards::Refused, "Probe").text);
    asText = support::AsString(
        services::ExpandPath(services::CommandTail(), Wildcards::Refused, "Probe").text);
  });
  EXPECT_EQ(run.failure, 0);
  EXPECT_EQ(asTail, "C:\\Home\\Ann\\Reply.msg");
  EXPECT_EQ(asText, "C:\\HOME\\ANN\\REPLY.MSG");
}

TEST(FullPaths, SameFileWithoutRegardToCase) {
  using services::operator""_t;
  EXPECT_TRUE(services::SameFullPath("C:\\home\\Ann\\REPLY.MSG"_t, "C:\\HOME\\ANN\\reply.msg"_t));
  EXPECT_FALSE(services::SameFullPath("C:\\A\\B"_t, "C:\\A\\C"_t));
  EXPECT_FALSE(services::SameFullPath("C:\\A\\B"_t, "C:\\A\\BB"_t));
}

}  // namespace
