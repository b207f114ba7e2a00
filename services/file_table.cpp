// services/file_table.cpp: the file table.
#include "services/file_table.h"

#include "services/failure.h"
#include "services/path_expansion.h"

namespace services {
namespace {

using platform::FileCondition;

FileEntry slots[FILE_TABLE_SLOTS];
// Each slot has one block, large enough for whichever mode needs more.
char buffers[FILE_TABLE_SLOTS]
            [READ_BLOCK_SIZE > WRITE_BLOCK_SIZE ? READ_BLOCK_SIZE : WRITE_BLOCK_SIZE];

// The keyboard has no handle to close. A provisional file is discarded, which leaves the file it
// was to replace as it was. Bytes still in the buffer are not written here.
void CloseHandleOf(FileEntry& entry) {
  if (entry.keyboard) return;
  if (entry.replacement) {
    platform::DiscardReplacement(entry.handle);
  } else {
    platform::CloseFile(entry.handle);
  }
}

enum class Closing : unsigned char { No, Yes };

// Any refusal while closing releases the file before its number is raised.
void HandOverBufferAt(FileEntry& entry, const char* place, Closing closing) {
  // Neither branch returns, so the code after a call to refuse runs only when the platform
  // accepted the step.
  auto refuse = [&](FileCondition condition) {
    ErrorNumber number = ErrorNumberFor(FileOperation::Writing, condition, entry.characterDevice);
    if (closing == Closing::Yes) ReleaseAndRaise(entry, number, place);
    RaiseFailure(number, place);
  };
  // Stands before the test for an empty buffer, so a file opened for writing and closed without a
  // byte still loses its old content. The flag is cleared first, so a refused cut is not tried
  // again at closing.
  if (entry.cutPending) {
    entry.cutPending = false;
    FileCondition condition = platform::TruncateFile(entry.handle);
    if (condition != FileCondition::None) refuse(condition);
  }
  int count = entry.count;
  entry.count = 0;  // bytes the platform does not take are not tried again
  if (count == 0) return;
  int written = 0;
  FileCondition condition = platform::WriteFile(entry.handle, entry.buffer, count, written);
  if (condition != FileCondition::None) refuse(condition);
  // The platform reported no condition but took too little, say 60 of 100 bytes. The entry is
  // released here even when the file was not being closed.
  if (written < count) {
    ReleaseAndRaise(entry, entry.characterDevice ? DEVICE_IO_ERROR : DISK_FULL, place);
  }
}

void CloseFileOpenForReading(FileEntry& entry) {
  if (entry.keyboard) {
    ReleaseFileEntry(entry);
    return;
  }
  // What is needed later is copied and the entry released before the close, because RaiseFailure
  // does not return. The number is then free even if the close is refused, and CloseEveryFile does
  // not meet the file again.
  platform::FileHandle handle = entry.handle;
  bool characterDevice = entry.characterDevice;
  ReleaseFileEntry(entry);
  FileCondition condition = platform::CloseFile(handle);
  if (condition != FileCondition::None) {
    RaiseFileFailure(FileOperation::Closing, condition, characterDevice, "CloseFile");
  }
}

// The buffer handed over, the position moved to the end, the handle closed (a
// provisional file put in place of the file it replaces).
void CloseFileOpenForWriting(FileEntry& entry) {
  const char* place = "CloseFile";
  HandOverBufferAt(entry, place, Closing::Yes);
  if (platform::SeekToEnd(entry.handle) != FileCondition::None) {
    // On the second attempt the buffer is already empty and the cut done, so HandOverBufferAt does
    // nothing and only the move to the end is tried again.
    if (entry.closingFailed) ReleaseAndRaise(entry, BAD_RECORD_NUMBER, place);
    entry.closingFailed = true;
    RaiseFailure(BAD_RECORD_NUMBER, place);  // the file stays open, this once
  }
  platform::FileHandle handle = entry.handle;
  bool characterDevice = entry.characterDevice;
  bool replacement = entry.replacement;
  ReleaseFileEntry(entry);
  FileCondition condition =
      replacement ? platform::PutReplacementInPlace(handle) : platform::CloseFile(handle);
  if (condition != FileCondition::None) {
    RaiseFileFailure(FileOperation::Closing, condition, characterDevice, place);
  }
}

}  // namespace

void StartFileTable() {
  for (int slot = 0; slot < FILE_TABLE_SLOTS; ++slot) {
    // The buffer is tied to its slot only here, and TakeFileEntry leaves it alone, so this must
    // run before a slot is used.
    slots[slot].inUse = false;
    slots[slot].buffer = buffers[slot];
  }
}

void CheckFileNumber(FileNumber number, const char* place) {
  if (number < 1 || number > 255) RaiseFailure(BAD_FILE_NAME_OR_NUMBER, place);
}

FileEntry* FileTableCache::lastFound = slots;

FileEntry* FindFileEntry(FileNumber number) {
  FileEntry*& last = FileTableCache::lastFound;
  if (last->inUse && last->number == number) return last;
  for (FileEntry& entry : slots) {
    if (entry.inUse && entry.number == number) return last = &entry;
  }
  return nullptr;
}

FileEntry& OpenFileEntry(FileNumber number, const char* place) {
  CheckFileNumber(number, place);
  FileEntry* entry = FindFileEntry(number);
  if (entry == nullptr) RaiseFailure(BAD_FILE_NAME_OR_NUMBER, place);
  return *entry;
}

FileEntry* FindFileEntryForPath(Text fullPath) {
  for (FileEntry& entry : slots) {
    if (entry.inUse && !entry.keyboard && SameFullPath(entry.fullPath, fullPath)) return &entry;
  }
  return nullptr;
}

// Does not look for the number among the open entries, so the caller must know that it is free.
// The mode keeps its old value and is the caller's to set, as are the handle and the path.
FileEntry* TakeFileEntry(FileNumber number) {
  for (FileEntry& entry : slots) {
    if (entry.inUse) continue;
    entry.inUse = true;
    entry.number = number;
    entry.handle = -1;
    entry.fullPath = Text{};
    entry.characterDevice = false;
    entry.keyboard = false;
    entry.replacement = false;
    entry.count = 0;
    entry.position = 0;
    entry.moreData = false;
    entry.cutPending = false;
    entry.closingFailed = false;
    return &entry;
  }
  return nullptr;
}

void ReleaseFileEntry(FileEntry& entry) {
  entry.inUse = false;
}

void ReleaseAndRaise(FileEntry& entry, ErrorNumber number, const char* place) {
  // Must come before the release and the raise: it still needs the entry, and RaiseFailure does
  // not return. Its own outcome is ignored, so the caller's number is the one reported.
  CloseHandleOf(entry);
  ReleaseFileEntry(entry);
  RaiseFailure(number, place);
}

void RaiseFileFailure(FileOperation operation, platform::FileCondition condition,
                      bool characterDevice, const char* place) {
  FailureCause cause = FailureCause::Unstated;
  if (condition == platform::FileCondition::SharingViolation ||
      condition == platform::FileCondition::LockViolation) {
    cause = FailureCause::HeldByAnotherProgram;
  } else if (condition == platform::FileCondition::WriteProtected) {
    cause = FailureCause::WriteProtected;
  }
  RaiseFailure(ErrorNumberFor(operation, condition, characterDevice), cause, place);
}

void CloseFile(FileNumber number) {
  // The range is tested here and not by CheckFileNumber, which would raise 52 where a close must
  // do nothing.
  FileEntry* entry = number >= 1 && number <= 255 ? FindFileEntry(number) : nullptr;
  if (entry == nullptr) return;
  if (entry->mode == FileMode::Writing) {
    CloseFileOpenForWriting(*entry);
  } else {
    CloseFileOpenForReading(*entry);
  }
}

void HandOverBuffer(FileEntry& entry, const char* place) {
  HandOverBufferAt(entry, place, Closing::No);
}

void CloseEveryFile() {
  int open = 0;
  for (const FileEntry& entry : slots) open += entry.inUse ? 1 : 0;
  // Goes by number, not by slot, and stops once all counted files are met: with 2 and 7 open it
  // ends after 7. A failure in CloseFile abandons the loop, and the files not yet reached stay
  // open until a further call.
  for (FileNumber number = 1; number <= 255 && open > 0; ++number) {
    FileEntry* entry = FindFileEntry(number);
    if (entry == nullptr) continue;
    --open;
    // Kept away from CloseFile, which would put the provisional file in place of the old one.
    if (entry->replacement) {
      CloseHandleOf(*entry);
      ReleaseFileEntry(*entry);
      continue;
    }
    CloseFile(number);
  }
}

}  // namespace services
