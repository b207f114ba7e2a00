// Removing files by name or pattern on real directories, and the matching rules.
#include "services/file_removal.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "services/line_input.h"
#include "tests/support/fake_platform.h"
#include "tests/support/service_run.h"
#include "tests/support/temp_dir.h"

namespace {

using support::AsText;

class Removal : public ::testing::Test {
 protected:
  // The host is shared by all tests, so each one begins with a fresh one. Settings left by an
  // earlier test would otherwise carry over.
  void SetUp() override { fake::ResetHost(); }
  // The names in the order the directory lists them.
  std::vector<std::string> ListedOrder() {
    std::vector<std::string> names;
    // The names are kept as readdir gives them and are not sorted. That order depends on the file
    // system, so a test that relies on it has to ask for it and cannot assume one.
    DIR* listing = opendir(directory.Path().c_str());
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    return names;
  }
  // Gives the number of the failure that ended the run, or 0 when the removal went through. Every
  // call is a run of its own, so no open file or trap carries over from one call to the next.
  services::ErrorNumber Remove(const std::string& name) {
    return support::RunServices([&] { services::RemoveFiles(AsText(name)); }).failure;
  }
  // Takes the same names as Remove but goes through the check, so a test can ask both for the same
  // answer.
  services::ErrorNumber Check(const std::string& name) {
    return support::RunServices([&] { services::CheckRemoveFiles(AsText(name)); }).failure;
  }
  // Stores the DOS attributes as text, without a closing NUL, in the extended attribute. A false
  // result means that the file system refused it, which the caller can use to skip the test.
  bool MarkDos(const std::string& name, const char* value) {
    return setxattr((directory / name).c_str(), "user.DOSATTRIB", value, std::strlen(value), 0) ==
           0;
  }
  // The test framework builds a new fixture object for each test, so every test gets its own
  // directory.
  support::TempDir directory;
};

TEST_F(Removal, APatternRemovesOrdinaryMatchingFilesOnly) {
  for (const char* name : {"a.txt", "b.TXT", "c.msg", ".hidden.txt"}) directory.Write(name, "x");
  std::filesystem::create_directory(directory.Path() / "dir.txt");
  EXPECT_EQ(Remove(directory / "*.txt"), 0);
  // Three entries fit the pattern's letters or come close but must stay: the name with a leading
  // dot counts as hidden, the directory is not an ordinary file, and c.msg has another extension.
  // b.TXT goes, because case does not matter.
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{".hidden.txt", "c.msg", "dir.txt"}));
}

TEST_F(Removal, ByExactNameInAnyCase) {
  directory.Write("Reply.Msg", "x");
  EXPECT_EQ(Remove(directory / "REPLY.MSG"), 0);
  EXPECT_TRUE(directory.Names().empty());
}

TEST_F(Removal, FailuresLeaveTheFilesAsTheyWere) {
  directory.Write("reply.msg", "x");
  directory.Write(".dotted", "x");
  directory.Write("readonly.msg", "x");
  chmod((directory / "readonly.msg").c_str(), 0444);
  std::filesystem::create_directory(directory.Path() / "sub");
  // Taken after all the files are made, so every case can be compared with the complete starting
  // list.
  const std::vector<std::string> all = directory.Names();
  struct Case {
    const char* name;
    std::string pattern;
    services::ErrorNumber failure;
  };
  const Case cases[] = {
      {"no match", directory / "*.none", 53},
      {"a missing file", directory / "missing.msg", 53},
      {"a missing directory", directory / "none/reply.msg", 53},
      {"a hidden file by its name", directory / ".dotted", 53},
      {"a directory by its name", directory / "sub", 53},
      {"a read-only file", directory / "readonly.msg", 75},
      {"a wildcard in a directory", directory.Path().string() + "/s*/x", 64},
      {"no current directory", "a:reply.msg", 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removal and check must agree on the number. The removal can go first because each of these
    // cases fails and so leaves the files in place for the check.
    EXPECT_EQ(Remove(c.pattern), c.failure);
    EXPECT_EQ(Check(c.pattern), c.failure);
    EXPECT_EQ(directory.Names(), all);
  }
}

TEST_F(Removal, HiddenAndSystemFilesMarkedInTheExtendedAttributeNeverMatch) {
  directory.Write("hidden.msg", "x");
  directory.Write("system.msg", "x");
  directory.Write("readonly.msg", "x");
  directory.Write("archive.msg", "x");
  // The first mark also tells whether the file system keeps such attributes at all. Once it has
  // worked, a failure of the later ones is an error and no longer a reason to skip.
  if (!MarkDos("hidden.msg", "0x22"))
    GTEST_SKIP() << "this file system keeps no user extended attributes";
  ASSERT_TRUE(MarkDos("system.msg", "0x24"));
  ASSERT_TRUE(MarkDos("readonly.msg", "0x21"));
  ASSERT_TRUE(MarkDos("archive.msg", "0x20"));
  // Each value adds one bit to 0x20: 0x02 is hidden, 0x04 is system and 0x01 is read-only. The
  // first two make the file invisible to the removal, hence 53. Read-only leaves it visible but
  // protected, hence 75, and 0x20 alone does not stop the removal.
  EXPECT_EQ(Remove(directory / "hidden.msg"), 53);
  EXPECT_EQ(Remove(directory / "system.msg"), 53);
  EXPECT_EQ(Remove(directory / "readonly.msg"), 75);
  EXPECT_EQ(Remove(directory / "archive.msg"), 0);
  EXPECT_EQ(directory.Names(),
            (std::vector<std::string>{"hidden.msg", "readonly.msg", "system.msg"}));
}

TEST_F(Removal, APatternStopsAtTheFirstFailureInTheOrderTheDirectoryLists) {
  for (const char* name : {"one.msg", "two.msg", "three.msg"}) directory.Write(name, "x");
  std::vector<std::string> order = ListedOrder();
  ASSERT_EQ(order.size(), 3u);
  // Protects the second file in listing order, so that the removal meets one file it can delete,
  // then the failure, then one file it must not reach.
  chmod((directory / order[1]).c_str(), 0444);
  EXPECT_EQ(Remove(directory / "*.msg"), 75);
  // The first file is gone and is not brought back, while the third was never tried. The two names
  // are sorted because Names gives them in sorted order.
  std::vector<std::string> left = {order[1], order[2]};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(directory.Names(), left);
}

TEST_F(Removal, AFileOpenInThisProgramIsNotRemoved) {
  directory.Write("reply.msg", "x\r\n");
  std::string path = directory / "reply.msg";
  std::string pattern = directory / "*.MSG";
  // Opening and removing share one run, so the file is still open under number 1 when the pattern
  // reaches it. The pattern is in capitals to show that the open file is recognised by more than
  // the spelling of its name.
  EXPECT_EQ(support::RunServices([&] {
              services::OpenForInput(AsText(path), 1);
              services::RemoveFiles(AsText(pattern));
            }).failure,
            55);
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"reply.msg"});
}

TEST_F(Removal, TheCheckRemovesNothing) {
  directory.Write("reply.msg", "x");
  EXPECT_EQ(Check(directory / "reply.msg"), 0);
  // "*.*" would take every ordinary file here, so a check that deleted anything would show in the
  // next line.
  EXPECT_EQ(Check(directory / "*.*"), 0);
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"reply.msg"});
}

TEST(NameMatching, EightPlusThreeAsDosMatches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.MSG", "REPLY.MSG", true},
      {"*.MSG", "REPLY.TXT", false},
      {"REPLY.*", "REPLY", true},
      {"REPLY.*", "REPLY.MSG", true},
      {"*", "REPLY", true},
      {"*", "REPLY.MSG", false},
      {"*.*", "REPLY.MSG", true},
      {"*.*", "REPLY", true},
      {"R?PLY.MSG", "REPLY.MSG", true},
      {"R?PLY.MSG", "RPLY.MSG", false},
      {"REP*.M*", "REPORT.MAP", true},
      {"*X.MSG", "REPLY.MSG", true},
      {"REPLY.MS?", "REPLY.MS", true},
      {"reply.msg", "REPLY.MSG", true},
      {"A?", "A", true},
      {"???", "ABCD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    // The last argument picks the rules: false for names of eight plus three, true for long names.
    EXPECT_EQ(services::NameMatches(AsText(c.pattern), c.name, false), c.matches);
  }
}

TEST(NameMatching, LongNamesAsAShellMatches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Here the dot is a character like the others, so "*" matches "a.b.c", and what follows a star
  // counts: "*X" does not match "reply.msg". In "A*B*C" the letters must come in that order and
  // the C must end the name. Case is ignored for a to z only, so 0xC9 and 0xE9 stay different.
  const Case cases[] = {
      {"*.MSG", "reply.msg", true},
      {"*.MSG", "reply.msg.bak", false},
      {"*", "a.b.c", true},
      {"*", "", true},
      {"?", "a", true},
      {"?", "ab", false},
      {"A*B*C", "axxbyyc", true},
      {"A*B*C", "axxbyy", false},
      {"*.TAR.GZ", "x.tar.gz", true},
      {"REPLY.MSG", "Reply.Msg", true},
      {"R?PLY*", "reply", true},
      {"*X", "reply.msg", false},
      {"**A", "bba", true},
      {"\xc9*", "\xc9x", true},
      {"\xc9*", "\xe9x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(services::NameMatches(AsText(c.pattern), c.name, true), c.matches);
  }
}

}  // namespace
