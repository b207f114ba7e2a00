// services/line_input.h: text files read line by line.
//
// A line ends at CR (an LF right after it goes with it); a lone LF stays inside the
// line, NUL is dropped, and Ctrl-Z (1Ah) ends the file. Files are read in blocks of
// READ_BLOCK_SIZE bytes, the platform's transfer.
#pragma once

#include "services/file_table.h"
#include "services/text.h"

namespace services {

inline constexpr int MAX_LINE_LENGTH = 32766;

// Opens the file (or the device KYBD:, COM1:, ...) for reading under the number.
void OpenForInput(Text path, FileNumber number);

// The next line without its line end; 62 when nothing is left before it begins.
Text ReadLine(FileNumber number);

// AtEndOfFile past the case of a byte waiting in the buffer of the entry found last.
bool AtEndOfFileOtherwise(FileNumber number);

// True when no further character can be read; consumes nothing. Inline for the case
// of every line of a file but the last: a byte in the buffer, and no Ctrl-Z.
inline bool AtEndOfFile(FileNumber number) {
  const FileEntry* last = lastFoundEntry;
  if (last->inUse && last->number == number && last->mode == FileMode::Reading && last->moreData &&
      last->position < last->count && last->buffer[last->position] != 0x1A) {
    return false;
  }
  return AtEndOfFileOtherwise(number);
}

}  // namespace services
