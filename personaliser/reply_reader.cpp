// personaliser/reply_reader.cpp: the reply file read into the text store, its header
// checked and the message's fields taken out of it.
#include "personaliser/reply_reader.h"

#include "personaliser/reply_writer.h"
#include "personaliser/run_sequence.h"
#include "services/command_tail.h"
#include "services/console.h"
#include "services/error_output.h"
#include "services/line_input.h"
#include "services/program_end.h"
#include "services/text_operations.h"

namespace personaliser {
namespace {

using services::operator""_t;
using services::Text;

constexpr services::FileNumber REPLY_FILE = 1;
constexpr Text HEADER_MARKER = "BBS:"_t;

constexpr char LINE_FEED = 0x0A;

ReplyFile reply;

void ShowMissingHeaderScreen() {
  services::ClearScreen();
  services::PrintLine(Text{});
  services::PrintLine(Text{});
  services::PrintText("THERE IS NO MESSAGE HEADER IN FILE "_t);
  services::PrintName(ReplyPath().typed, services::LetterCase::Raised);
  services::PrintLine("!!"_t);
  services::PrintLine(" Unable to Process Message."_t);
  services::PrintLine(Text{});
  services::PrintLine("Change your SLMR Replies option to include message header in replies."_t);
  services::PrintLine(Text{});
  services::PrintLine(Text{});
  services::PrintLine("Press Any Key to Quit..."_t);
}

// The columns first to first + count - 1 of the line, without trailing blanks.
Text Field(Text line, std::int16_t first, std::int16_t count) {
  return services::TrimRight(services::Substring(line, first, count));
}

// A reply personalised already is left as it is, with one line in the failure line's
// place and no key wait: the reader's editor hook runs the program on every edit. One
// that a Unix editor saved, its lines ending in LF alone, the reader would send as one
// line: the line says so, and standard error how to convert it.
[[noreturn]] void EndAsAlreadyPersonalised(bool lineFeedsAlone) {
  services::PrintText("Already personalised; "_t);
  if (!lineFeedsAlone) {
    services::PrintLine("the reply is left as it is."_t);
  } else {
    services::PrintLine("its lines end in LF alone: convert them with unix2dos."_t);
    services::ReportOnStandardError(
        services::TakenCommandTailAsTyped(),
        services::HostWordsText(platform::HostWords::AlreadyInLineFeeds),
        services::HostHelpTexts().lineFeedsNote, services::NO_FAILURE,
        services::ScreenCopy::Omitted);
  }
  services::NoteOutcome(services::HostWordsText(platform::HostWords::AlreadyPersonalised));
  services::EndProgram();
}

// A reply whose first line is a stamp line ended by LF alone, as a Unix editor saves
// it, is told from its first bytes, before a line is read: to the reader's line rules
// the whole file is one line (too long for a line past 32,766 bytes, and for DOS's
// memory), and too short for a header. One ended by CR is read as any reply is, and
// CheckHeader tells.
void CheckForStampLineInLineFeeds() {
  Text start = services::PeekAhead(REPLY_FILE);
  int stamp = StampLineLength(start);
  if (stamp > 0 && stamp < start.length && start.data[stamp] == LINE_FEED)
    EndAsAlreadyPersonalised(true);
}

// Where standard error is not the screen, which names the reply on its own screen.
void ReportMissingHeader() {
  services::ReportOnStandardError(services::TakenCommandTailAsTyped(),
                                  services::HostWordsText(platform::HostWords::NoMessageHeader),
                                  Text{}, services::NO_FAILURE, services::ScreenCopy::Omitted);
}

}  // namespace

const ReplyFile& Reply() {
  return reply;
}

bool FirstLineHoldsLineFeeds() {
  const Text& first = reply.headerLines[0];
  for (int i = 0; i < first.length; ++i) {
    if (first.data[i] == '\n') return true;
  }
  return false;
}

void ReadReplyFile() {
  reply = ReplyFile{};  // filled afresh: nothing of an earlier run stays in it
  // The reply's path is the command tail: its names are looked for as typed.
  services::OpenForInput(ReplyPath(), REPLY_FILE);
  CheckForStampLineInLineFeeds();
  for (Text& line : reply.headerLines) line = services::ReadLine(REPLY_FILE);
  // Every line of the body, however many.
  while (!services::AtEndOfFile(REPLY_FILE)) {
    services::AppendToTextList(reply.bodyLines, services::ReadLine(REPLY_FILE));
  }
  services::CloseFile(REPLY_FILE);
  CheckHeader();
  ExtractMessageFields();
}

void CheckHeader() {
  Text start = services::Substring(services::TrimLeft(reply.headerLines[1]), 1, 4);
  if (services::TextEquals(start, HEADER_MARKER)) return;
  if (IsStampLine(reply.headerLines[0])) EndAsAlreadyPersonalised(false);
  services::NoteExitStatus(services::EXIT_NO_MESSAGE_HEADER);  // also if input ends in the wait
  ReportMissingHeader();
  ShowMissingHeaderScreen();
  services::WaitForKey();
  services::EndProgram();
}

void ExtractMessageFields() {
  const Text* lines = reply.headerLines;
  reply.fields.date = Field(lines[2], 7, 16);
  reply.fields.from = Field(lines[3], 7, 25);
  reply.fields.to = Field(lines[4], 7, 25);
  reply.fields.subject = Field(lines[5], 7, 25);
  reply.fields.conference = Field(lines[5], 44, 25);
}

}  // namespace personaliser
