// services/line_input.h: text files read line by line.
//
// A line ends at CR (an LF right after it goes with it); a lone LF stays inside the
// line, NUL is dropped, and Ctrl-Z (1Ah) ends the file. Files are read in blocks of
// READ_BLOCK_SIZE bytes, the platform's transfer.
#pragma once

#include "services/file_table.h"
#include "services/path_expansion.h"
#include "services/text.h"

namespace services {

inline constexpr int MAX_LINE_LENGTH = 32766;

// Opens the file (or the device KYBD:, COM1:, ...) for reading under the number.
void OpenForInput(GivenPath path, FileNumber number);

// The next line without its line end; 62 when nothing is left before it begins.
Text ReadLine(FileNumber number);

// The bytes the next ReadLine takes first, as they are, without taking them: what the
// file's buffer holds from the position on, filled with the next transfer when it is
// empty (so at most READ_BLOCK_SIZE bytes, fewer at the end of the file or from a
// device or pipe that gives fewer); the empty text at the end of the file. Valid
// until the file is read again.
Text PeekAhead(FileNumber number);

namespace detail {
// AtEndOfFile below when no byte waits in the buffer of the file read last, or the
// number is not that file's: the checks, the next block read, every failure.
bool AtEndOfFileBeyondBuffer(FileNumber number);
}  // namespace detail

// True when no further character can be read; consumes nothing.
// Speed-critical (every line of a reply): benchmark any change with bench/compare.
inline bool AtEndOfFile(FileNumber number) {
  const FileEntry* last = EntryFoundLast(number, FileMode::Reading);
  if (last != nullptr && last->moreData && last->position < last->count &&
      last->buffer[last->position] != 0x1A)  // a Ctrl-Z ends the file
    return false;
  return detail::AtEndOfFileBeyondBuffer(number);
}

}  // namespace services
