// platform/win32/paths.cpp: drives, the current directory, and the host's form of a
// full path.
#include "platform/win32/paths.h"

#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

signed char driveKnown[26];  // 1 there, -1 not there, 0 not asked yet

char16_t* Units(WidePath& path) {
  return reinterpret_cast<char16_t*>(path.units);
}

// The count starts again at each backslash, so C:\AB\CDE gives 3.
int LongestName(const WidePath& path) {
  int longest = 0;
  int length = 0;
  for (const wchar_t* unit = path.units; *unit != 0; ++unit) {
    length = *unit == L'\\' ? 0 : length + 1;
    if (length > longest) longest = length;
  }
  return longest;
}

}  // namespace

// To be called straight after the call that failed, since a later host call may overwrite the
// thread's last error.
FileCondition LastError(FileStep step) {
  return ConditionOfError(GetLastError(), step);
}

// `letter` must be a capital from A to Z, as DriveLetter gives it: it indexes the table unchecked.
// The host is asked once for a letter, and that answer stands for the rest of the run.
bool DriveExists(char letter) {
  int index = letter - 'A';
  if (driveKnown[index] == 0) {
    wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
    UINT type = GetDriveTypeW(root);
    driveKnown[index] = type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR ? -1 : 1;
  }
  return driveKnown[index] > 0;
}

char DriveLetter(char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  return byte >= 'A' && byte <= 'Z' ? byte : 0;
}

FileCondition ToHostPath(const char* fullPath, WidePath& host) {
  char drive = DriveLetter(fullPath[0]);
  // A path that starts with a backslash has no drive to check. An empty path gives drive 0 and is
  // refused here.
  if (fullPath[0] != '\\' && (drive == 0 || fullPath[1] != ':' || !DriveExists(drive)))
    return FileCondition::InvalidDrive;
  // Each buffer takes 64 KiB, so they are static rather than on the stack; two threads must not be
  // in here at once.
  static WidePath given;
  static WidePath read;
  if (!Utf16FromUtf8(fullPath, Units(given), WIDE_CAPACITY)) return FileCondition::InvalidName;
  // Room for the host's longest path: under Wine one unit more gives garbage.
  DWORD length = GetFullPathNameW(given.units, HOST_PATH_UNITS, read.units, nullptr);
  // A length at or past the capacity is the size the host would have needed, not a result. Names
  // are measured as the host read them, after it dropped trailing dots and blanks.
  if (length == 0 || length >= HOST_PATH_UNITS || LongestName(read) > NAME_LIMIT)
    return FileCondition::InvalidName;
  if (!LongFormOf(Units(read), Units(host), WIDE_CAPACITY)) return FileCondition::InvalidName;
  return FileCondition::None;
}

bool IsDevicePath(const WidePath& host) {
  return host.units[0] == L'\\' && host.units[1] == L'\\' && host.units[2] == L'.' &&
         host.units[3] == L'\\';
}

int WideLength(const wchar_t* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// DriveLetter folds ASCII letters anywhere in the path, so c:\reply.msg matches C:\REPLY.MSG;
// other bytes must be equal. The NUL is compared before it ends the loop, so a path never matches
// a longer one it begins.
bool SamePath(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (DriveLetter(*a) != 0 || DriveLetter(*b) != 0) {
      if (DriveLetter(*a) != DriveLetter(*b)) return false;
    } else if (*a != *b) {
      return false;
    }
    if (*a == 0) return true;
  }
}

}  // namespace platform::win32

namespace platform {

using win32::WidePath;

// What Windows refuses in a name; a name's trailing dots and blanks are dropped as the
// host reads any path (ToHostPath).
FileNameRules NameRules() {
  // A UTF-16 unit takes at most three bytes in UTF-8, so 255 units give a limit of 765 bytes.
  return FileNameRules{true, win32::PATH_BYTES_LIMIT, 3 * win32::NAME_LIMIT, true, "\"<>:|"};
}

char CurrentDrive() {
  static WidePath directory;
  DWORD length = GetCurrentDirectoryW(win32::WIDE_CAPACITY, directory.units);
  // A current directory on a share has no colon in second place, and counts as C.
  if (length == 0 || length >= win32::WIDE_CAPACITY || directory.units[1] != L':') return 'C';
  char letter = win32::DriveLetter(static_cast<char>(directory.units[0]));
  return letter != 0 ? letter : 'C';
}

bool CurrentDirectory(char drive, char* target, int capacity, int& length) {
  char letter = win32::DriveLetter(drive);
  if (letter == 0 || !win32::DriveExists(letter)) return false;
  static WidePath full;
  DWORD size = 0;
  if (letter == CurrentDrive()) {
    size = GetCurrentDirectoryW(win32::WIDE_CAPACITY, full.units);
  } else {
    // Windows keeps another drive's current directory for the process.
    wchar_t drivePath[] = {static_cast<wchar_t>(letter), L':', 0};
    size = GetFullPathNameW(drivePath, win32::HOST_PATH_UNITS, full.units, nullptr);
  }
  if (size == 0 || size >= win32::WIDE_CAPACITY || full.units[1] != L':') return false;
  // The drive and the outer backslashes are taken off: C:\QWK\WORK gives QWK\WORK, and a root
  // gives an empty text of length 0.
  wchar_t* at = full.units + 2;
  while (*at == L'\\') ++at;
  int end = win32::WideLength(at);
  while (end > 0 && at[end - 1] == L'\\') at[--end] = 0;
  const char16_t* units = reinterpret_cast<const char16_t*>(at);
  // This call only measures, so a `target` that is too small is left untouched, and `length` is
  // set on success alone.
  int bytes = win32::Utf8FromUtf16(units, nullptr);
  if (bytes > capacity) return false;
  win32::Utf8FromUtf16(units, target);
  length = bytes;
  return true;
}

}  // namespace platform
