// The whole job on real reply files in a fresh directory: the personalised reply
// compared byte for byte, the stamp line against the clock read around the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/end_to_end/reply.h"
#include "tests/end_to_end/stamp.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"

namespace {

using support::Command;
using support::Ended;

using stamp::ReadClock;
using stamp::Reading;

// Result of one run, with the reply split after its first line: the stamp depends on the clock and
// can only be checked against a range, while the rest is the same for each run and can be compared
// byte for byte.
struct Personalised {
  Ended ended;
  std::string stamp;  // line 1 without its line end
  std::string rest;   // every byte after line 1
  Reading before;
  Reading after;
};

// Runs the program with `path` as its only argument, then reads the same path back. Where the name
// on disk is spelled differently from `path`, the read finds nothing, `stamp` and `rest` stay
// empty, and the caller has to read the file under its real name.
Personalised Personalise(const std::string& path) {
  Command command;
  command.arguments = {support::RivetonPath(), path};
  Personalised result;
  // The two readings must enclose the run with nothing slow between them: they are the bounds the
  // stamp is held to, and a wider gap would let a wrong time pass.
  result.before = ReadClock();
  result.ended = support::RunToEnd(command);
  result.after = ReadClock();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t end = bytes.find("\r\n");
  result.stamp = bytes.substr(0, end);
  // The test for npos is needed here but not above: substr(0, npos) is the whole file, whereas
  // npos + 2 wraps round to 1 and would return all but the first byte.
  result.rest = end == std::string::npos ? "" : bytes.substr(end + 2);
  return result;
}

void ExpectStampOfTheRun(const Personalised& run) {
  stamp::ExpectStampBetween(run.stamp, run.before, run.after);
}

// The output must equal the banner exactly, so a run that ends with status 0 but prints one more
// line still fails.
void ExpectBannerOnlyAndSuccess(const Personalised& run) {
  EXPECT_EQ(run.ended.exitStatus, 0);
  EXPECT_EQ(run.ended.output, screens::AsRedirectedOutput(screens::BannerRows()));
}

// GoogleTest builds a new fixture object for each test, so each starts with a directory of its own
// and can compare the full list of names in it.
class Job : public ::testing::Test {
 protected:
  // Uses one fixed name, so tests that loop over cases count on each call replacing what the last
  // run left there.
  std::string Write(const std::string& bytes) {
    directory.Write("REPLY.MSG", bytes);
    return directory / "REPLY.MSG";
  }
  support::TempDir directory;
};

TEST_F(Job, AGoodReplyIsPersonalisedWithTheTimeAndDateOfTheRun) {
  reply::Header header;
  std::vector<std::string> body = {"Hello all,", "", "see you at the meet.", "73"};
  Personalised run = Personalise(Write(reply::FileOf(header, body)));
  ExpectBannerOnlyAndSuccess(run);
  ExpectStampOfTheRun(run);
  EXPECT_EQ(run.rest, reply::PersonalisedAfterStamp(header, body));
  // The reply has to be the only name left: a work file or backup copy beside it would fail here.
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
}

// The stamp is the local time and date of the run in the zone TZ names, as the C
// library tells it: zones of whole, half and quarter hours, 25 hours apart at the two
// ends, with negative summer time, as a file, a file's path and a rule.
TEST_F(Job, TheStampIsTheLocalTimeInTheZoneOfTheRun) {
  const char* zones[] = {"UTC",
                         "Europe/Berlin",
                         ":Europe/Berlin",
                         "/usr/share/zoneinfo/America/St_Johns",
                         "Asia/Kathmandu",
                         "Australia/Lord_Howe",
                         "Europe/Dublin",
                         "Pacific/Kiritimati",
                         "Pacific/Pago_Pago",
                         "EST5EDT,M3.2.0,M11.1.0",
                         "<+0530>-5:30"};
  // The value is copied because setenv may invalidate the pointer getenv returned. Afterwards
  // `previous` is only compared with null, which tells a TZ that was unset from one that was set
  // but empty.
  const char* previous = getenv("TZ");
  std::string before = previous != nullptr ? previous : "";
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    std::string file = zone[0] == '/' ? zone : std::string("/usr/share/zoneinfo/") + zone;
    // These forms skip the check for a zone file. A rule has no file, and ":Europe/Berlin" would
    // be looked up with its colon, not be found, and drop out of the test unnoticed.
    bool rule = std::strchr(zone, ',') != nullptr || zone[0] == '<' || zone[0] == ':';
    if (!rule && !std::filesystem::exists(file)) continue;  // the system lacks that zone
    // Sets the zone in the test's own process, so that its clock readings are in the zone the
    // program is given through `extraEnvironment` below.
    setenv("TZ", zone, 1);
    tzset();
    Command command;
    command.arguments = {support::RivetonPath(), Write(reply::FileOf(reply::Header{}, {"r"}))};
    command.extraEnvironment = {std::string("TZ=") + zone};
    Personalised run;
    run.before = ReadClock();
    run.ended = support::RunToEnd(command);
    run.after = ReadClock();
    std::string bytes = directory.Read("REPLY.MSG");
    // `rest` stays empty in this test: the check of the stamp reads only the first line and the
    // two clock readings.
    run.stamp = bytes.substr(0, bytes.find("\r\n"));
    EXPECT_EQ(run.ended.exitStatus, 0);
    ExpectStampOfTheRun(run);
  }
  // The loop above uses EXPECT and no ASSERT, since an ASSERT that failed would return before this
  // point and leave the last zone set for the tests that follow in the process.
  if (previous != nullptr) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The indented example of the README that follows the line ending in `intro` and a
// blank line, without its indent of four, in code page 437 as the files hold it, each
// line ended by CR LF; its blank lines at the end left out.
std::string ReadmeExample(const std::string& intro) {
  std::ifstream in(std::string(RIVETON_SOURCE_DIR) + "/README.md");
  std::string line;
  while (std::getline(in, line)) {
    // The size is compared first because the subtraction is unsigned and would wrap on a line
    // shorter than `intro`. If no line matches, the stream runs to its end, the example comes out
    // empty, and the caller's comparison fails.
    if (line.size() >= intro.size() &&
        line.compare(line.size() - intro.size(), intro.size(), intro) == 0)
      break;
  }
  std::getline(in, line);
  std::string text;
  std::string blanks;
  // The example ends at the first line that has text but no indent of four. A line of fewer than
  // four characters cannot match the indent either, so it ends the example too, unless it is
  // empty.
  while (std::getline(in, line) && (line.empty() || line.compare(0, 4, "    ") == 0)) {
    if (line.empty()) {
      // Blank lines are held back and added only once another indented line follows. That keeps
      // those inside the example and drops those after it.
      blanks += "\n";
      continue;
    }
    text += blanks + line.substr(4) + "\n";
    blanks.clear();
  }
  // iconv reads its input from a file, so the text goes through a directory that is removed when
  // the function returns.
  support::TempDir scratch;
  scratch.Write("example", text);
  std::string converted;
  EXPECT_TRUE(
      support::Succeeds({"iconv", "-f", "UTF-8", "-t", "CP437", scratch / "example"}, &converted));
  // Line ends are widened after the conversion, so iconv sees plain LF text and each LF becomes
  // exactly one CR LF.
  return std::regex_replace(converted, std::regex("\n"), "\r\n");
}

// Drops one CR LF a pass while two stand at the end: "x" with three line ends becomes "x" with
// one. The last one stays, because ReadmeExample also ends its last line with a single CR LF.
std::string WithoutTrailingLineEnds(std::string bytes) {
  while (bytes.size() >= 4 && bytes.compare(bytes.size() - 4, 4, "\r\n\r\n") == 0)
    bytes.resize(bytes.size() - 2);
  return bytes;
}

// The sample, and what the README shows before and after a run on it.
TEST_F(Job, TheShippedSampleIsPersonalisedAsTheReadmeShows) {
  std::string sample = std::string(RIVETON_SOURCE_DIR) + "/examples/REPLY.MSG";
  std::ifstream in(sample, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A sample that cannot be opened reads as empty, so this stops the test before it runs the
  // program on an empty reply.
  ASSERT_FALSE(bytes.empty());
  // The run works on a copy in the test's directory, as it rewrites its file and the shipped
  // sample must stay as it is.
  Personalised run = Personalise(Write(bytes));
  ExpectBannerOnlyAndSuccess(run);
  ExpectStampOfTheRun(run);
  EXPECT_NE(run.rest.find("       DANA WEBB wrote...\r\n"), std::string::npos);
  EXPECT_EQ(run.rest.find("BBS:"), std::string::npos);

  EXPECT_EQ(ReadmeExample("in its first seven lines:"), bytes);
  std::string shown = ReadmeExample("with the time and date of the run in its first line:");
  std::size_t stampEnd = shown.find("\r\n");
  ASSERT_NE(stampEnd, std::string::npos);
  // The README's example was stamped at another time than this run, so both first lines are
  // compared without time and date.
  EXPECT_EQ(stamp::WithoutTimeAndDate(shown.substr(0, stampEnd)),
            stamp::WithoutTimeAndDate(run.stamp));
  // ReadmeExample cannot return blank lines at the end, so those of the real output are taken off
  // before the two are compared.
  EXPECT_EQ(shown.substr(stampEnd + 2), WithoutTrailingLineEnds(run.rest));
}

TEST_F(Job, NamesAreFoundAsTypedFirstThenWithoutRegardToCase) {
  reply::Header header;
  std::string reply = reply::FileOf(header, {"text"});
  // Both files get the same bytes, so a difference from `reply` afterwards shows which of the two
  // was rewritten. This needs a file system that tells case apart.
  std::filesystem::create_directory(directory.Path() / "Mail");
  directory.Write("Mail/reply.msg", reply);
  directory.Write("Mail/REPLY.MSG", reply);
  // Two names that differ by case alone: the one typed is the one rewritten.
  Personalised typed = Personalise(directory / "Mail/reply.msg");
  ExpectBannerOnlyAndSuccess(typed);
  EXPECT_EQ(directory.Read("Mail/REPLY.MSG"), reply);
  EXPECT_NE(directory.Read("Mail/reply.msg"), reply);
  // A spelling that exists nowhere finds the file in any case.
  std::filesystem::remove(directory.Path() / "Mail/REPLY.MSG");
  // The first run personalised this file, so it is written afresh; otherwise the second run would
  // meet a stamp where the header should be.
  directory.Write("Mail/reply.msg", reply);
  // Folder and file name both differ in case from the disk. `anyCase.rest` is of no use here, as
  // Personalise reads back the typed spelling, so the result is read as "Mail/reply.msg".
  Personalised anyCase = Personalise(directory / "MAIL/Reply.Msg");
  ExpectBannerOnlyAndSuccess(anyCase);
  std::string rewritten = directory.Read("Mail/reply.msg");
  EXPECT_EQ(rewritten.substr(rewritten.find("\r\n") + 2),
            reply::PersonalisedAfterStamp(header, {"text"}));
  // A folder made under the typed spelling, "MAIL", would show up as a second name.
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"Mail"});
}

// What the host allows in a name is taken: the characters DOS refuses among them.
TEST_F(Job, NamesTheHostAllowsArePersonalised) {
  reply::Header header;
  for (const char* folder :
       {"mail+news", "Notepad++ work", "[BBS] mail", "\xC3\x85lesund, Post", "a;b=c", "<x>|\":"}) {
    SCOPED_TRACE(folder);
    std::filesystem::create_directory(directory.Path() / folder);
    std::string path = directory / (std::string(folder) + "/REPLY.MSG");
    directory.Write(std::string(folder) + "/REPLY.MSG", reply::FileOf(header, {"text"}));
    Personalised run = Personalise(path);
    ExpectBannerOnlyAndSuccess(run);
    EXPECT_EQ(run.rest, reply::PersonalisedAfterStamp(header, {"text"}));
  }
}

// The reader's editor hook runs the program on every edit of the reply: the second run
// finds its own stamp and no header, says so and leaves the reply as it is.
TEST_F(Job, ASecondRunOnAPersonalisedReplyLeavesItAsItIs) {
  std::string path = Write(reply::FileOf(reply::Header{}, {"text"}));
  ExpectBannerOnlyAndSuccess(Personalise(path));
  std::string personalised = directory.Read("REPLY.MSG");
  Ended again = support::RunToEnd(support::Riveton({path}));
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(again.output, screens::AsRedirectedOutput(screens::BannerRows()) +
                              screens::ALREADY_PERSONALISED + "\r\n");
  EXPECT_EQ(again.errors, "");
  EXPECT_EQ(directory.Read("REPLY.MSG"), personalised);
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"REPLY.MSG"});
  // A stamp of another version is the program's too; a line that only looks like one, a
  // header after a stamp, or a stamp further down are not.
  struct Case {
    const char* name;
    std::string firstLine;
    std::string secondLine;
    int status;
  };
  const Case cases[] = {
      {"another version", "\xC8 RIVETON v0.9 \xBC  (08:01:02, 01-02-2025)", "", 0},
      {"a stamp cut short", "\xC8 RIVETON v1.1 \xBC  (08:01:02, 01-02-2025", "", 1},
      {"a time that is no time", "\xC8 RIVETON v1.1 \xBC  (08:01:xx, 01-02-2025)", "", 1},
      {"more after the stamp", "\xC8 RIVETON v1.1 \xBC  (08:01:02, 01-02-2025) ", "", 1},
      {"another program's name", "\xC8 RIVET v1.1 \xBC  (08:01:02, 01-02-2025)", "", 1},
      {"a header after the stamp", "\xC8 RIVETON v1.1 \xBC  (08:01:02, 01-02-2025)",
       " BBS: HARBOUR LIGHTS BBS", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight lines, so that seven are left for a header when the first is a stamp.
    std::vector<std::string> lines = {c.firstLine, c.secondLine, "3", "4", "5", "6", "7", "8"};
    std::string bytes = reply::FileOf(lines, {});
    Write(bytes);
    Ended ended = support::RunToEnd(support::Riveton({path}));
    EXPECT_EQ(ended.exitStatus, c.status);
    // A second line is given only in the case with a header after the stamp, so its presence marks
    // the one file that must change. In the others the bytes must be the same as before.
    bool personalisedNow = c.secondLine.size() > 0;
    EXPECT_EQ(directory.Read("REPLY.MSG") == bytes, !personalisedNow);
    // The message is expected for "another version" alone: the malformed stamps end with status 1,
    // and the case with a header is personalised instead.
    EXPECT_EQ(ended.output.find(screens::ALREADY_PERSONALISED) != std::string::npos,
              c.status == 0 && !personalisedNow);
  }
}

TEST_F(Job, AReplyThroughALinkKeepsTheLinkAndItsPermissions) {
  reply::Header header;
  std::filesystem::create_directory(directory.Path() / "store");
  directory.Write("store/real.msg", reply::FileOf(header, {"private"}));
  chmod((directory / "store/real.msg").c_str(), 0600);
  // The target is relative and resolves from the folder that holds the link, not from the working
  // directory. Writing a new file over the link's name would break the link and leave the old text
  // in the store.
  std::filesystem::create_symlink("store/real.msg", directory.Path() / "REPLY.MSG");
  Personalised run = Personalise(directory / "REPLY.MSG");
  ExpectBannerOnlyAndSuccess(run);
  EXPECT_EQ(run.rest, reply::PersonalisedAfterStamp(header, {"private"}));
  EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / "REPLY.MSG"));
  struct stat status {};
  ASSERT_EQ(stat((directory / "store/real.msg").c_str(), &status), 0);
  // The mask leaves out the file type bits of st_mode, so only the permission and set-id bits are
  // compared.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(std::filesystem::directory_iterator(directory.Path() / "store")->path().filename(),
            "real.msg");
}

TEST_F(Job, FieldsAreWrittenAsTheHeaderHoldsThem) {
  struct Case {
    const char* name;
    reply::Header header;
    std::string sixthLine;  // in place of the header's own line 6, when given
    // The fields expected in the output, written out for each case, so that the cutting and
    // trimming are not worked out by the test itself.
    std::string date, from, to, subject, conference;
  };
  reply::Header plain;
  reply::Header emptyTo = plain;
  emptyTo.to = "";
  reply::Header emptyFrom = plain;
  emptyFrom.from = "   ";
  reply::Header leadingBlanks = plain;
  leadingBlanks.from = "  JOE BLOGGS";
  reply::Header full = plain;
  // The values fill their columns exactly, 16 for the date and 25 for the others. "beyond" starts
  // in the column after the field and must not reach the output.
  full.date = "1234567890ABCDEF";
  full.from = std::string(25, 'F') + "beyond";
  full.to = std::string(25, 'T');
  full.subject = std::string(25, 'S');
  full.conference = std::string(25, 'C') + "beyond";
  reply::Header blankDate = plain;
  blankDate.date = std::string(16, ' ') + "trailing";
  reply::Header paddedTo = plain;
  paddedTo.to = "ALL" + std::string(22, ' ') + "   beyond";  // blanks to column 31 and past it
  const Case cases[] = {
      {"an addressee with blanks after it", paddedTo, "", plain.date, plain.from, "ALL",
       plain.subject, plain.conference},
      {"an empty addressee", emptyTo, "", plain.date, plain.from, "", plain.subject,
       plain.conference},
      {"a sender of blanks", emptyFrom, "", plain.date, "", plain.to, plain.subject,
       plain.conference},
      {"leading blanks stay", leadingBlanks, "", plain.date, "  JOE BLOGGS", plain.to,
       plain.subject, plain.conference},
      {"fields that fill their columns", full, "", "1234567890ABCDEF", std::string(25, 'F'),
       std::string(25, 'T'), std::string(25, 'S'), std::string(25, 'C')},
      {"a date of blanks", blankDate, "", "", plain.from, plain.to, plain.subject,
       plain.conference},
      {"line 6 of 40 characters", plain, "Subj: Winter swap meet plans    Conf: AB", plain.date,
       plain.from, plain.to, "Winter swap meet plans", ""},
      {"line 6 of 50 characters", plain, "Subj: Winter swap meet plans         Conf: RADIO  ",
       plain.date, plain.from, plain.to, "Winter swap meet plans", "RADIO"},
      {"a short line 6", plain, "Subj", plain.date, plain.from, plain.to, "", ""},
  };
  // These indexes follow the order of the table: a case added before the two lines must move them.
  // The sizes are checked because the blanks inside the literals are easily miscounted.
  ASSERT_EQ(cases[6].sixthLine.size(), 40u);
  ASSERT_EQ(cases[7].sixthLine.size(), 50u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> header = c.header.Lines();
    if (!c.sixthLine.empty()) header[5] = c.sixthLine;
    std::vector<std::string> body = {"text"};
    Personalised run = Personalise(Write(reply::FileOf(header, body)));
    ExpectBannerOnlyAndSuccess(run);
    EXPECT_EQ(run.rest,
              reply::PersonalisedAfterStamp(c.date, c.from, c.to, c.subject, c.conference, body));
  }
}

// The expected lines are spelled out here instead of coming from the reply helpers, so a mistake
// shared by the helpers and the program would still show.
TEST_F(Job, TheLiteralsOfEmptyFields) {
  reply::Header header;
  header.to = "";
  header.from = "";
  Personalised run = Personalise(Write(reply::FileOf(header, {})));
  std::vector<std::string> lines;
  // Collects the text before each CR LF and steps over the pair; bytes after the last pair are not
  // collected.
  for (std::size_t at = 0, end; (end = run.rest.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(run.rest.substr(at, end - at));
  }
  // An ASSERT, because lines[5] is read below. Index 0 is the file's second line, as `rest` starts
  // after the stamp.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], "       In a Message to ");  // 23 bytes, ending in a blank
  EXPECT_EQ(lines[1].size(), 23u);
  EXPECT_EQ(lines[5], "        wrote...");  // eight blanks before the word
}

TEST_F(Job, BodyLinesAreCarriedThroughWhole) {
  reply::Header header;
  struct Case {
    const char* name;
    std::string bodyBytes;          // what follows the header in the file
    std::vector<std::string> body;  // the body lines the output frames
  };
  const std::string box = "\xC9\xCD\xBB\xBA\xC8\xBC\xB0\xB1\xB2\xDB";
  // Only the CR LF pair ends a line, so a lone LF is expected back as the content of a line. The
  // Ctrl-Z literal is split in two because "\x1a" directly followed by "after" would take the "a"
  // and "f" as further hex digits.
  const Case cases[] = {
      {"no body lines: ten lines in all", "", {}},
      {"box characters and tabs", box + "\tcol\t2\r\n", {box + "\tcol\t2"}},
      {"a line of 300 bytes", std::string(300, 'w') + "\r\n", {std::string(300, 'w')}},
      {"a line of 1000 bytes", std::string(1000, 'v') + "\r\n", {std::string(1000, 'v')}},
      {"an empty line", "\r\n", {""}},
      {"a last line without a line end", "one\r\ntwo", {"one", "two"}},
      {"a lone LF after the last line end", "one\r\n\n", {"one", "\n"}},
      {"a Ctrl-Z ends the reply",
       "one\r\n\x1a"
       "after\r\n",
       {"one"}},
      {"bytes from 80h on", "\x82t\xe9 \xff\r\n", {"\x82t\xe9 \xff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    // The header is put together by hand so that `bodyBytes` follows it untouched; some cases
    // depend on the last line having no line end.
    for (const std::string& line : header.Lines()) file += line + "\r\n";
    Personalised run = Personalise(Write(file + c.bodyBytes));
    ExpectBannerOnlyAndSuccess(run);
    EXPECT_EQ(run.rest, reply::PersonalisedAfterStamp(header, c.body));
    EXPECT_EQ(run.rest.find('\x1a'), std::string::npos);
    EXPECT_EQ(run.rest.find("BBS:"), std::string::npos);
    // Whatever the body, the output closes with an empty line, also where the body's last line
    // came without a line end.
    EXPECT_EQ(run.rest.substr(run.rest.size() - 4), "\r\n\r\n");
  }
}

TEST_F(Job, LongRepliesLoseNoLine) {
  reply::Header header;
  for (int count : {500, 600, 5000}) {
    SCOPED_TRACE(count);
    std::vector<std::string> body;
    for (int i = 1; i <= count; ++i) body.push_back("line " + std::to_string(i) + " of the reply");
    Personalised run = Personalise(Write(reply::FileOf(header, body)));
    ExpectBannerOnlyAndSuccess(run);
    EXPECT_EQ(run.rest, reply::PersonalisedAfterStamp(header, body));
    // Counted apart from the comparison above, as a check that does not rest on the reply helper.
    // `rest` lacks the stamp line, hence the start at 1: a body of 500 lines gives 509 line ends
    // here and 510 lines in all, ten of them the frame.
    std::size_t lines = 1;  // the stamp line
    for (std::size_t at = run.rest.find("\r\n"); at != std::string::npos;
         at = run.rest.find("\r\n", at + 2))
      ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(10 + count));
  }
}

}  // namespace
