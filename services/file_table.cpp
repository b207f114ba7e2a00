// services/file_table.cpp: the file table.
#include "services/file_table.h"

#include "services/failure.h"
#include "services/line_input.h"
#include "services/path_expansion.h"

namespace services {
namespace {

FileEntry slots[FILE_TABLE_SLOTS];

void CloseHandleOf(FileEntry& entry) {
  if (entry.keyboard) return;
  if (entry.replacement) {
    platform::DiscardReplacement(entry.handle);
  } else {
    platform::CloseFile(entry.handle);
  }
}

}  // namespace

void StartFileTable() {
  for (FileEntry& entry : slots) entry.inUse = false;
}

void CheckFileNumber(FileNumber number, const char* place) {
  if (number < 1 || number > 255) RaiseFailure(BAD_FILE_NAME_OR_NUMBER, place);
}

FileEntry* FindFileEntry(FileNumber number) {
  for (FileEntry& entry : slots) {
    if (entry.inUse && entry.number == number) return &entry;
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
    return &entry;
  }
  return nullptr;
}

void ReleaseFileEntry(FileEntry& entry) {
  entry.inUse = false;
}

void ReleaseAndRaise(FileEntry& entry, ErrorNumber number, const char* place) {
  CloseHandleOf(entry);
  ReleaseFileEntry(entry);
  RaiseFailure(number, place);
}

void RaiseFileFailure(FileOperation operation, platform::FileCondition condition,
                      bool characterDevice, const char* place) {
  RaiseFailure(ErrorNumberFor(operation, condition, characterDevice), place);
}

void CloseEveryFile() {
  for (FileNumber number = 1; number <= 255; ++number) {
    FileEntry* entry = FindFileEntry(number);
    if (entry == nullptr) continue;
    if (entry->replacement) {
      CloseHandleOf(*entry);
      ReleaseFileEntry(*entry);
      continue;
    }
    CloseFile(number);
  }
}

}  // namespace services
