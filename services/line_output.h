// services/line_output.h: text files written line by line.
//
// What is written is gathered in a block of WRITE_BLOCK_SIZE bytes and handed to the
// platform a block at a time and once more at closing. Every line written ends in
// CR LF; no end-of-file mark is added.
#pragma once

#include "services/file_table.h"
#include "services/text.h"

namespace services {

// Opens the file for writing under the number, creating it when it does not exist.
// Its old content is cut only just before the first block is handed over, or at
// closing when nothing was written.
void OpenForOutput(Text path, FileNumber number);

// Opens a file for writing that is to replace the file at `path`: the bytes go to a
// provisional file in the same directory, which takes the file's name only when
// CloseFile ends without failure. At every other end it is removed, and the file at
// `path` stays as it was.
void OpenForReplacement(Text path, FileNumber number);

void WriteText(FileNumber number, Text text);
// The text, then CR LF.
void WriteLine(FileNumber number, Text text);

}  // namespace services
