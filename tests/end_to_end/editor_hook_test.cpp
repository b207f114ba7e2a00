// riveton-edit, the editor hook shipped for Linux: riveton on the reply the reader has
// written, then the user's editor on it, whatever riveton found; run as the reader
// runs it, on real files, with an editor that writes down how it was called.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/end_to_end/screens.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using support::Command;
using support::Ended;
using support::TempDir;

class EditorHook : public ::testing::Test {
 protected:
  void SetUp() override {
    // The editor writes its arguments, one a line, to editor.log and returns.
    directory.Write("editor",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$LOG\"\n");
    std::filesystem::permissions(directory.Path() / "editor", std::filesystem::perms::owner_all);
  }
  // The hook as the reader calls it, riveton found on the PATH, the editor chosen by
  // `settings` (VISUAL=..., EDITOR=...).
  Ended Hook(const std::vector<std::string>& arguments, const std::vector<std::string>& settings) {
    Command command;
    command.arguments = {std::string(RIVETON_SOURCE_DIR) + "/scripts/riveton-edit"};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.workingDirectory = directory.Path();
    std::string programs = std::filesystem::path(support::RivetonPath()).parent_path();
    command.extraEnvironment = {"PATH=" + programs + ":/usr/bin:/bin",
                                "VISUAL=", "EDITOR=", "LOG=" + (directory / "editor.log")};
    command.extraEnvironment.insert(command.extraEnvironment.end(), settings.begin(),
                                    settings.end());
    return support::RunToEnd(command);
  }
  TempDir directory;
};

TEST_F(EditorHook, RivetonFirstThenTheEditorOnEveryEdit) {
  reply::Header header;
  std::vector<std::string> quoted = {" DW> Who can bring a table?"};
  directory.Write("REPLY.MSG", reply::FileOf(header, quoted));
  const std::string editor = directory / "editor";
  const std::string banner = screens::AsRedirectedOutput(screens::BannerRows());

  Ended first = Hook({"REPLY.MSG"}, {"EDITOR=" + editor});
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, banner);
  std::string personalised = directory.Read("REPLY.MSG");
  EXPECT_TRUE(reply::IsPersonalised(personalised, header, quoted));
  EXPECT_EQ(directory.Read("editor.log"), "REPLY.MSG\n");

  // The second edit: the reply is personalised already and stays as it is.
  Ended second = Hook({"REPLY.MSG"}, {"EDITOR=" + editor});
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.output, banner + screens::ALREADY_PERSONALISED + "\r\n");
  EXPECT_EQ(directory.Read("REPLY.MSG"), personalised);
  EXPECT_EQ(directory.Read("editor.log"), "REPLY.MSG\nREPLY.MSG\n");
}

TEST_F(EditorHook, TheEditorOpensWhateverRivetonFoundAndThePathIsPassedWhole) {
  const std::string editor = directory / "editor";
  std::filesystem::create_directory(directory.Path() / "My Mail");
  directory.Write("My Mail/REPLY.MSG", reply::FileOf(reply::Header{}, {"text"}));
  directory.Write("-odd.msg", reply::FileOf(reply::Header{}, {"text"}));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> settings;
    std::string logged;  // the editor's arguments
    int status;
  };
  const Case cases[] = {
      {"a path with blanks", {"My Mail/REPLY.MSG"}, {"EDITOR=" + editor}, "My Mail/REPLY.MSG\n", 0},
      {"a path that begins with '-'", {"-odd.msg"}, {"EDITOR=" + editor}, "./-odd.msg\n", 0},
      {"VISUAL first, with its options",
       {"My Mail/REPLY.MSG"},
       {"VISUAL=" + editor + " -n", "EDITOR=false"},
       "-n\nMy Mail/REPLY.MSG\n",
       0},
      {"a reply that is not there: the editor still opens",
       {"NONE.MSG"},
       {"EDITOR=" + editor},
       "NONE.MSG\n",
       0},
      {"the editor's status is the hook's", {"NONE.MSG"}, {"EDITOR=false"}, "", 1},
      {"not one path", {"a", "b"}, {"EDITOR=" + editor}, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(directory.Path() / "editor.log");
    Ended ended = Hook(c.arguments, c.settings);
    EXPECT_EQ(ended.exitStatus, c.status) << ended.errors;
    EXPECT_EQ(directory.Read("editor.log"), c.logged);
  }
  EXPECT_EQ(directory.Read("-odd.msg").substr(0, 10), "\xC8 RIVETON ");
}

}  // namespace
