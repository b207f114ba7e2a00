// personaliser/reply_reader.cpp: the reply file read into the text store, its header
// checked and the message's fields taken out of it.
#include "personaliser/reply_reader.h"

#include "personaliser/reply_writer.h"
#include "personaliser/run_sequence.h"
#include "services/console.h"
#include "services/line_input.h"
#include "services/program_end.h"
#include "services/text_operations.h"

namespace personaliser {
namespace {

using services::operator""_t;
using services::Text;

constexpr services::FileNumber REPLY_FILE = 1;
constexpr Text HEADER_MARKER = "BBS:"_t;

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
  if (IsStampLine(reply.headerLines[0])) {
    // The reader's editor hook runs the program on every edit of the reply.
    services::PrintLine("Already personalised; the reply is left as it is."_t);
    services::EndProgram();
  }
  services::NoteExitStatus(services::EXIT_NO_MESSAGE_HEADER);  // also if input ends in the wait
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
