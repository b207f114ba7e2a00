// riveton-edit, the editor hook shipped for Linux: riveton on the reply the reader has
// written, then the user's editor on that very file, whatever riveton found; run as the
// reader runs it, on real files, with a stand-in editor that writes down how it was
// called, and on a real terminal with Debian's nano.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace {

using support::Command;
using support::Ended;
using support::TempDir;

const std::string HOOK = std::string(RIVETON_SOURCE_DIR) + "/scripts/riveton-edit";

// A folder of programs for the hook's PATH: riveton, and the stand-in editor under
// each of `names` (the system's editors: sensible-editor, editor, vi).
std::string ProgramsFolder(const TempDir& directory, const std::string& folder,
                           const std::vector<std::string>& names) {
  std::filesystem::path programs = directory.Path() / folder;
  std::filesystem::create_directories(programs);
  std::filesystem::create_symlink(support::RivetonPath(), programs / "riveton");
  for (const std::string& name : names)
    std::filesystem::create_symlink(directory.Path() / "myeditor", programs / name);
  return programs.string();
}

std::string InLineFeeds(std::string bytes) {
  std::string lines;
  for (char byte : bytes) {
    if (byte != '\r') lines += byte;
  }
  return lines;
}

class EditorHook : public ::testing::Test {
 protected:
  void SetUp() override {
    // The editor writes the name it was called by and its arguments, one a line, to
    // editor.log, and returns.
    directory.Write("myeditor",
                    "#!/bin/sh\n{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do printf '%s\\n' "
                    "\"$a\"; done; } >> \"$LOG\"\n");
    std::filesystem::permissions(directory.Path() / "myeditor", std::filesystem::perms::owner_all);
    programs = ProgramsFolder(directory, "bin", {});
    editor = directory / "myeditor";
    directory.Write("REPLY.MSG", reply::FileOf(header, quoted));
  }
  // The hook as the reader calls it, riveton and nothing else on the PATH but `path`,
  // neither VISUAL nor EDITOR set but by `settings` (VISUAL=..., EDITOR=...).
  Ended Hook(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
             const std::string& path = "") {
    Command command;
    command.arguments = {HOOK};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.workingDirectory = directory.Path();
    command.extraEnvironment = {"PATH=" + (path.empty() ? programs : path),
                                "VISUAL=", "EDITOR=", "LOG=" + (directory / "editor.log")};
    command.extraEnvironment.insert(command.extraEnvironment.end(), settings.begin(),
                                    settings.end());
    std::filesystem::remove(directory.Path() / "editor.log");
    return support::RunToEnd(command);
  }
  std::string Logged() { return directory.Read("editor.log"); }
  bool Personalised(const std::string& name) {
    return reply::IsPersonalised(directory.Read(name), header, quoted);
  }

  TempDir directory;
  reply::Header header;
  std::vector<std::string> quoted = {" DW> Who can bring a table?"};
  std::string programs;
  std::string editor;
};

// Every edit runs the hook: the first personalises the reply, the next finds it
// personalised already, also after a Unix editor saved it with LF line ends, and leaves
// it byte for byte; the editor opens it each time.
TEST_F(EditorHook, RivetonFirstThenTheEditorOnEveryEdit) {
  const std::string banner = screens::AsRedirectedOutput(screens::BannerRows());
  Ended first = Hook({"REPLY.MSG"}, {"EDITOR=" + editor});
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, banner);
  EXPECT_TRUE(Personalised("REPLY.MSG"));
  EXPECT_EQ(Logged(), "myeditor\nREPLY.MSG\n");

  std::string personalised = directory.Read("REPLY.MSG");
  Ended second = Hook({"REPLY.MSG"}, {"EDITOR=" + editor});
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.output, banner + screens::ALREADY_PERSONALISED + "\r\n");
  EXPECT_EQ(second.errors, "");
  EXPECT_EQ(directory.Read("REPLY.MSG"), personalised);
  EXPECT_EQ(Logged(), "myeditor\nREPLY.MSG\n");

  std::string savedByUnixEditor = InLineFeeds(personalised) + "Count me in.\n";
  directory.Write("REPLY.MSG", savedByUnixEditor);
  Ended third = Hook({"REPLY.MSG"}, {"EDITOR=" + editor});
  EXPECT_EQ(third.exitStatus, 0);
  EXPECT_EQ(third.output, banner + screens::ALREADY_PERSONALISED_IN_LINE_FEEDS + "\r\n");
  EXPECT_EQ(third.errors, screens::AlreadyInLineFeedsLine("REPLY.MSG") + "\n");
  EXPECT_EQ(directory.Read("REPLY.MSG"), savedByUnixEditor);
  EXPECT_EQ(Logged(), "myeditor\nREPLY.MSG\n");
}

// VISUAL, else EDITOR, else the system's editor (sensible-editor, editor), else vi: the
// first whose program is there. With none, one line says what was tried, before
// riveton runs.
TEST_F(EditorHook, TheEditorTheUsersSystemNames) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    std::vector<std::string> systemEditors;  // on the PATH besides riveton
    std::string logged;
    int status;
  };
  const Case cases[] = {
      {"VISUAL first, with its options",
       {"VISUAL=" + editor + " -n", "EDITOR=false"},
       {"vi"},
       "myeditor\n-n\nREPLY.MSG\n",
       0},
      {"EDITOR", {"EDITOR=" + editor}, {"sensible-editor"}, "myeditor\nREPLY.MSG\n", 0},
      {"a VISUAL that is not there",
       {"VISUAL=emcas", "EDITOR=" + editor},
       {},
       "myeditor\nREPLY.MSG\n",
       0},
      {"neither: sensible-editor",
       {},
       {"sensible-editor", "editor", "vi"},
       "sensible-editor\nREPLY.MSG\n",
       0},
      {"neither: editor, the system's alternative", {}, {"editor", "vi"}, "editor\nREPLY.MSG\n", 0},
      {"neither: vi", {}, {"vi"}, "vi\nREPLY.MSG\n", 0},
      {"none at all", {"EDITOR=emcas -nw"}, {}, "", 127},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    directory.Write("REPLY.MSG", reply::FileOf(header, quoted));
    std::string path =
        ProgramsFolder(directory, "editors" + std::to_string(folder++), c.systemEditors);
    Ended ended = Hook({"REPLY.MSG"}, c.settings, path);
    EXPECT_EQ(ended.exitStatus, c.status) << ended.errors;
    EXPECT_EQ(Logged(), c.logged);
    if (c.status == 0) {
      EXPECT_TRUE(Personalised("REPLY.MSG"));
      continue;
    }
    EXPECT_EQ(ended.output, "");  // riveton did not run
    EXPECT_EQ(directory.Read("REPLY.MSG"), reply::FileOf(header, quoted));
    EXPECT_EQ(ended.errors,
              "riveton-edit: no editor to open REPLY.MSG; tried VISUAL (not set), EDITOR=emcas "
              "-nw, sensible-editor, editor, vi: set VISUAL or EDITOR\n");
  }
}

// The editor gets the name of the file riveton worked on: a path with blanks whole, one
// that begins with '-' as no option, blanks before it dropped as riveton drops them. A
// DOS path, which riveton would resolve to a file the editor would not find by those
// words, is refused before either runs; so is a reply riveton found under another
// spelling, after riveton.
TEST_F(EditorHook, TheEditorOpensTheFileRivetonWorkedOn) {
  std::filesystem::create_directory(directory.Path() / "My Mail");
  const std::string dosPath = "C:" + directory / "REPLY.MSG";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string file;    // the reply riveton is to find, written afresh
    std::string logged;  // the editor's arguments
    int status;
    std::string errors;
  };
  const Case cases[] = {
      {"a path with blanks",
       {"My Mail/REPLY.MSG"},
       "My Mail/REPLY.MSG",
       "myeditor\nMy Mail/REPLY.MSG\n",
       0,
       ""},
      {"a path that begins with '-'", {"-odd.msg"}, "-odd.msg", "myeditor\n./-odd.msg\n", 0, ""},
      {"blanks before the path", {"  REPLY.MSG"}, "REPLY.MSG", "myeditor\nREPLY.MSG\n", 0, ""},
      {"a DOS path",
       {dosPath},
       "",
       "",
       2,
       "riveton-edit: " + dosPath +
           ": a DOS path; give the reply's Linux path, as the reader does\n"},
      {"backslashes",
       {"My Mail\\REPLY.MSG"},
       "",
       "",
       2,
       "riveton-edit: My Mail\\REPLY.MSG: a DOS path; give the reply's Linux path, as the reader "
       "does\n"},
      {"another spelling",
       {"reply.msg"},
       "REPLY.MSG",
       "",
       2,
       "riveton-edit: reply.msg: riveton worked on this reply under another spelling; give it as "
       "it is on the disk\n"},
      {"not one path", {"a", "b"}, "", "", 2, "usage: riveton-edit REPLY-FILE\n"},
      {"an empty path", {""}, "", "", 2, "usage: riveton-edit REPLY-FILE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = reply::FileOf(header, quoted);
    directory.Write("REPLY.MSG", original);
    if (!c.file.empty()) directory.Write(c.file, original);
    Ended ended = Hook(c.arguments, {"EDITOR=" + editor});
    EXPECT_EQ(ended.exitStatus, c.status);
    EXPECT_EQ(ended.errors, c.errors);
    EXPECT_EQ(Logged(), c.logged);
    if (!c.file.empty()) {
      EXPECT_TRUE(Personalised(c.file));
    } else {
      EXPECT_EQ(ended.output, "");  // riveton did not run
      EXPECT_EQ(directory.Read("REPLY.MSG"), original);
    }
  }
}

// Without a terminal to wait on (the reader's output in a log), the editor opens at once
// on the name given, whatever riveton's failure; the hook's status is the editor's, as
// the reader judges it.
TEST_F(EditorHook, AFailureWithoutATerminalOpensTheEditorAtOnceWithTheEditorsStatus) {
  chmod((directory / "REPLY.MSG").c_str(), 0444);
  struct Case {
    const char* name;
    std::string reply;
    std::string editorSetting;
    int riveton;  // the number standard error names
    int status;
  };
  const Case cases[] = {
      {"a missing reply", "NONE.MSG", "EDITOR=" + editor, 53, 0},
      {"a read-only reply", "REPLY.MSG", "EDITOR=" + editor, 75, 0},
      {"an editor that fails", "NONE.MSG", "EDITOR=/bin/false", 53, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ended ended = Hook({c.reply}, {c.editorSetting});
    EXPECT_EQ(ended.exitStatus, c.status);
    EXPECT_EQ(ended.errors, screens::ErrorLine(c.reply, c.riveton) + "\n");
    EXPECT_EQ(Logged(), c.status == 0 ? "myeditor\n" + c.reply + "\n" : "");
  }
}

// ---- On the terminal, with nano ----

class EditorHookWithNano : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::TmuxSession::Available())
      GTEST_SKIP() << "tmux is not installed; the test command installs it";
    if (!support::Succeeds({"nano", "--version"}))
      GTEST_SKIP() << "nano is not installed; the test command installs it";
  }
  // The hook in a pane, as the reader runs it from its own screen, with nano as EDITOR
  // (in the C locale, which leaves the reply's code page 437 bytes as they are); it
  // starts once the file "go" is there, and writes its status when it ends.
  static std::string HookInPane(const std::string& folder) {
    return "cd '" + folder +
           "' && while [ ! -e go ]; do sleep 0.01; done; LC_ALL=C VISUAL= " + "EDITOR=nano PATH='" +
           folder + "/bin':/usr/bin:/bin '" + HOOK +
           "' REPLY.MSG; echo $? > status; exec sleep 600";
  }
  static bool NanoOpened(support::TmuxSession& session) {
    return session.WaitForText("GNU nano") && session.WaitForText("REPLY.MSG");
  }
  static void Row(support::TmuxSession& session, int row, const std::string& text) {
    std::string expected = text;
    expected.resize(80, ' ');
    EXPECT_EQ(session.Screen()[static_cast<std::size_t>(row - 1)], expected) << "row " << row;
  }
};

// A failure stays on the screen with the reply's path, and nano opens only after Enter,
// on the same reply; the hook ends with nano's status.
TEST_F(EditorHookWithNano, AFailureStaysUntilEnterAndThenTheEditorOpensTheReply) {
  struct Case {
    const char* name;
    int status;
    std::string failureLine;
    std::vector<std::string> errorRows;
  };
  const Case cases[] = {
      {"a missing reply", 53, screens::FailureLine(53), {screens::ErrorLine("REPLY.MSG", 53)}},
      {"a read-only reply", 75, screens::FailureLine(75), {screens::ErrorLine("REPLY.MSG", 75)}},
      {"a reply another program holds",
       70,
       screens::FailureLine(70),
       {screens::ErrorLineStart("REPLY.MSG") + screens::HELD_BY_ANOTHER_PROGRAM,
        screens::ErrorNumberText(70)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    support::TmuxSession session(HookInPane(folder.Path().string()));
    std::string original = reply::FileOf(reply::Header{}, {"text"});
    int holder = -1;
    if (c.status != 53) folder.Write("REPLY.MSG", original);
    if (c.status == 75) chmod((folder / "REPLY.MSG").c_str(), 0444);
    if (c.status == 70) {
      holder = open((folder / "REPLY.MSG").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(holder, LOCK_EX), 0);
    }
    std::filesystem::create_directory(folder.Path() / "bin");
    std::filesystem::create_symlink(support::RivetonPath(), folder.Path() / "bin" / "riveton");
    folder.Write("go", "");

    const std::string prompt = "riveton-edit: riveton ended with status " +
                               std::to_string(c.status) + "; press Enter to edit the reply.";
    ASSERT_TRUE(session.WaitForText("press Enter to edit the reply."));
    std::vector<std::string> rows = screens::BannerRows();
    rows.push_back(c.failureLine);
    rows.insert(rows.end(), c.errorRows.begin(), c.errorRows.end());
    rows.push_back(prompt);
    for (std::size_t i = 0; i < rows.size(); ++i) Row(session, static_cast<int>(i) + 1, rows[i]);
    EXPECT_EQ(session.Screen()[rows.size()].find_first_not_of(' '), std::string::npos);

    session.SendKeys({"Enter"});
    ASSERT_TRUE(NanoOpened(session));
    session.SendKeys({"C-x"});
    ASSERT_TRUE(session.WaitUntil([&] { return !folder.Read("status").empty(); }));
    EXPECT_EQ(folder.Read("status"), "0\n");  // nano's
    if (c.status != 53) {
      EXPECT_TRUE(folder.Read("REPLY.MSG") == original);
    }
    if (holder >= 0) close(holder);
  }
}

// Two edits of one reply in nano, the first saved in Unix format (nano's M-D): the
// second finds it personalised already, says so with its LF line ends, waits for
// nothing and opens nano on it, byte for byte as the first left it.
TEST_F(EditorHookWithNano, TwoEditsTheFirstSavedWithLfLineEnds) {
  TempDir folder;
  reply::Header header;
  std::vector<std::string> quoted = {" DW> Who can bring a table?"};
  folder.Write("REPLY.MSG", reply::FileOf(header, quoted));
  std::filesystem::create_directory(folder.Path() / "bin");
  std::filesystem::create_symlink(support::RivetonPath(), folder.Path() / "bin" / "riveton");
  {
    support::TmuxSession session(HookInPane(folder.Path().string()));
    folder.Write("go", "");
    ASSERT_TRUE(NanoOpened(session));
    EXPECT_TRUE(session.WaitForText("RIVETON v"));  // the personalised reply, in nano
    session.SendKeys({"C-End"});
    session.SendKeys({"-l", "Count me in."});
    session.SendKeys({"C-o"});
    ASSERT_TRUE(session.WaitForText("DOS Format"));
    session.SendKeys({"M-d"});
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForText("Wrote"));
    session.SendKeys({"C-x"});
    ASSERT_TRUE(session.WaitUntil([&] { return !folder.Read("status").empty(); }));
    EXPECT_EQ(folder.Read("status"), "0\n");
  }
  std::string saved = folder.Read("REPLY.MSG");
  EXPECT_EQ(saved.find('\r'), std::string::npos) << "not saved with LF line ends";
  EXPECT_TRUE(stamp::BeginsWithLine(saved));
  EXPECT_NE(saved.find("Count me in.\n"), std::string::npos);

  std::filesystem::remove(folder.Path() / "status");
  std::filesystem::remove(folder.Path() / "go");
  support::TmuxSession session(HookInPane(folder.Path().string()));
  folder.Write("go", "");
  ASSERT_TRUE(NanoOpened(session));  // no key before it
  session.SendKeys({"C-x"});
  ASSERT_TRUE(session.WaitUntil([&] { return !folder.Read("status").empty(); }));
  EXPECT_EQ(folder.Read("status"), "0\n");
  EXPECT_TRUE(folder.Read("REPLY.MSG") == saved);
}

}  // namespace
