// tools/release as someone who builds the release meets it: it names everything the build
// lacks before it makes anything, and a failed step's log stays where its line says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using support::Command;
using support::Ended;
using support::TempDir;

const std::string SOURCES = RIVETON_SOURCE_DIR;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder of links to every program on this PATH but those `left out`, to be the PATH.
std::string PathWithout(const TempDir& work, const std::set<std::string>& leftOut) {
  std::filesystem::path bin = work.Path() / "bin";
  std::filesystem::create_directory(bin);
  std::istringstream path(getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(path, directory, ':')) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      std::string name = entry.path().filename();
      if (leftOut.count(name) != 0 || std::filesystem::exists(bin / name)) continue;
      if (access(entry.path().c_str(), X_OK) == 0 && !entry.is_directory())
        std::filesystem::create_symlink(entry.path(), bin / name);
    }
  }
  return bin;
}

Command Release(const std::string& tree, const std::string& path, const std::string& out) {
  Command command;
  command.arguments = {tree + "/tools/release", out};
  command.extraEnvironment = {"PATH=" + path,
                              "RIVETON_RELEASE_BUILDS=", "RIVETON_RELEASE_WORK=", "LC_ALL=C"};
  command.timeoutSeconds = 300;
  return command;
}

// A tree whose debian/control asks for one more build dependency, which no system has.
constexpr char ABSENT[] = "riveton-absent-build-dependency";
std::string TreeWithAnAbsentBuildDependency(const TempDir& work) {
  std::filesystem::path tree = work.Path() / "tree";
  std::filesystem::create_directories(tree / "tools");
  std::filesystem::copy(SOURCES + "/debian", tree / "debian",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(SOURCES + "/tools/release", tree / "tools/release");
  std::filesystem::copy_file(SOURCES + "/CMakeLists.txt", tree / "CMakeLists.txt");
  std::string control = ReadFile(tree / "debian/control");
  std::size_t at = control.find("Build-Depends: ");
  EXPECT_NE(at, std::string::npos);
  control.insert(at + 15, std::string(ABSENT) + " (>= 1),\n               ");
  std::ofstream(tree / "debian/control", std::ios::binary) << control;
  return tree;
}

TEST(Release, NamesEveryMissingBuildDependencyBeforeItMakesAnything) {
  struct Case {
    const char* system;
    std::set<std::string> leftOut;
    std::vector<std::string> named;  // besides the absent dependency
  };
  const Case cases[] = {
      {"without git, zip and MinGW",
       {"git", "zip", "x86_64-w64-mingw32-g++-posix"},
       {"git", "zip", "g++-mingw-w64-x86-64-posix"}},
      // A fresh system: debian/control is read by the script itself.
      {"without dpkg-dev", {"dpkg-checkbuilddeps", "dpkg-buildpackage"}, {"dpkg-dev"}},
  };
  // Where the package's own build dependencies are all there, none of them is named.
  bool allThere = support::Succeeds({"dpkg-checkbuilddeps", SOURCES + "/debian/control"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    TempDir work;
    std::string tree = TreeWithAnAbsentBuildDependency(work);
    Ended ended = support::RunToEnd(Release(tree, PathWithout(work, c.leftOut), work / "out"));
    EXPECT_EQ(ended.exitStatus, 1);
    std::smatch missing;
    std::string errors = ended.errors;
    ASSERT_TRUE(std::regex_search(errors, missing, std::regex("release: missing:([^\n]*)\n")))
        << errors;
    std::string named = missing[1].str() + " ";
    for (const std::string& name : c.named)
      EXPECT_NE(named.find(" " + name + " "), std::string::npos) << name << " is not named";
    EXPECT_NE(named.find(std::string(" ") + ABSENT), std::string::npos);
    if (allThere) {
      for (const char* name : {"debhelper-compat", "cmake", "libgtest-dev", "build-essential"})
        EXPECT_EQ(named.find(std::string(" ") + name), std::string::npos) << name << " is there";
    }
    EXPECT_NE(errors.find("apt-get build-dep " + tree), std::string::npos) << errors;
    EXPECT_EQ(ended.output, "") << "it began to make the release";
    EXPECT_TRUE(std::filesystem::is_empty(work.Path() / "out"));
  }
}

// The DOS build fails (its cmake fails): the line names the whole log, which is there,
// with the step's output.
TEST(Release, AFailedStepsLogStaysWhereItsLineSays) {
  TempDir work;
  std::string path = PathWithout(work, {"cmake"});
  work.Write("bin/cmake", "#!/bin/sh\necho 'cmake of the test: nothing is built' >&2\nexit 1\n");
  std::filesystem::permissions(work.Path() / "bin/cmake", std::filesystem::perms::owner_all);
  Ended ended = support::RunToEnd(Release(SOURCES, path, work / "out"));
  if (ended.errors.find("release: missing:") != std::string::npos)
    GTEST_SKIP() << "the release's build dependencies are missing; the test command installs them";
  EXPECT_EQ(ended.exitStatus, 1);
  std::smatch failed;
  std::string errors = ended.errors;
  ASSERT_TRUE(std::regex_search(errors, failed,
                                std::regex("RIVETON\\.COM failed \\(the whole log: ([^;]+);")))
      << errors;
  std::filesystem::path log = failed[1].str();
  EXPECT_NE(ReadFile(log).find("cmake of the test: nothing is built"), std::string::npos)
      << "no log at " << log;
  // The work folder the log lies in is the test's to remove.
  std::filesystem::path folder = log.parent_path();
  ASSERT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
}

}  // namespace
