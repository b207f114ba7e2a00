// personaliser/reply_reader.h: the reply file read, its header checked, and the
// fields of the message being answered taken out of it.
#pragma once

#include "services/text.h"
#include "services/text_list.h"

namespace personaliser {

inline constexpr int HEADER_LINE_COUNT = 7;

struct MessageFields {
  services::Text date;        // header line 3, columns 7 to 22
  services::Text from;        // header line 4, columns 7 to 31: the sender
  services::Text to;          // header line 5, columns 7 to 31: the addressee
  services::Text subject;     // header line 6, columns 7 to 31
  services::Text conference;  // header line 6, columns 44 to 68
};

struct ReplyFile {
  services::Text headerLines[HEADER_LINE_COUNT];
  // Every line after the header, however many: none is dropped.
  services::TextList bodyLines;
  MessageFields fields;
};

// Reads the whole file at ReplyPath as file 1 and closes it, checks the header and
// takes the fields. Returns only when the header is there; otherwise the missing-
// header screen has ended the program, and the file is as it was. A file whose first
// line is a stamp line ended by LF alone ends the program before a line is read, as
// personalised already.
void ReadReplyFile();

// Header line 2 begins, after its blanks, with "BBS:". Otherwise a reply that begins
// with this program's stamp line has been personalised already: one line says so, and
// the program ends without a key wait; any other shows the missing-header screen (and,
// where standard error is not the screen, a line there), waits for a key and ends the
// program. The file stays as it was either way.
void CheckHeader();

void ExtractMessageFields();

// What ReadReplyFile filled; nothing changes it afterwards.
const ReplyFile& Reply();

// The first line read holds an LF: a file whose lines end in LF alone, which is one
// line to this reader (and so too short for a header).
bool FirstLineHoldsLineFeeds();

}  // namespace personaliser
