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

// WriteText and WriteLine past the case of an entry found last with room for the bytes.
void WriteTextOtherwise(FileNumber number, Text text);
void WriteLineOtherwise(FileNumber number, Text text);

// The entry found last, when it is open for writing under the number and its buffer
// has room for `count` more bytes; else nullptr.
inline FileEntry* EntryWithRoom(FileNumber number, int count) {
  FileEntry* last = lastFoundEntry;
  bool fits = last->inUse && last->number == number && last->mode == FileMode::Writing &&
              count <= WRITE_BLOCK_SIZE - last->count;
  return fits ? last : nullptr;
}

// Inline for the usual case, which every line of a reply meets: the bytes fit.
inline void WriteText(FileNumber number, Text text) {
  FileEntry* entry = EntryWithRoom(number, text.length);
  if (entry == nullptr) {
    WriteTextOtherwise(number, text);
    return;
  }
  if (text.length > 0) {
    __builtin_memcpy(entry->buffer + entry->count, text.data, static_cast<unsigned>(text.length));
  }
  entry->count += text.length;
}

// The text, then CR LF.
inline void WriteLine(FileNumber number, Text text) {
  FileEntry* entry = EntryWithRoom(number, text.length + 2);
  if (entry == nullptr) {
    WriteLineOtherwise(number, text);
    return;
  }
  char* to = entry->buffer + entry->count;
  if (text.length > 0) __builtin_memcpy(to, text.data, static_cast<unsigned>(text.length));
  to[text.length] = '\r';
  to[text.length + 1] = '\n';
  entry->count += text.length + 2;
}

}  // namespace services
