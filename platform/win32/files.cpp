// platform/win32/files.cpp: the file primitives on Windows.
//
// Paths come from the services as they make them ("C:\MAIL\REPLY.MSG",
// "\\SERVER\SHARE\REPLY.MSG"), their names in UTF-8, and reach the host in UTF-16 and in
// its long form (\\?\C:\..., \\?\UNC\...), after the host has read them as it reads
// any path it is given; drives, letter case and long names are the host's own,
// attributes the file's own. Reading shares a file with other readers, writing with
// nobody, as DOS's share modes do. A file read is held from its opening until it is
// replaced or the run ends.
#include "platform/win32/windows_api.h"

#include "platform/platform.h"
#include "platform/win32/host_paths.h"
#include "platform/win32/protection.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_conditions.h"
#include "platform/win32/win32_host.h"

namespace platform::win32 {
namespace {

constexpr int NAME_LIMIT = 255;  // of one name, in UTF-16 units
// Of a full path as the services make it, in bytes: up to three for a unit.
constexpr int PATH_BYTES_LIMIT = 3 * HOST_PATH_UNITS;
constexpr int WIDE_CAPACITY = HOST_PATH_UNITS + 1;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

static_assert(RIVETON_ENTRY_NAME_BYTES > 3 * NAME_LIMIT, "a name of the host fits an entry");

struct WidePath {
  wchar_t units[WIDE_CAPACITY];
};

FileCondition LastError(FileStep step) {
  return ConditionOfError(GetLastError(), step);
}

// ---- Drives and paths ----

signed char driveKnown[26];  // 1 there, -1 not there, 0 not asked yet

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

char16_t* Units(WidePath& path) {
  return reinterpret_cast<char16_t*>(path.units);
}

int LongestName(const WidePath& path) {
  int longest = 0;
  int length = 0;
  for (const wchar_t* unit = path.units; *unit != 0; ++unit) {
    length = *unit == L'\\' ? 0 : length + 1;
    if (length > longest) longest = length;
  }
  return longest;
}

// The host's form of a full path: the host reads it as it reads any path (a name's
// trailing dots and blanks dropped, a device's name such as NUL taken for the device),
// and the result is put in its long form. A drive that is not there is refused before
// the host is asked, which would take it for a missing directory.
FileCondition ToHostPath(const char* fullPath, WidePath& host) {
  char drive = DriveLetter(fullPath[0]);
  if (fullPath[0] != '\\' && (drive == 0 || fullPath[1] != ':' || !DriveExists(drive)))
    return FileCondition::InvalidDrive;
  static WidePath given;
  static WidePath read;
  if (!Utf16FromUtf8(fullPath, Units(given), WIDE_CAPACITY)) return FileCondition::InvalidName;
  DWORD length = GetFullPathNameW(given.units, WIDE_CAPACITY, read.units, nullptr);
  if (length == 0 || length >= WIDE_CAPACITY || LongestName(read) > NAME_LIMIT)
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

// ---- Open handles ----
//
// FileHandle is an index into the table of the run's open handles.

enum class Kind : unsigned char { Free, Plain, Held, Provisional };

struct Identity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

struct Slot {
  Kind kind = Kind::Free;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool closedByServices = false;  // held: the hold stays until the file is replaced
  Identity identity;
  char* path = nullptr;  // held: the full path it was opened by, on the process's heap
};

constexpr int SLOTS = 24;
constexpr int MOST_HELD = 4;
Slot slots[SLOTS];

bool IdentityOf(HANDLE handle, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity = Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                      information.nFileIndexLow};
  return true;
}

bool SameIdentity(const Identity& a, const Identity& b) {
  return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

Slot* SlotOf(FileHandle handle) {
  if (handle < 0 || handle >= SLOTS || slots[handle].kind == Kind::Free) return nullptr;
  return &slots[handle];
}

HANDLE HostHandle(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  return slot == nullptr ? INVALID_HANDLE_VALUE : slot->handle;
}

// Enters the host's handle in the table; with no room left it is closed again.
FileCondition Enter(HANDLE handle, Kind kind, FileHandle& entered) {
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].kind != Kind::Free) continue;
    slots[i].kind = kind;
    slots[i].handle = handle;
    slots[i].closedByServices = false;
    entered = i;
    return FileCondition::None;
  }
  CloseHandle(handle);
  return FileCondition::NoFreeHandle;
}

void Free(int index) {
  if (slots[index].path != nullptr) HeapFree(GetProcessHeap(), 0, slots[index].path);
  slots[index].path = nullptr;
  slots[index].kind = Kind::Free;
  slots[index].handle = INVALID_HANDLE_VALUE;
}

// A copy of the path for the held slot; false when the heap has no room for it.
bool KeepPath(Slot& slot, const char* path) {
  SIZE_T length = 0;
  while (path[length] != 0) ++length;
  slot.path = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, length + 1));
  if (slot.path == nullptr) return false;
  __builtin_memcpy(slot.path, path, length + 1);
  return true;
}

int HeldSlotWith(const Identity& identity) {
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].kind == Kind::Held && SameIdentity(slots[i].identity, identity)) return i;
  }
  return -1;
}

int HeldSlotFor(const char* path) {
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].kind == Kind::Held && SamePath(slots[i].path, path)) return i;
  }
  return -1;
}

int HeldCount() {
  int count = 0;
  for (const Slot& slot : slots) count += slot.kind == Kind::Held ? 1 : 0;
  return count;
}

void ReleaseHold(int index) {
  CloseHandle(slots[index].handle);
  Free(index);
}

// Writing or removing a file ends this run's own hold on it.
void ReleaseHoldsOn(const char* path) {
  for (int index = HeldSlotFor(path); index >= 0; index = HeldSlotFor(path)) ReleaseHold(index);
}

// ---- Sharing between runs ----
//
// A run holds each file it reads by an exclusive lock on one byte far beyond the end of
// any file: readers are not blocked, another run is. Below that byte lie the locks of
// other programs, which a replacement must not go past.

constexpr DWORD RENDEZVOUS_HIGH = 0x40000000;  // the byte at 2^62

FileCondition TakeRendezvous(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = RENDEZVOUS_HIGH;
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return FileCondition::None;
  DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION)
    return FileCondition::SharingViolation;
  return FileCondition::None;  // a file system without locks shares as DOS without SHARE does
}

bool OthersHoldALock(HANDLE handle) {
  OVERLAPPED at{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0,
                  RENDEZVOUS_HIGH, &at)) {
    return GetLastError() == ERROR_LOCK_VIOLATION;
  }
  UnlockFileEx(handle, 0, 0, RENDEZVOUS_HIGH, &at);
  return false;
}

// ---- Provisional replacement files ----

constexpr int MOST_REPLACEMENTS = 4;
constexpr wchar_t PROVISIONAL_SUFFIX[] = L".riveton-new";
constexpr int SUFFIX_LENGTH = sizeof PROVISIONAL_SUFFIX / sizeof PROVISIONAL_SUFFIX[0] - 1;

struct Replacement {
  volatile bool inUse = false;
  int slot = -1;
  int heldSlot = -1;  // the hold on the file it replaces, if the run read it
  WidePath provisional;
  WidePath target;
};
Replacement replacements[MOST_REPLACEMENTS];

Replacement* ReplacementFor(FileHandle handle) {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse && replacement.slot == handle) return &replacement;
  }
  return nullptr;
}

class GuardScope {
 public:
  GuardScope() { EnterGuard(); }
  ~GuardScope() { LeaveGuard(); }
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;
};

// The file's own place, a link followed to its target, in the host's long form.
bool FinalPathOf(HANDLE handle, WidePath& path) {
  DWORD length = GetFinalPathNameByHandleW(handle, path.units, WIDE_CAPACITY,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return length > 0 && length < WIDE_CAPACITY;
}

// FNV-1a: a long name's shortened form keeps a digest of the whole name.
unsigned long long DigestOf(const wchar_t* name) {
  unsigned long long digest = 14695981039346656037ull;
  for (; *name != 0; ++name) {
    digest ^= static_cast<unsigned>(*name);
    digest *= 1099511628211ull;
  }
  return digest;
}

// The provisional name: beside the target, made from its name, so that one left by a
// killed run is found by the next run on that file without a listing. A name too long
// to take the suffix is shortened and given its digest.
bool ProvisionalPathFor(const WidePath& target, WidePath& provisional) {
  int length = WideLength(target.units);
  int nameStart = length;
  while (nameStart > 0 && target.units[nameStart - 1] != L'\\') --nameStart;
  const wchar_t* name = target.units + nameStart;
  constexpr int DIGEST_LENGTH = 17;  // '~' and sixteen hexadecimal digits
  int nameLength = length - nameStart;
  bool shortened = nameLength + SUFFIX_LENGTH > NAME_LIMIT;
  if (shortened) {
    nameLength = NAME_LIMIT - SUFFIX_LENGTH - DIGEST_LENGTH;
    if (name[nameLength - 1] >= 0xD800 && name[nameLength - 1] <= 0xDBFF) --nameLength;
  }
  if (nameStart + nameLength + DIGEST_LENGTH + SUFFIX_LENGTH + 1 > WIDE_CAPACITY) return false;
  wchar_t* at = provisional.units;
  for (int i = 0; i < nameStart + nameLength; ++i) *at++ = target.units[i];
  if (shortened) {
    static constexpr wchar_t HEX[] = L"0123456789abcdef";
    unsigned long long digest = DigestOf(name);
    *at++ = L'~';
    for (int shift = 60; shift >= 0; shift -= 4) *at++ = HEX[(digest >> shift) & 0xF];
  }
  for (int i = 0; i <= SUFFIX_LENGTH; ++i) *at++ = PROVISIONAL_SUFFIX[i];
  return true;
}

// What the file at the target is now, against the file the run read.
bool NamesHeldFile(const WidePath& target, const Slot& held) {
  HANDLE probe = CreateFileW(target.units, FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                             0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  Identity now;
  bool same = IdentityOf(probe, now) && SameIdentity(now, held.identity);
  CloseHandle(probe);
  return same;
}

// What guards the file to be replaced, given to its provisional file: the held file's,
// or, for a file the run did not read, that of the file the target names now, if any.
FileCondition KeepProtectionOf(const Replacement& replacement, int held) {
  HANDLE provisional = slots[replacement.slot].handle;
  if (held >= 0) return KeepProtection(slots[held].handle, provisional);
  HANDLE original = CreateFileW(replacement.target.units, READ_CONTROL | FILE_READ_ATTRIBUTES,
                                SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
  if (original == INVALID_HANDLE_VALUE) return FileCondition::None;
  FileCondition condition = KeepProtection(original, provisional);
  CloseHandle(original);
  return condition;
}

// ---- Directory searches ----

struct Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found;
  bool pending = false;  // `found` holds an entry not given yet
};
Search search;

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
  entry.ordinary = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  entry.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  entry.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  entry.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
}

}  // namespace

void RemoveProvisionalFiles() {
  GuardScope guard;
  for (Replacement& replacement : replacements) {
    if (!replacement.inUse) continue;
    CloseHandle(slots[replacement.slot].handle);
    Free(replacement.slot);
    DeleteFileW(replacement.provisional.units);
    replacement.inUse = false;
  }
}

void ReleaseHeldFiles() {
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].kind == Kind::Held) ReleaseHold(i);
  }
}

// The run's own thread may be writing to the file: it is not closed under it, only
// marked, and goes with the process's last handle on it.
void MarkProvisionalFilesForRemoval() {
  for (Replacement& replacement : replacements) {
    if (!replacement.inUse) continue;
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(slots[replacement.slot].handle, FileDispositionInfo, &disposition,
                               sizeof disposition);
  }
}

}  // namespace platform::win32

namespace platform {

using win32::FileStep;
using win32::LastError;
using win32::WidePath;

FileNameRules NameRules() {
  return FileNameRules{true, win32::PATH_BYTES_LIMIT, 3 * win32::NAME_LIMIT, true};
}

char CurrentDrive() {
  static WidePath directory;
  DWORD length = GetCurrentDirectoryW(win32::WIDE_CAPACITY, directory.units);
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
    size = GetFullPathNameW(drivePath, win32::WIDE_CAPACITY, full.units, nullptr);
  }
  if (size == 0 || size >= win32::WIDE_CAPACITY || full.units[1] != L':') return false;
  wchar_t* at = full.units + 2;
  while (*at == L'\\') ++at;
  int end = win32::WideLength(at);
  while (end > 0 && at[end - 1] == L'\\') at[--end] = 0;
  const char16_t* units = reinterpret_cast<const char16_t*>(at);
  int bytes = win32::Utf8FromUtf16(units, nullptr);
  if (bytes > capacity) return false;
  win32::Utf8FromUtf16(units, target);
  length = bytes;
  return true;
}

FileCondition OpenFile(const char* path, OpenMode mode, FileHandle& handle) {
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;
  if (mode == OpenMode::Write) {
    win32::ReleaseHoldsOn(path);
    DWORD attributes = GetFileAttributesW(wide.units);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
      return FileCondition::AccessDenied;
    HANDLE file = CreateFileW(wide.units, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError(FileStep::Opening);
    return win32::Enter(file, win32::Kind::Plain, handle);
  }

  // A file that another program has open cannot be replaced until it lets go: that is
  // found out here, before the run has read or written anything, with an open that
  // shares the file with nobody. (One this run holds already is the run's own.)
  if (!win32::IsDevicePath(wide) && win32::HeldSlotFor(path) < 0) {
    HANDLE alone = CreateFileW(wide.units, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alone == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
      return FileCondition::SharingViolation;
    if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
  }
  HANDLE file = CreateFileW(wide.units, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(FileStep::Opening);
  if (GetFileType(file) != FILE_TYPE_DISK) return win32::Enter(file, win32::Kind::Plain, handle);
  win32::Identity identity;
  bool known = win32::IdentityOf(file, identity);
  if (known && win32::HeldSlotWith(identity) >= 0)  // held already by this run
    return win32::Enter(file, win32::Kind::Plain, handle);
  condition = win32::TakeRendezvous(file);
  if (condition != FileCondition::None) {
    CloseHandle(file);
    return condition;
  }
  bool held = known && win32::HeldCount() < win32::MOST_HELD;
  condition = win32::Enter(file, held ? win32::Kind::Held : win32::Kind::Plain, handle);
  if (condition != FileCondition::None || !held) return condition;
  win32::Slot& slot = win32::slots[handle];
  slot.identity = identity;
  if (win32::KeepPath(slot, path)) return FileCondition::None;
  win32::ReleaseHold(handle);
  return FileCondition::NotEnoughMemory;
}

FileCondition CreateFile(const char* path, FileHandle& handle) {
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;
  win32::ReleaseHoldsOn(path);
  DWORD attributes = GetFileAttributesW(wide.units);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return FileCondition::AccessDenied;
  HANDLE file = CreateFileW(wide.units, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(FileStep::Creating);
  return win32::Enter(file, win32::Kind::Plain, handle);
}

FileCondition ReadFile(FileHandle handle, char* target, int count, int& got) {
  DWORD read = 0;
  got = 0;
  if (::ReadFile(win32::HostHandle(handle), target, static_cast<DWORD>(count), &read, nullptr)) {
    got = static_cast<int>(read);
    return FileCondition::None;
  }
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return FileCondition::None;
  return win32::ConditionOfError(error, FileStep::Transferring);
}

FileCondition WriteFile(FileHandle handle, const char* bytes, int count, int& written) {
  HANDLE file = win32::HostHandle(handle);
  written = 0;
  while (written < count) {
    DWORD taken = 0;
    if (!::WriteFile(file, bytes + written, static_cast<DWORD>(count - written), &taken, nullptr)) {
      DWORD error = GetLastError();
      // A full disk shows as bytes not taken.
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return FileCondition::None;
      return win32::ConditionOfError(error, FileStep::Transferring);
    }
    if (taken == 0) return FileCondition::None;
    written += static_cast<int>(taken);
  }
  return FileCondition::None;
}

FileCondition TruncateFile(FileHandle handle) {
  HANDLE file = win32::HostHandle(handle);
  if (GetFileType(file) != FILE_TYPE_DISK) return FileCondition::None;  // nothing to cut
  if (SetEndOfFile(file)) return FileCondition::None;
  return LastError(FileStep::Transferring);
}

FileCondition SeekToEnd(FileHandle handle) {
  HANDLE file = win32::HostHandle(handle);
  if (GetFileType(file) != FILE_TYPE_DISK) return FileCondition::None;
  LARGE_INTEGER none{};
  if (SetFilePointerEx(file, none, nullptr, FILE_END)) return FileCondition::None;
  return FileCondition::OtherRefusal;
}

FileCondition CloseFile(FileHandle handle) {
  win32::Slot* slot = win32::SlotOf(handle);
  if (slot == nullptr) return FileCondition::None;
  // A held file stays open for the hold; only the services are done with it.
  if (slot->kind == win32::Kind::Held) {
    slot->closedByServices = true;
    return FileCondition::None;
  }
  BOOL closed = CloseHandle(slot->handle);
  win32::Free(handle);
  return closed ? FileCondition::None : LastError(FileStep::Closing);
}

bool IsCharacterDevice(FileHandle handle) {
  DWORD type = GetFileType(win32::HostHandle(handle));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

FileCondition CreateReplacement(const char* path, FileHandle& handle) {
  win32::GuardScope guard;
  win32::Replacement* replacement = nullptr;
  for (win32::Replacement& free : win32::replacements) {
    if (!free.inUse) replacement = &free;
  }
  if (replacement == nullptr) return FileCondition::NoFreeHandle;
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;

  // The file to replace: the one the run holds, or the one the name names now.
  int held = win32::HeldSlotFor(path);
  HANDLE file = held >= 0 ? win32::slots[held].handle
                          : CreateFileW(wide.units, FILE_READ_ATTRIBUTES, win32::SHARE_ALL, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
  bool placed = false;
  if (file != INVALID_HANDLE_VALUE) {
    placed = win32::FinalPathOf(file, replacement->target);
    if (held < 0) CloseHandle(file);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return LastError(FileStep::Opening);
  }
  // A new file, or a host that cannot tell a handle's path (Wine, past 260 units): the
  // path as given.
  if (!placed) replacement->target = wide;
  if (!win32::ProvisionalPathFor(replacement->target, replacement->provisional))
    return FileCondition::InvalidName;

  // One left by a run that is gone is removed. A live run holds its provisional file
  // open, sharing it with nobody, so the removal fails while that run lives.
  if (!DeleteFileW(replacement->provisional.units) && GetLastError() == ERROR_SHARING_VIOLATION) {
    return FileCondition::SharingViolation;
  }
  HANDLE created = CreateFileW(replacement->provisional.units, GENERIC_WRITE | DELETE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return LastError(FileStep::Creating);
  condition = win32::Enter(created, win32::Kind::Provisional, handle);
  if (condition != FileCondition::None) {
    DeleteFileW(replacement->provisional.units);
    return condition;
  }
  replacement->slot = handle;
  replacement->heldSlot = held;
  // What guards the old file guards the new one before a byte of the reply is in it:
  // its share mode keeps other Windows programs out, but not, under Wine, Linux's.
  condition = win32::KeepProtectionOf(*replacement, held);
  if (condition != FileCondition::None) {
    CloseHandle(created);
    win32::Free(handle);
    DeleteFileW(replacement->provisional.units);
    return condition;
  }
  replacement->inUse = true;
  return FileCondition::None;
}

FileCondition PutReplacementInPlace(FileHandle handle) {
  win32::Replacement* replacement = win32::ReplacementFor(handle);
  if (replacement == nullptr) return CloseFile(handle);
  HANDLE file = win32::slots[handle].handle;
  FileCondition condition =
      FlushFileBuffers(file) ? FileCondition::None : LastError(FileStep::Closing);

  win32::GuardScope guard;
  int held = replacement->heldSlot;
  if (held >= 0 && win32::slots[held].kind != win32::Kind::Held) held = -1;
  // Right before the rename: the name still names the file that was read, and nobody
  // else holds a lock on it; the new file takes what guards that file now, a change
  // made while the run worked included.
  if (condition == FileCondition::None && held >= 0) {
    if (!win32::NamesHeldFile(replacement->target, win32::slots[held])) {
      condition = FileCondition::SharingViolation;
    } else if (win32::OthersHoldALock(win32::slots[held].handle)) {
      condition = FileCondition::LockViolation;
    }
  }
  if (condition == FileCondition::None) condition = win32::KeepProtectionOf(*replacement, held);
  if (!CloseHandle(file) && condition == FileCondition::None)
    condition = LastError(FileStep::Closing);
  win32::Free(handle);
  if (condition == FileCondition::None) {
    // Windows renames onto no file that is open: the hold goes last thing before.
    if (held >= 0) win32::ReleaseHold(held);
    if (!MoveFileExW(replacement->provisional.units, replacement->target.units,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      condition = LastError(FileStep::Renaming);
    }
  }
  if (condition != FileCondition::None) DeleteFileW(replacement->provisional.units);
  replacement->inUse = false;
  return condition;
}

void DiscardReplacement(FileHandle handle) {
  win32::GuardScope guard;
  win32::Replacement* replacement = win32::ReplacementFor(handle);
  win32::Slot* slot = win32::SlotOf(handle);
  if (slot != nullptr) {
    CloseHandle(slot->handle);
    win32::Free(handle);
  }
  if (replacement == nullptr) return;
  DeleteFileW(replacement->provisional.units);
  replacement->inUse = false;
}

FileCondition FindNextEntry(DirectoryEntry& entry) {
  win32::Search& search = win32::search;
  if (search.handle == INVALID_HANDLE_VALUE) return FileCondition::NoMoreFiles;
  for (;;) {
    if (!search.pending && !FindNextFileW(search.handle, &search.found)) {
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
  for (int i = 0; i <= nameLength; ++i) entry.name[i] = path[nameStart + i];
  win32::FillAttributes(data.dwFileAttributes, entry);
  return FileCondition::None;
}

FileCondition DeleteFile(const char* path) {
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;
  win32::ReleaseHoldsOn(path);
  DWORD attributes = GetFileAttributesW(wide.units);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError(FileStep::Removing);
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
    return FileCondition::AccessDenied;
  if (!DeleteFileW(wide.units)) return LastError(FileStep::Removing);
  // A read-only mount under Wine reports the removal done and keeps the file.
  if (GetFileAttributesW(wide.units) != INVALID_FILE_ATTRIBUTES)
    return FileCondition::WriteProtected;
  return FileCondition::None;
}

FileCondition CheckDeleteAllowed(const char* path) {
  WidePath wide;
  FileCondition condition = win32::ToHostPath(path, wide);
  if (condition != FileCondition::None) return condition;
  HANDLE file =
      CreateFileW(wide.units, DELETE, win32::SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(FileStep::Removing);
  CloseHandle(file);
  return FileCondition::None;
}

}  // namespace platform
