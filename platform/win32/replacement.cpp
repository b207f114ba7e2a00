// platform/win32/replacement.cpp: a file replaced in one step. The new file is
// written under a provisional name beside the file it replaces (beside a link's
// target), given what guards that file, flushed, and moved onto its name in one step,
// once the name still leads to the file the run read.
#include "platform/win32/windows_api.h"

#include "platform/common/name_digest.h"
#include "platform/platform.h"
#include "platform/win32/conditions.h"
#include "platform/win32/paths.h"
#include "platform/win32/protection.h"
#include "platform/win32/sharing.h"
#include "platform/win32/win32_host.h"

namespace platform::win32 {
namespace {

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
    unsigned long long digest = common::NameDigest(name);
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

}  // namespace platform
