// platform/win32/replacement.cpp: a file replaced in one step on Windows. The new file
// is written under a provisional name beside the file the run read (beside a link's
// target), given what guards that file, flushed, and moved onto its name in one step,
// once the name still leads to the file the run read.
#include "platform/win32/windows_api.h"
// after windows.h, which it needs
#include <ntsecapi.h>

#include "platform/common/name_digest.h"
#include "platform/platform.h"
#include "platform/win32/conditions.h"
#include "platform/win32/file_table.h"
#include "platform/win32/paths.h"
#include "platform/win32/protection.h"
#include "platform/win32/sharing.h"
#include "platform/win32/win32_host.h"

namespace platform::win32 {
namespace {

constexpr int MOST_REPLACEMENTS = 4;
// The predictable name first, so that one a killed run left is found by the next run
// on that file without a listing; when it is taken, unpredictable ones: the stem and
// sixteen random hexadecimal digits.
constexpr wchar_t PREDICTABLE_SUFFIX[] = L".riveton-new";
constexpr wchar_t UNPREDICTABLE_STEM[] = L".riveton-";
constexpr int SUFFIX_CAPACITY = sizeof UNPREDICTABLE_STEM / sizeof UNPREDICTABLE_STEM[0] + 16;
// Names someone else may have taken by chance or on purpose: enough that only a
// directory that refuses new names runs out of them.
constexpr int MOST_UNPREDICTABLE_NAMES = 64;

struct Replacement {
  volatile bool inUse = false;
  Slot* slot = nullptr;  // the provisional file's entry
  Slot* held = nullptr;  // the hold on the file it replaces
  Identity identity;     // of the provisional file
  WidePath provisional;
  WidePath target;
};
Replacement replacements[MOST_REPLACEMENTS];

Replacement* ReplacementFor(FileHandle handle) {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse && HandleOf(*replacement.slot) == handle) return &replacement;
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

constexpr wchar_t HEX[] = L"0123456789abcdef";

wchar_t* HexDigits(unsigned long long value, wchar_t* at) {
  for (int shift = 60; shift >= 0; shift -= 4) *at++ = HEX[(value >> shift) & 0xF];
  return at;
}

// A provisional name: beside the target, made from its name and the suffix. A name too
// long to take the suffix is shortened and given its digest.
bool ProvisionalPathFor(const WidePath& target, const wchar_t* suffix, WidePath& provisional) {
  int length = WideLength(target.units);
  int suffixLength = WideLength(suffix);
  int nameStart = length;
  while (nameStart > 0 && target.units[nameStart - 1] != L'\\') --nameStart;
  const wchar_t* name = target.units + nameStart;
  constexpr int DIGEST_LENGTH = 17;  // '~' and sixteen hexadecimal digits
  int nameLength = length - nameStart;
  bool shortened = nameLength + suffixLength > NAME_LIMIT;
  if (shortened) {
    nameLength = NAME_LIMIT - suffixLength - DIGEST_LENGTH;
    if (name[nameLength - 1] >= 0xD800 && name[nameLength - 1] <= 0xDBFF) --nameLength;
  }
  if (nameStart + nameLength + DIGEST_LENGTH + suffixLength + 1 > WIDE_CAPACITY) return false;
  wchar_t* at = provisional.units;
  for (int i = 0; i < nameStart + nameLength; ++i) *at++ = target.units[i];
  if (shortened) {
    *at++ = L'~';
    at = HexDigits(common::NameDigest(name), at);
  }
  for (int i = 0; i <= suffixLength; ++i) *at++ = suffix[i];
  return true;
}

// A suffix nobody can foresee, from the host's source of randomness.
bool UnpredictableSuffix(wchar_t (&suffix)[SUFFIX_CAPACITY]) {
  unsigned long long random = 0;
  if (!RtlGenRandom(&random, sizeof random)) return false;
  wchar_t* at = suffix;
  for (const wchar_t* stem = UNPREDICTABLE_STEM; *stem != 0; ++stem) *at++ = *stem;
  at = HexDigits(random, at);
  *at = 0;
  return true;
}

// The file made afresh at the name, never through a link (an exclusive creation takes
// no name that is there, a dangling link included), shared with nobody while it lives.
HANDLE CreateAlone(const WidePath& path) {
  return CreateFileW(path.units, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Taken(DWORD error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// The file the handle names goes when the handle closes.
void RemoveWhenClosed(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

bool SameUnits(const WidePath& a, const WidePath& b) {
  for (int i = 0;; ++i) {
    if (a.units[i] != b.units[i]) return false;
    if (a.units[i] == 0) return true;
  }
}

// A file at the predictable name that a run which is gone left there: a file of the
// runner's or of the reply's owner, at this very place (no link leads to it, whose
// removal would remove what it leads to), with no other name, which nobody has open
// (a live run holds its own, sharing it with nobody) or locked (under Wine, a Linux
// process). It is removed through the handle that checked it; anything else at the
// name is someone else's, and stays.
bool RemovedIfAbandoned(const WidePath& path, HANDLE reply) {
  HANDLE file =
      CreateFileW(path.units, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_READ_DATA, 0,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  static WidePath place;
  bool abandoned =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          0 &&
      information.nNumberOfLinks == 1 && FinalPathOf(file, place) && SameUnits(place, path) &&
      OwnedByRunnerOr(file, reply) && !OthersHoldALock(file);
  if (abandoned) RemoveWhenClosed(file);
  CloseHandle(file);
  return abandoned;
}

// Removes the run's own provisional file by its name once its handle is closed: only
// while the name still leads to that file.
void RemoveOwnFile(const Replacement& replacement) {
  HANDLE file = CreateFileW(replacement.provisional.units, DELETE | FILE_READ_ATTRIBUTES, 0,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  Identity now;
  if (IdentityOf(file, now) && SameIdentity(now, replacement.identity)) RemoveWhenClosed(file);
  CloseHandle(file);
}

// The provisional file, made exclusively: at the predictable name, where a run that is
// gone may have left one; else at unpredictable names until one is made.
HANDLE CreateProvisionalFile(Replacement& replacement, HANDLE reply) {
  if (!ProvisionalPathFor(replacement.target, PREDICTABLE_SUFFIX, replacement.provisional)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE created = CreateAlone(replacement.provisional);
  if (created != INVALID_HANDLE_VALUE) return created;
  DWORD error = GetLastError();
  if (Taken(error) && RemovedIfAbandoned(replacement.provisional, reply)) {
    created = CreateAlone(replacement.provisional);
    if (created != INVALID_HANDLE_VALUE) return created;
    error = GetLastError();
  }
  // The predictable name may also be refused as a file in its removal that someone
  // keeps open; a directory that refuses every name refuses the next one too.
  bool taken = Taken(error) || error == ERROR_ACCESS_DENIED;
  wchar_t suffix[SUFFIX_CAPACITY];
  for (int tries = 0; taken && tries < MOST_UNPREDICTABLE_NAMES; ++tries) {
    if (!UnpredictableSuffix(suffix) ||
        !ProvisionalPathFor(replacement.target, suffix, replacement.provisional)) {
      break;
    }
    created = CreateAlone(replacement.provisional);
    if (created != INVALID_HANDLE_VALUE) return created;
    error = GetLastError();
    taken = Taken(error);
  }
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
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

// What stands at a path the run holds no file for: nothing, as the host tells it (a
// missing file or directory), or a file the run did not read, which is not its to
// replace.
FileCondition NothingHeldAt(const WidePath& path) {
  if (GetFileAttributesW(path.units) == INVALID_FILE_ATTRIBUTES)
    return LastError(FileStep::Opening);
  return FileCondition::AccessDenied;
}

// The provisional file removed through its own handle, which is closed.
void Discard(Replacement& replacement) {
  RemoveWhenClosed(replacement.slot->handle);
  CloseHandle(replacement.slot->handle);
  Free(*replacement.slot);
  replacement.inUse = false;
}

}  // namespace

void RemoveProvisionalFiles() {
  GuardScope guard;
  for (Replacement& replacement : replacements) {
    if (replacement.inUse) Discard(replacement);
  }
}

// The run's own thread may be writing to the file: it is not closed under it, only
// marked, and goes with the process's last handle on it.
void MarkProvisionalFilesForRemoval() {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse) RemoveWhenClosed(replacement.slot->handle);
  }
}

}  // namespace platform::win32

namespace platform {

using win32::FileStep;
using win32::LastError;
using win32::WidePath;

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

  // Only the file the run read and holds is replaced.
  win32::Slot* held = win32::HeldSlotFor(path);
  if (held == nullptr) return win32::NothingHeldAt(wide);
  HANDLE file = held->handle;
  // A host that cannot tell a handle's path (Wine, past 260 units): the path as given.
  if (!win32::FinalPathOf(file, replacement->target)) replacement->target = wide;
  HANDLE created = win32::CreateProvisionalFile(*replacement, file);
  if (created == INVALID_HANDLE_VALUE) return LastError(FileStep::Creating);
  win32::IdentityOf(created, replacement->identity);
  win32::Slot* entered = win32::Enter(win32::Kind::Provisional, created);
  if (entered == nullptr) {
    CloseHandle(created);
    win32::RemoveOwnFile(*replacement);
    return FileCondition::NoFreeHandle;
  }
  handle = win32::HandleOf(*entered);
  replacement->slot = entered;
  replacement->held = held;
  // What guards the old file guards the new one before a byte of the reply is in it:
  // its share mode keeps other Windows programs out, but not, under Wine, Linux's.
  bool changed = false;
  condition = win32::KeepProtection(file, created, changed);
  if (condition != FileCondition::None) {
    win32::Discard(*replacement);
    return condition;
  }
  replacement->inUse = true;
  return FileCondition::None;
}

FileCondition PutReplacementInPlace(FileHandle handle) {
  win32::Replacement* replacement = win32::ReplacementFor(handle);
  if (replacement == nullptr) return CloseFile(handle);
  HANDLE file = replacement->slot->handle;
  FileCondition condition =
      FlushFileBuffers(file) ? FileCondition::None : LastError(FileStep::Closing);

  win32::GuardScope guard;
  win32::Slot& held = *replacement->held;
  // Right before the rename, after the long flush: the run still holds the file it
  // read, the name still names it, and nobody else holds a lock on it; the new file
  // takes what guards that file as it stands now (a change made while the run worked
  // stands; a file made read-only meanwhile is not replaced), and what that changed is
  // flushed too.
  if (condition == FileCondition::None) {
    if (held.kind != win32::Kind::Held || !win32::NamesHeldFile(replacement->target, held)) {
      condition = FileCondition::SharingViolation;
    } else if (win32::OthersHoldALock(held.handle)) {
      condition = FileCondition::LockViolation;
    }
  }
  bool changed = false;
  if (condition == FileCondition::None)
    condition = win32::KeepProtection(held.handle, file, changed);
  if (condition == FileCondition::None && changed && !FlushFileBuffers(file))
    condition = LastError(FileStep::Closing);
  if (condition != FileCondition::None) {
    win32::Discard(*replacement);
    return condition;
  }
  bool closed = CloseHandle(file) != 0;
  if (!closed) condition = LastError(FileStep::Closing);
  win32::Free(*replacement->slot);
  replacement->inUse = false;
  if (closed) {
    // Windows renames onto no file that is open: the hold goes last thing before.
    win32::ReleaseHold(held);
    if (!MoveFileExW(replacement->provisional.units, replacement->target.units,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      condition = LastError(FileStep::Renaming);
    }
  }
  if (condition != FileCondition::None) win32::RemoveOwnFile(*replacement);
  return condition;
}

void DiscardReplacement(FileHandle handle) {
  win32::GuardScope guard;
  win32::Replacement* replacement = win32::ReplacementFor(handle);
  if (replacement != nullptr) {
    win32::Discard(*replacement);
    return;
  }
  win32::Slot* slot = win32::SlotOf(handle);
  if (slot != nullptr) {
    CloseHandle(slot->handle);
    win32::Free(*slot);
  }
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
