// services/line_output.cpp: OpenForOutput, OpenForReplacement, and the writes' own bodies.
#include "services/line_output.h"

#include "services/failure.h"
#include "services/path_expansion.h"

namespace services {
namespace {

using platform::FileCondition;

// The checks both kinds of opening share: name, number, the same file open already.
FullPath CheckOpeningForWriting(GivenPath path, FileNumber number, const char* place) {
  // Tested before the expansion, because ExpandPath would turn an empty name into the path of the
  // drive's current directory.
  if (path.text.IsEmpty()) RaiseFailure(BAD_FILE_NAME_OR_NUMBER, place);
  FullPath fullPath = ExpandPath(path, Wildcards::Refused, place);
  if (fullPath.namesDirectory) RaiseFailure(PATH_FILE_ACCESS_ERROR, place);
  CheckFileNumber(number, place);
  if (FindFileEntry(number) != nullptr) RaiseFailure(FILE_ALREADY_OPEN, place);
  // The lookup uses the expanded path, so REPLY.MSG and .\REPLY.MSG are found to be one file even
  // under two numbers.
  if (FindFileEntryForPath(fullPath.text) != nullptr) RaiseFailure(FILE_ALREADY_OPEN, place);
  return fullPath;
}

// Takes over the open handle: when the table has no entry to give, the handle is disposed of here
// before the failure is raised, so the callers have nothing to undo.
FileEntry& EnterFileForWriting(FileNumber number, platform::FileHandle handle, Text fullPath,
                               bool replacement, const char* place) {
  FileEntry* entry = TakeFileEntry(number);
  if (entry == nullptr) {
    // A replacement has a provisional file behind its handle, which has to go as well; an ordinary
    // file is only closed.
    if (replacement) {
      platform::DiscardReplacement(handle);
    } else {
      platform::CloseFile(handle);
    }
    RaiseFailure(OUT_OF_MEMORY, place);
  }
  entry->mode = FileMode::Writing;
  entry->handle = handle;
  entry->fullPath = fullPath;
  entry->replacement = replacement;
  entry->characterDevice = platform::IsCharacterDevice(handle);
  return *entry;
}

// OpenFileEntry raises the failure for a number that is not open, so the mode is looked at only on
// an entry that exists.
FileEntry& EntryForWriting(FileNumber number, const char* place) {
  FileEntry& entry = OpenFileEntry(number, place);
  if (entry.mode != FileMode::Writing) RaiseFailure(BAD_FILE_MODE, place);
  return entry;
}

// The buffer is handed over when it is full and a further byte comes.
void AddBytes(FileEntry& entry, const char* bytes, int count, const char* place) {
  // With 10 bytes of room and 25 to add, the first pass copies 10, the second hands the full block
  // over and copies the other 15 to its start. HandOverBuffer has to leave room, or `taken` would
  // be 0 and the loop would not end.
  while (count > 0) {
    if (entry.count == WRITE_BLOCK_SIZE) HandOverBuffer(entry, place);
    int room = WRITE_BLOCK_SIZE - entry.count;
    int taken = count < room ? count : room;
    __builtin_memcpy(entry.buffer + entry.count, bytes, static_cast<std::size_t>(taken));
    entry.count += taken;
    bytes += taken;
    count -= taken;
  }
}

}  // namespace

void OpenForOutput(Text path, FileNumber number) {
  const char* place = "OpenForOutput";
  FullPath fullPath = CheckOpeningForWriting(path, number, place);
  const char* hostPath = fullPath.text.data;
  platform::FileHandle handle = -1;
  FileCondition condition = platform::OpenFile(hostPath, platform::OpenMode::Write, handle);
  // Only a missing file leads to creation; any other condition is reported as a failure to open.
  if (condition == FileCondition::FileNotFound) {
    condition = platform::CreateFile(hostPath, handle);
    if (condition != FileCondition::None)
      RaiseFileFailure(FileOperation::Creating, condition, false, place);
    // The handle from creating is given up and the file opened again, so a new file and an old one
    // both go on with a handle from the same kind of opening.
    platform::CloseFile(handle);
    condition = platform::OpenFile(hostPath, platform::OpenMode::Write, handle);
    if (condition != FileCondition::None) {
      RaiseFileFailure(FileOperation::ReopeningCreated, condition, false, place);
    }
  } else if (condition != FileCondition::None) {
    RaiseFileFailure(FileOperation::OpeningForWriting, condition, false, place);
  }
  FileEntry& entry = EnterFileForWriting(number, handle, fullPath.text, false, place);
  // The file still has its old bytes at this point; the mark leaves the cut to a later step.
  entry.cutPending = true;
}

void OpenForReplacement(GivenPath path, FileNumber number) {
  const char* place = "OpenForOutput";
  FullPath fullPath = CheckOpeningForWriting(path, number, place);
  platform::FileHandle handle = -1;
  FileCondition condition = platform::CreateReplacement(fullPath.text.data, handle);
  if (condition != FileCondition::None)
    RaiseFileFailure(FileOperation::Creating, condition, false, place);
  EnterFileForWriting(number, handle, fullPath.text, true, place);  // new and empty: nothing to cut
}

namespace detail {

// The inline writes copy nothing before they come here, so the whole text is added from its first
// byte.
void AddToFile(FileNumber number, Text text, bool endLine) {
  const char* place = endLine ? "WriteLine" : "WriteText";
  FileEntry& entry = EntryForWriting(number, place);
  AddBytes(entry, text.data, text.length, place);
  // Added separately from the text, so CR may be the last byte of one block and LF the first of
  // the next.
  if (endLine) AddBytes(entry, "\r\n", 2, place);
}

}  // namespace detail

}  // namespace services
