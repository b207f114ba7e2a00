// platform/posix/terminfo.cpp: the cup capability of the terminal's terminfo entry.
//
// Entries are looked for where the terminfo library looks: $TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, then the system directories; under each, in a directory named by
// the first letter of the name or by its hexadecimal code.
#include "platform/posix/terminfo.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/large_arrays.h"

namespace platform::posix {
namespace {

constexpr int LEGACY_MAGIC = 0432;             // numbers of 16 bits
constexpr int EXTENDED_NUMBERS_MAGIC = 01036;  // numbers of 32 bits
constexpr int CURSOR_ADDRESS_INDEX = 10;       // cup among the string capabilities
constexpr int HEADER_BYTES = 12;
constexpr size_t LARGEST_ENTRY = 32768;

int ShortAt(const unsigned char* bytes) {
  return static_cast<short>(bytes[0] | bytes[1] << 8);
}

enum class Found : unsigned char { Yes, No, NoEntry };

// Only a plain file is an entry: a FIFO or a device put at an entry's name is never
// waited for.
Found CheckEntryAt(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Found::NoEntry;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return Found::NoEntry;
  }
  LARGE_ARRAY static unsigned char entry[LARGEST_ENTRY];
  size_t length = 0;
  while (length < sizeof entry) {
    ssize_t got = read(fd, entry + length, sizeof entry - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  close(fd);
  switch (CursorAddressingIn(entry, length)) {
    case CursorAddressing::Present:
      return Found::Yes;
    case CursorAddressing::Absent:
      return Found::No;
    case CursorAddressing::NotAnEntry:
      break;
  }
  return Found::NoEntry;
}

// The entry for `name` under `directory`, in either layout.
Found CheckDirectory(const char* directory, const char* name) {
  if (directory == nullptr || directory[0] == 0) return Found::NoEntry;
  char path[PATH_MAX];
  unsigned first = static_cast<unsigned char>(name[0]);
  int length = snprintf(path, sizeof path, "%s/%c/%s", directory, name[0], name);
  if (length > 0 && length < static_cast<int>(sizeof path)) {
    Found found = CheckEntryAt(path);
    if (found != Found::NoEntry) return found;
  }
  length = snprintf(path, sizeof path, "%s/%02x/%s", directory, first, name);
  if (length > 0 && length < static_cast<int>(sizeof path)) return CheckEntryAt(path);
  return Found::NoEntry;
}

// Each directory of a colon-separated list.
Found CheckDirectoryList(const char* list, const char* name) {
  if (list == nullptr) return Found::NoEntry;
  char directory[PATH_MAX];
  while (*list != 0) {
    const char* end = strchr(list, ':');
    size_t length = end == nullptr ? strlen(list) : static_cast<size_t>(end - list);
    if (length > 0 && length < sizeof directory) {
      memcpy(directory, list, length);
      directory[length] = 0;
      Found found = CheckDirectory(directory, name);
      if (found != Found::NoEntry) return found;
    }
    if (end == nullptr) break;
    list = end + 1;
  }
  return Found::NoEntry;
}

}  // namespace

CursorAddressing CursorAddressingIn(const unsigned char* entry, size_t length) {
  if (length < HEADER_BYTES) return CursorAddressing::NotAnEntry;
  int magic = ShortAt(entry);
  size_t numberBytes = magic == LEGACY_MAGIC ? 2 : magic == EXTENDED_NUMBERS_MAGIC ? 4 : 0;
  int namesBytes = ShortAt(entry + 2);
  int booleans = ShortAt(entry + 4);
  int numbers = ShortAt(entry + 6);
  int strings = ShortAt(entry + 8);
  int stringTableBytes = ShortAt(entry + 10);
  if (numberBytes == 0 || namesBytes < 0 || booleans < 0 || numbers < 0 || strings < 0 ||
      stringTableBytes < 0) {
    return CursorAddressing::NotAnEntry;
  }
  size_t offsets = HEADER_BYTES + static_cast<size_t>(namesBytes) + static_cast<size_t>(booleans);
  offsets += offsets % 2;  // the numbers start on an even byte
  offsets += static_cast<size_t>(numbers) * numberBytes;
  size_t table = offsets + 2 * static_cast<size_t>(strings);
  if (table + static_cast<size_t>(stringTableBytes) > length) return CursorAddressing::NotAnEntry;
  if (strings <= CURSOR_ADDRESS_INDEX) return CursorAddressing::Absent;
  int offset = ShortAt(entry + offsets + 2 * CURSOR_ADDRESS_INDEX);
  // -1 absent, -2 cancelled; an offset must fall inside the string table.
  if (offset < 0 || offset >= stringTableBytes) return CursorAddressing::Absent;
  return entry[table + static_cast<size_t>(offset)] != 0 ? CursorAddressing::Present
                                                         : CursorAddressing::Absent;
}

bool TerminalPlacesCursor() {
  const char* name = getenv("TERM");
  if (name == nullptr || name[0] == 0 || strcmp(name, "dumb") == 0) return false;
  // A name that would reach outside the directories names no entry.
  if (strchr(name, '/') != nullptr || name[0] == '.') return true;

  Found found = CheckDirectory(getenv("TERMINFO"), name);
  if (found == Found::NoEntry) {
    const char* home = getenv("HOME");
    char personal[PATH_MAX];
    int length = home == nullptr ? -1 : snprintf(personal, sizeof personal, "%s/.terminfo", home);
    if (length > 0 && length < static_cast<int>(sizeof personal))
      found = CheckDirectory(personal, name);
  }
  if (found == Found::NoEntry) found = CheckDirectoryList(getenv("TERMINFO_DIRS"), name);
  if (found == Found::NoEntry)
    found = CheckDirectoryList("/etc/terminfo:/lib/terminfo:/usr/share/terminfo", name);
  return found != Found::No;
}

}  // namespace platform::posix
