// platform/win32/directory_entries.cpp: searching a directory, and the one entry a
// path names, with the file's own attributes.
#include "platform/win32/windows_api.h"

#include "platform/platform.h"
#include "platform/win32/conditions.h"
#include "platform/win32/paths.h"
#include "platform/win32/sharing.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_host.h"

namespace platform::win32 {
namespace {

// Lists a directory one entry at a time and looks up the single entry a path names, both filling a
// DirectoryEntry with a UTF-8 name and flags from the host's attributes. There is one search at a
// time, kept in `search`: FindFirstEntry opens it, and FindNextEntry carries it on until it runs
// out or fails, which closes it. A new FindFirstEntry or a LookUpEntry also closes the search
// under way, so a listing cannot be mixed with either.
struct Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found;
  bool pending = false;  // `found` holds an entry not given yet
};
Search search;

// May be called with no search open: the handle goes back to INVALID_HANDLE_VALUE, so a second
// call closes nothing.
void EndSearch() {
  if (search.handle != INVALID_HANDLE_VALUE) FindClose(search.handle);
  search.handle = INVALID_HANDLE_VALUE;
  search.pending = false;
}

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

void FillAttributes(DWORD attributes, DirectoryEntry& entry) {
  entry.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Read-only, hidden and system files still count as ordinary; only directories and devices do
  // not.
  entry.ordinary = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  entry.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  entry.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  entry.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
}

}  // namespace
}  // namespace platform::win32

namespace platform {

using win32::FileStep;
using win32::LastError;
using win32::WidePath;

FileCondition FindNextEntry(DirectoryEntry& entry) {
  win32::Search& search = win32::search;
  if (search.handle == INVALID_HANDLE_VALUE) return FileCondition::NoMoreFiles;
  for (;;) {
    // FindFirstFileW has already fetched the first entry, so while `pending` is set nothing more
    // is fetched; otherwise that entry would be lost.
    if (!search.pending && !FindNextFileW(search.handle, &search.found)) {
      // Taken before EndSearch, whose FindClose may change the last error.
      DWORD error = GetLastError();
      win32::EndSearch();
      return error == ERROR_NO_MORE_FILES ? FileCondition::NoMoreFiles
                                          : win32::ConditionOfError(error, FileStep::Searching);
    }
    search.pending = false;
    if (win32::IsDotEntry(search.found.cFileName)) continue;
    entry = DirectoryEntry{};
    const char16_t* name = reinterpret_cast<const char16_t*>(search.found.cFileName);
    int length = win32::Utf8FromUtf16(name, nullptr);
    // An equal length is skipped too, since the name needs one more byte for its NUL.
    if (length >= static_cast<int>(sizeof entry.name)) continue;  // none the host keeps
    win32::Utf8FromUtf16(name, entry.name);
    entry.name[length] = 0;
    win32::FillAttributes(search.found.dwFileAttributes, entry);
    return FileCondition::None;
  }
}

FileCondition FindFirstEntry(const char* directoryPath, DirectoryEntry& entry) {
  win32::EndSearch();
  WidePath pattern;
  FileCondition condition = win32::ToHostPath(directoryPath, pattern);
  if (condition != FileCondition::None) return condition;
  int length = win32::WideLength(pattern.units);
  // Room for a backslash, the star and the NUL, the most that is added below.
  if (length + 3 > win32::WIDE_CAPACITY) return FileCondition::InvalidName;
  if (length > 0 && pattern.units[length - 1] != L'\\') pattern.units[length++] = L'\\';
  pattern.units[length++] = L'*';
  pattern.units[length] = 0;
  win32::search.handle = FindFirstFileW(pattern.units, &win32::search.found);
  if (win32::search.handle == INVALID_HANDLE_VALUE) return LastError(FileStep::Searching);
  win32::search.pending = true;
  return FindNextEntry(entry);
}

FileCondition LookUpEntry(const char* path, DirectoryEntry& entry) {
  win32::EndSearch();
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;
  // The name starts after the last backslash: C:\MAIL\REPLY.MSG gives start 8 and length 9.
  int nameStart = 0;
  for (int i = 0; path[i] != 0; ++i) {
    if (path[i] == '\\') nameStart = i + 1;
  }
  int nameLength = 0;
  while (path[nameStart + nameLength] != 0) ++nameLength;
  if (nameLength >= static_cast<int>(sizeof entry.name)) return FileCondition::InvalidName;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide.units, GetFileExInfoStandard, &data))
    return LastError(FileStep::Opening);
  entry = DirectoryEntry{};
  // Runs to nameLength inclusive to copy the NUL; the name keeps the caller's spelling, not the
  // one on disk.
  for (int i = 0; i <= nameLength; ++i) entry.name[i] = path[nameStart + i];
  win32::FillAttributes(data.dwFileAttributes, entry);
  return FileCondition::None;
}

}  // namespace platform
