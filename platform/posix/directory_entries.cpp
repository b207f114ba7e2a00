// platform/posix/directory_entries.cpp: searching a directory, and the one entry a
// path names, with the DOS attributes of each.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/attributes.h"
#include "platform/posix/conditions.h"
#include "platform/posix/file_table.h"
#include "platform/posix/large_arrays.h"
#include "platform/posix/paths.h"
#include "platform/posix/room_hooks.h"

namespace platform::posix {
namespace {

// Copies the name unbounded, so callers must first check that it fits entry.name with its
// terminator; both FindNextEntry and LookUpEntry do.
void FillEntry(const char* name, const struct stat& status, bool attributesRead, unsigned bits,
               DirectoryEntry& entry) {
  entry = DirectoryEntry{};
  strcpy(entry.name, name);
  entry.ordinary = S_ISREG(status.st_mode);
  entry.directory = S_ISDIR(status.st_mode);
  entry.readOnly = IsReadOnly(status, attributesRead, bits);
  // A leading dot is enough: .profile counts as hidden even with bits at 0.
  entry.hidden = name[0] == '.' || (bits & DOS_HIDDEN) != 0;
  entry.system = (bits & DOS_SYSTEM) != 0;
}

// The entry at the host path, under the name; a dangling link is no ordinary file.
void FillEntryAt(const char* host, const char* name, DirectoryEntry& entry) {
  struct stat status {};
  // Follows links, so a link takes the type and attributes of its target.
  if (stat(host, &status) != 0) {
    entry = DirectoryEntry{};
    strcpy(entry.name, name);
    return;
  }
  unsigned bits = 0;
  bool read = ReadDosAttributesAt(host, bits);
  FillEntry(name, status, read, bits, entry);
}

// The directory being searched, and its host path, which lies apart with the large
// arrays: a run that never searches looks only at the first.
struct Search {
  DIR* directory = nullptr;
  char* host = nullptr;
};
LARGE_ARRAY constinit char searchedHost[PATH_MAX];
constinit Search search{nullptr, searchedHost};

void EndSearch() {
  if (search.directory == nullptr) return;
  closedir(search.directory);
  search.directory = nullptr;
}

}  // namespace
}  // namespace platform::posix

namespace platform {

using posix::ConditionOfError;
using posix::FileStep;

FileCondition FindNextEntry(DirectoryEntry& entry) {
  if (posix::search.directory == nullptr) return FileCondition::NoMoreFiles;
  for (;;) {
    errno = 0;
    dirent* found = readdir(posix::search.directory);
    if (found == nullptr) {
      int error = errno;
      posix::EndSearch();
      return error == 0 ? FileCondition::NoMoreFiles : ConditionOfError(error, FileStep::Searching);
    }
    const char* name = found->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strlen(name) >= sizeof entry.name)
      continue;
    char host[PATH_MAX];
    size_t directoryLength = strlen(posix::search.host);
    if (directoryLength + 1 + strlen(name) >= sizeof host) continue;
    strcpy(host, posix::search.host);
    if (directoryLength > 1) strcat(host, "/");
    strcat(host, name);
    posix::FillEntryAt(host, name, entry);
    return FileCondition::None;
  }
}

FileCondition FindFirstEntry(const char* directoryPath, DirectoryEntry& entry) {
  posix::ShowPendingOutput();
  posix::EndSearch();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(directoryPath, host);
  if (condition != FileCondition::None) return condition;
  posix::search.directory = opendir(host);
  if (posix::search.directory == nullptr)
    return posix::ConditionAtPath(errno, host, FileStep::Searching);
  strcpy(posix::search.host, host);
  return FindNextEntry(entry);
}

FileCondition LookUpEntry(const char* path, DirectoryEntry& entry) {
  posix::ShowPendingOutput();
  posix::EndSearch();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  const char* name = posix::LastNameOf(host);
  if (strlen(name) >= sizeof entry.name) return FileCondition::InvalidName;
  // The file the run read is looked at as it is now, through the descriptor it holds.
  if (const posix::Slot* file = posix::HeldSlotFor(path)) {
    struct stat status {};
    if (fstat(file->fd, &status) != 0) return ConditionOfError(errno, FileStep::Searching);
    unsigned bits = 0;
    bool read = posix::ReadDosAttributes(file->fd, bits);
    posix::FillEntry(name, status, read, bits, entry);
    return FileCondition::None;
  }
  struct stat status {};
  if (lstat(host, &status) != 0) return posix::ConditionAtPath(errno, host, FileStep::Searching);
  posix::FillEntryAt(host, name, entry);
  return FileCondition::None;
}

}  // namespace platform
