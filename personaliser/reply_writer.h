// personaliser/reply_writer.h: the personalised reply put in the place of the reply
// file.
#pragma once

#include "services/text.h"

namespace personaliser {

// How many bytes at the start of `bytes` are a stamp line as WritePersonalisedReply
// writes it, of any version: "\xC8 RIVETON v1.1 \xBC  (hh:mm:ss, mm-dd-yyyy)"; 0 when
// they begin with none.
int StampLineLength(services::Text bytes);

// Whether the line is a stamp line, and nothing more.
bool IsStampLine(services::Text line);

// Writes the stamp line, the sentence, the writer line and the framed body lines to a
// provisional file beside the reply, which takes the reply's place only when it is
// closed without failure; after any failure the reply is as it was.
void WritePersonalisedReply();

}  // namespace personaliser
