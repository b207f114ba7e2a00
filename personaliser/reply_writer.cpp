// personaliser/reply_writer.cpp: the personalised reply written line by line, to
// replace the reply file.
#include "personaliser/reply_writer.h"

#include "personaliser/identity.h"
#include "personaliser/reply_reader.h"
#include "personaliser/run_sequence.h"
#include "services/clock_text.h"
#include "services/file_removal.h"
#include "services/line_input.h"
#include "services/line_output.h"

namespace personaliser {
namespace {

using services::Text;
using services::WriteLine;
using services::WriteText;

// Puts the answered message's fields and the framed body lines out through one file number, and
// recognises the stamp line that opens such a file. WritePersonalisedReply takes its data from
// Reply(), so ReadReplyFile must have returned before it is called. The stamp's layout stands
// twice, in the pieces written and in the forms StampLineLength matches, and a change to one needs
// the same change to the other.
constexpr services::FileNumber REPLY_FILE = 1;

// A macro, since only literals join with their neighbours at compile time; the top and the bottom
// edge thus keep the same width.
#define FRAME_RULE "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"

constexpr Text STAMP_START = "\xC8 " RIVETON_NAME " "_t;  // ╚ RIVETON
constexpr Text STAMP_NAME_END = " \xBC"_t;                // ╝
constexpr Text FRAME_TOP = " \xC9" FRAME_RULE "\xBB"_t;  // ╔═════════════╗
constexpr Text BODY_BAR = " \xB2"_t;                     // ▓
constexpr Text FRAME_BOTTOM = " \xC8" FRAME_RULE "\xBC"_t;  // ╚═════════════╝
constexpr Text INDENT = "       "_t;

#undef FRAME_RULE

bool IsDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

// Whether `text` at `at` holds `form`, in which 9 stands for any digit; `at` moves past.
bool Matches(Text text, int& at, const char* form) {
  for (; *form != 0; ++form, ++at) {
    // Text that runs out before the form does is a mismatch, and nothing past its length is read.
    if (at >= text.length) return false;
    bool digit = *form == '9' && IsDigit(text.data[at]);
    if (!digit && text.data[at] != *form) return false;
  }
  return true;
}

}  // namespace

int StampLineLength(Text bytes) {
  int at = 0;
  if (!Matches(bytes, at, "\xC8 " RIVETON_NAME " v")) return 0;
  int version = at;
  while (at < bytes.length && bytes.data[at] != ' ') ++at;
  // The version may be any run of bytes without a blank, but not an empty one. The digits are
  // checked for shape alone, so 99:99:99 passes. With version 1.1 the version starts at 11 and
  // ends at 14, and the 26 bytes matched here give 40.
  if (at == version || !Matches(bytes, at, " \xBC  (99:99:99, 99-99-9999)")) return 0;
  return at;
}

bool IsStampLine(Text line) {
  // Without the length test an empty line would pass, its 0 bytes equal to the 0 that means no
  // stamp.
  return line.length > 0 && StampLineLength(line) == line.length;
}

void WritePersonalisedReply() {
  const ReplyFile& reply = Reply();
  const MessageFields& fields = reply.fields;

  // The reply is checked as a removal would check it, and stays where it is until the
  // new file is complete.
  services::CheckRemoveFiles(ReplyPath());
  // The reader closed its file 1 before returning, so the number is free again here.
  services::OpenForReplacement(ReplyPath(), REPLY_FILE);

  WriteText(REPLY_FILE, STAMP_START);
  WriteText(REPLY_FILE, VERSION_TEXT);
  WriteText(REPLY_FILE, STAMP_NAME_END);
  WriteText(REPLY_FILE, "  ("_t);
  WriteText(REPLY_FILE, services::TimeText());  // the time first, then the date
  WriteText(REPLY_FILE, ", "_t);
  WriteText(REPLY_FILE, services::DateText());
  WriteLine(REPLY_FILE, ")"_t);
  WriteLine(REPLY_FILE, Text{});

  WriteText(REPLY_FILE, "       In a Message to "_t);
  WriteLine(REPLY_FILE, fields.to);
  WriteText(REPLY_FILE, "       on "_t);
  WriteText(REPLY_FILE, fields.date);
  WriteText(REPLY_FILE, " in Conference "_t);
  WriteLine(REPLY_FILE, fields.conference);
  WriteText(REPLY_FILE, "       regarding "_t);
  WriteLine(REPLY_FILE, fields.subject);
  WriteLine(REPLY_FILE, Text{});
  WriteText(REPLY_FILE, INDENT);
  WriteText(REPLY_FILE, fields.from);
  WriteLine(REPLY_FILE, " wrote..."_t);

  WriteLine(REPLY_FILE, FRAME_TOP);
  // A reply without body lines gets the two frame edges with nothing between them.
  for (const services::TextListNode* line = reply.bodyLines.first; line != nullptr;
       line = line->next) {
    WriteText(REPLY_FILE, BODY_BAR);
    WriteLine(REPLY_FILE, line->text);
  }
  WriteLine(REPLY_FILE, FRAME_BOTTOM);
  WriteLine(REPLY_FILE, Text{});
  services::CloseFile(REPLY_FILE);
}

}  // namespace personaliser
