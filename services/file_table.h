// services/file_table.h: the table of open files, shared by reading and writing.
//
// At most one entry per FileNumber (1 to 255). The entries live in a few slots of
// fixed size; when none is free, opening fails with 7.
#pragma once

#include "platform/platform.h"
#include "services/file_conditions.h"
#include "services/text.h"

namespace services {

using FileNumber = int;

// A file's buffer holds one transfer of the platform's: bytes are handed over when it
// is full and at closing, and read a buffer at a time.
inline constexpr int READ_BLOCK_SIZE = platform::FILE_TRANSFER_BYTES;
inline constexpr int WRITE_BLOCK_SIZE = platform::FILE_TRANSFER_BYTES;
inline constexpr int FILE_TABLE_SLOTS = 8;

enum class FileMode : unsigned char { Reading, Writing };

struct FileEntry {
  bool inUse = false;
  FileNumber number = 0;
  FileMode mode = FileMode::Reading;
  platform::FileHandle handle = -1;
  Text fullPath;
  bool characterDevice = false;
  bool keyboard = false;     // the device KYBD: keys in place of a file
  bool replacement = false;  // a provisional file that is to replace fullPath
  // One block of the file: for reading the bytes read and the position of the next
  // one to hand out; for writing the bytes not yet handed to the platform.
  // (The slot's own room, kept apart from the entries, so that an unused one costs no
  // memory a host must provide.)
  char* buffer = nullptr;
  int count = 0;
  int position = 0;
  bool moreData = false;       // reading: cleared for good at the end or at a Ctrl-Z
  bool cutPending = false;     // writing: the old content is cut before the first transfer
  bool closingFailed = false;  // writing: a closing was refused the move to the end once
};

void StartFileTable();

// 52 for a number outside 1 to 255.
void CheckFileNumber(FileNumber number, const char* place);

// The open entry of the number, or nullptr.
FileEntry* FindFileEntry(FileNumber number);

// The table's one cache, the entry its search found last: private to the table, read
// by EntryFoundLast below, set only by FindFileEntry.
class FileTableCache {
  friend FileEntry* FindFileEntry(FileNumber number);
  friend FileEntry* EntryFoundLast(FileNumber number, FileMode mode);
  static FileEntry* lastFound;
};

// The entry found last when it is open under the number in the mode, else nullptr. A
// run reads or writes one file line after line, so for every line this answers without
// a search or a call; with it the writes and the end-of-file question are inline.
// Speed-critical: its gain is in doc/SPEED.md's table; benchmark any change with
// bench/compare.
inline FileEntry* EntryFoundLast(FileNumber number, FileMode mode) {
  FileEntry* last = FileTableCache::lastFound;
  return last->inUse && last->number == number && last->mode == mode ? last : nullptr;
}

// The open entry of the number: 52 when the number is outside 1 to 255 or not open.
FileEntry& OpenFileEntry(FileNumber number, const char* place);

// Any entry open on the full path, under any number, or nullptr.
FileEntry* FindFileEntryForPath(Text fullPath);

// A free slot taken for the number, or nullptr when every slot is in use.
FileEntry* TakeFileEntry(FileNumber number);

// The entry's number is free again; its handle is the caller's to close.
void ReleaseFileEntry(FileEntry& entry);

// Releases the entry, closing its handle (a provisional file is removed), and raises
// the number for the condition.
[[noreturn]] void ReleaseAndRaise(FileEntry& entry, ErrorNumber number, const char* place);

[[noreturn]] void RaiseFileFailure(FileOperation operation, platform::FileCondition condition,
                                   bool characterDevice, const char* place);

// Closes the file, writing out first what is buffered for a file open for writing; a
// provisional file then takes the name of the file it replaces. A number that is not
// open is ignored. A failure while closing releases the file, except that a refused
// move to the end (63) leaves it open the first time; a second refusal releases it,
// so that the end of the run tries it once more and no more.
void CloseFile(FileNumber number);

// Hands the buffer of a file open for writing to the platform: the pending cut first,
// then one write. When the platform takes fewer bytes, the file is released and 61
// raised (57 on a character device); the bytes it did not take are not tried again.
void HandOverBuffer(FileEntry& entry, const char* place);

// The end of the run: every file still open is closed, writing out its buffer; a
// provisional file still open never replaces anything and is removed.
void CloseEveryFile();

}  // namespace services
