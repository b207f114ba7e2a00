// services/line_output.h: text files written line by line.
//
// What is written is gathered in a block of WRITE_BLOCK_SIZE bytes and handed to the
// platform a block at a time and once more at closing. Every line written ends in
// CR LF; no end-of-file mark is added.
#pragma once

#include "services/file_table.h"
#include "services/path_expansion.h"
#include "services/text.h"

namespace services {

// The personaliser does not use it: it replaces the reply (OpenForReplacement).
// Opens the file for writing under the number, creating it when it does not exist.
// Its old content is cut only just before the first block is handed over, or at
// closing when nothing was written.
void OpenForOutput(Text path, FileNumber number);

// Opens a file for writing that is to replace the file at `path`: the bytes go to a
// provisional file in the same directory, which takes the file's name only when
// CloseFile ends without failure. At every other end it is removed, and the file at
// `path` stays as it was.
void OpenForReplacement(GivenPath path, FileNumber number);

namespace detail {
// The writes below when the bytes do not fit the buffer of the file written last, or the
// number is not that file's: the checks, a full block handed over, every failure.
void AddToFile(FileNumber number, Text text, bool endLine);
}  // namespace detail

// Adds the text to what is gathered for the file, handing a full block over on the way:
// 52 when the number is not open, 54 when it is open for reading, a failure of the block
// handed over (61, ...).
// Speed-critical (every line of a reply): benchmark any change with bench/compare.
inline void WriteText(FileNumber number, Text text) {
  FileEntry* entry = EntryFoundLast(number, FileMode::Writing);
  if (entry == nullptr || text.length > WRITE_BLOCK_SIZE - entry->count) {
    detail::AddToFile(number, text, false);
    return;
  }
  if (text.length > 0) {
    __builtin_memcpy(entry->buffer + entry->count, text.data, static_cast<unsigned>(text.length));
  }
  entry->count += text.length;
}

// The text, then CR LF, as WriteText.
// Speed-critical (every line of a reply): benchmark any change with bench/compare.
inline void WriteLine(FileNumber number, Text text) {
  FileEntry* entry = EntryFoundLast(number, FileMode::Writing);
  if (entry == nullptr || text.length + 2 > WRITE_BLOCK_SIZE - entry->count) {
    detail::AddToFile(number, text, true);
    return;
  }
  char* to = entry->buffer + entry->count;
  if (text.length > 0) __builtin_memcpy(to, text.data, static_cast<unsigned>(text.length));
  to[text.length] = '\r';
  to[text.length + 1] = '\n';
  entry->count += text.length + 2;
}

}  // namespace services
