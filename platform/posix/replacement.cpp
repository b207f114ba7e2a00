// platform/posix/replacement.cpp: a file replaced in one step on Linux. The new file
// is written in the directory of the file the run read, without a name where the host
// allows it (O_TMPFILE), else under a provisional name; it is given what guards the
// old file, flushed, and only then takes the old file's name, after a check that the
// name still leads to the file the run read. Every step works through the directory
// the file was read from, never through its path.
//
// Its divisions, in order:
//   Provisional names  the names a new file takes beside the file it replaces
//   Leftovers          a killed run's file at one of those names, told and removed
//   Naming             a provisional name given: a file made under it, the unnamed file
//                      linked to it or its bytes moved into a named one; the name gone
//   Checks             whether the file read may be replaced, which file that is, and
//                      right before the rename, that everything still stands
//   Start              the new file made (StartReplacement)
//   Finish             the new file put in place (FinishReplacement) or removed
//   The end            every provisional file removed, from a signal handler too
//   The primitives     CreateReplacement, PutReplacementInPlace, DiscardReplacement,
//                      CheckDeleteAllowed
//
// The ending signals. Their handler removes every name that an entry marks in `named`;
// a name is marked just before it is tried and unmarked when it is found to be another
// file's, and no handler may run in between. So GiveProvisionalName, and CreateNamed
// and NameUnnamed, which call it, are entered with the ending signals held back and
// leave them so. Only StartReplacement and FinishReplacement hold them back and let
// them through; no other function here changes them:
//   StartReplacement   held back around CreateNamed, where the host makes no unnamed
//                      file: the file is listed for removal once they are let through
//   FinishReplacement  held back from the naming on, through the protection asked
//                      again, the checks, the rename and the directory's flush; let
//                      through for MoveIntoNamedFile's copy while the named file is
//                      listed for removal, and after a failure once the name is gone;
//                      after the rename, held back until the process ends
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/name_digest.h"
#include "platform/platform.h"
#include "platform/posix/conditions.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/file_table.h"
#include "platform/posix/paths.h"
#include "platform/posix/protection.h"
#include "platform/posix/room_hooks.h"
#include "platform/posix/sharing.h"

namespace platform::posix {
namespace {

// ---- Provisional names ----

// Provisional names made from the target's name, tried first so that one left by a
// killed run is found by the next run on that file without a listing; when all are
// taken (by a live run's file, or one that is not this run's to remove) the names
// are unpredictable, so that nobody who may add to the directory can block the run.
constexpr int PREDICTABLE_NAMES = 8;
constexpr int MOST_NAMES = PREDICTABLE_NAMES + 64;
constexpr char PREDICTABLE_SUFFIX[] = ".riveton-new";
constexpr char UNPREDICTABLE_SUFFIX[] = ".riveton-";
constexpr char HEX[] = "0123456789abcdef";

// The provisional name of the attempt: hidden, made from the target's name. A name too
// long to take the suffix is shortened and given its digest.
bool ProvisionalNameFor(const char* target, int attempt, char* provisional) {
  constexpr size_t DIGEST_LENGTH = 17;  // '~' and sixteen hexadecimal digits
  constexpr size_t RANDOM_DIGITS = 16;
  constexpr size_t LONGEST_SUFFIX = sizeof UNPREDICTABLE_SUFFIX - 1 + RANDOM_DIGITS;
  size_t nameLength = strlen(target);
  size_t room = NAME_MAX - 1 - LONGEST_SUFFIX;  // the dot in front
  bool shortened = nameLength > room;
  if (shortened) nameLength = room - DIGEST_LENGTH;
  char* at = provisional;
  *at++ = '.';
  memcpy(at, target, nameLength);
  at += nameLength;
  if (shortened) {
    std::uint64_t digest = common::NameDigest(target);
    *at++ = '~';
    for (int shift = 60; shift >= 0; shift -= 4) *at++ = HEX[(digest >> shift) & 0xF];
  }
  if (attempt < PREDICTABLE_NAMES) {
    memcpy(at, PREDICTABLE_SUFFIX, sizeof PREDICTABLE_SUFFIX - 1);
    at += sizeof PREDICTABLE_SUFFIX - 1;
    if (attempt > 0) *at++ = static_cast<char>('0' + attempt);
    *at = 0;
    return true;
  }
  unsigned char random[RANDOM_DIGITS / 2];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
  memcpy(at, UNPREDICTABLE_SUFFIX, sizeof UNPREDICTABLE_SUFFIX - 1);
  at += sizeof UNPREDICTABLE_SUFFIX - 1;
  for (unsigned char byte : random) {
    *at++ = HEX[byte >> 4];
    *at++ = HEX[byte & 0xF];
  }
  *at = 0;
  return true;
}

bool NamesFile(int directory, const char* name, const Identity& identity) {
  struct stat named {};
  return fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameIdentity(IdentityOf(named), identity);
}

// ---- Leftovers ----

uid_t OwnerOf(const Slot& held) {
  struct stat status {};
  return fstat(held.fd, &status) == 0 ? status.st_uid : geteuid();
}

// Removes what has the name when it is provably a run's abandoned file: a plain file
// with one link, of this runner's or of the held file's owner, whose locks the host
// grants (its run is gone). True when the name is free now. Anything else (another
// user's file, a directory, a link, a live run's file, any file where the host grants
// no lock) stays, and the name stays taken.
bool ClearAbandoned(int directory, const char* name, const Slot& held) {
  struct stat named {};
  if (fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISREG(named.st_mode) || named.st_nlink != 1) return false;
  if (named.st_uid != geteuid() && named.st_uid != OwnerOf(held)) return false;
  int leftover = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (leftover < 0) return false;
  struct stat opened {};
  bool cleared = fstat(leftover, &opened) == 0 &&
                 SameIdentity(IdentityOf(opened), IdentityOf(named)) &&
                 TakeBothLocks(leftover, OpenMode::Read) == Locks::Granted &&
                 NamesFile(directory, name, IdentityOf(named)) && unlinkat(directory, name, 0) == 0;
  close(leftover);
  return cleared;
}

// Every abandoned file at the predictable names after the one the run took is cleared:
// the names a killed run took when the ones before were taken.
void ClearLaterLeftovers(const Slot& held, int directory, int taken) {
  char name[NAME_MAX + 1];
  for (int attempt = taken + 1; attempt < PREDICTABLE_NAMES; ++attempt) {
    ProvisionalNameFor(held.name, attempt, name);
    ClearAbandoned(directory, name, held);
  }
}

// ---- Naming ----

// What `give` made of a provisional name: the file has it; another file has it; the
// file has it but carries no lock the host granted, so that it must not keep a name a
// later run would take for a killed run's (it is gone again, errno untouched); or it
// failed, with errno.
enum class Naming { Named, Taken, Unmarked, Failed };

// Tries the provisional names in turn with `give`; a predictable name taken by an
// abandoned file is cleared and tried again. A file the host grants no lock on takes
// only unpredictable names: where nothing marks a live run's file, none is a leftover.
// Each name is marked in `named` just before `give` tries it, and unmarked when it is
// found another file's.
template <typename Give>
FileCondition GiveProvisionalName(Slot& replacement, const Slot& held, FileStep step, bool marked,
                                  Give give) {
  bool cleared = false;
  for (int attempt = marked ? 0 : PREDICTABLE_NAMES; attempt < MOST_NAMES;) {
    bool predictable = attempt < PREDICTABLE_NAMES;
    if (!ProvisionalNameFor(held.name, attempt, replacement.name))
      return FileCondition::SharingViolation;
    replacement.named = 1;
    Naming naming = give(predictable);
    if (naming == Naming::Named) {
      if (predictable) ClearLaterLeftovers(held, replacement.directory, attempt);
      return FileCondition::None;
    }
    int error = errno;
    replacement.named = 0;
    if (naming == Naming::Failed) return ConditionOfError(error, step);
    if (naming == Naming::Unmarked) {
      attempt = PREDICTABLE_NAMES;
      continue;
    }
    // One leftover a name: a name cleared and taken again belongs to a live run.
    if (!cleared && predictable && ClearAbandoned(replacement.directory, replacement.name, held)) {
      cleared = true;
      continue;
    }
    cleared = false;
    ++attempt;
  }
  return FileCondition::SharingViolation;
}

// A file created under a provisional name, exclusively, never through a link, locked
// at once, for a host that cannot make one without a name. Its identity is the
// replacement's from then on. The ending signals are caught first: the name is there
// once they are let through, and their default action would leave it behind.
FileCondition CreateNamed(Slot& replacement, const Slot& held, int& fd) {
  constexpr int FLAGS = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  CatchEndingSignals();
  return GiveProvisionalName(replacement, held, FileStep::Creating, true, [&](bool predictable) {
    int made = openat(replacement.directory, replacement.name, FLAGS, 0600);
    if (made < 0) return errno == EEXIST ? Naming::Taken : Naming::Failed;
    struct stat status {};
    if (fstat(made, &status) != 0) {
      // Made a moment ago, exclusively: the name is this file's.
      int error = errno;
      unlinkat(replacement.directory, replacement.name, 0);
      close(made);
      errno = error;
      return Naming::Failed;
    }
    Locks locks = TakeBothLocks(made, OpenMode::Write);
    if (locks == Locks::Granted || (locks == Locks::Refused && !predictable)) {
      fd = made;
      replacement.identity = IdentityOf(status);
      return Naming::Named;
    }
    // Locked by a run that found it unlocked a moment ago, not ours to write; or
    // unmarked where a later run would look for a killed run's file.
    if (NamesFile(replacement.directory, replacement.name, IdentityOf(status)))
      unlinkat(replacement.directory, replacement.name, 0);
    close(made);
    return locks == Locks::Held ? Naming::Taken : Naming::Unmarked;
  });
}

// What tells that the host will not name the unnamed file by its descriptor: the way
// itself refused (by a kernel that allows it only the superuser, or, newer, the file's
// maker too) or unknown (to one that knows no empty path). /proc is tried then. Any
// other error is the directory's or the disk's (no room, no right to add a name),
// which /proc would meet as well: the naming fails.
bool NamingByDescriptorRefused(int error) {
  return error == EPERM || error == ENOENT || error == EINVAL;
}

// What tells that the host will not name the unnamed file at all: the way through
// /proc refused as well, or missing (no /proc mounted, one this runner may not follow,
// one of another mount), which it tells with three errors more. A directory can give
// those too: the bytes then move into a file made under a name, whose making meets
// the directory's refusal in its turn.
bool NamingRefused(int error) {
  return NamingByDescriptorRefused(error) || error == EACCES || error == ENOTDIR || error == EXDEV;
}

// The unnamed file given its provisional name, for the rename that follows: by its
// descriptor, else through /proc, which costs a fresh process more (doc/SPEED.md).
// `refused` tells that the host would give it no name at all.
FileCondition NameUnnamed(Slot& replacement, const Slot& held, bool& refused) {
  char self[32] = "/proc/self/fd/";
  size_t at = strlen(self);
  char digits[12];
  int count = 0;
  for (unsigned value = static_cast<unsigned>(replacement.fd); count == 0 || value > 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) self[at++] = digits[--count];
  self[at] = 0;
  refused = false;
  // Its locks mark it as a live run's for the calls in which it has a name.
  bool marked = TakeBothLocks(replacement.fd, OpenMode::Write) == Locks::Granted;
  // Named as the file is closed: a directory without room is a full disk.
  return GiveProvisionalName(replacement, held, FileStep::Closing, marked, [&](bool) {
    if (linkat(replacement.fd, "", replacement.directory, replacement.name, AT_EMPTY_PATH) == 0)
      return Naming::Named;
    if (errno == EEXIST) return Naming::Taken;
    if (!NamingByDescriptorRefused(errno)) return Naming::Failed;
    if (linkat(AT_FDCWD, self, replacement.directory, replacement.name, AT_SYMLINK_FOLLOW) == 0)
      return Naming::Named;
    if (errno == EEXIST) return Naming::Taken;
    if (NamingRefused(errno)) refused = true;
    return Naming::Failed;
  });
}

// Where the host names no unnamed file (an older kernel without /proc): the bytes of
// the unnamed file move into the file CreateNamed made under a provisional name, as on
// a file system without unnamed files, which is then protected and flushed in turn.
// From here on a failure removes the named file, as any provisional file; the unnamed
// one is closed in any case.
FileCondition MoveIntoNamedFile(Slot& replacement, int named, const Slot& held, Given& given) {
  int unnamed = replacement.fd;
  replacement.fd = named;
  FileCondition condition = FileCondition::None;
  off_t from = 0;
  bool byHand = false;
  for (;;) {
    if (!byHand) {
      ssize_t moved = copy_file_range(unnamed, &from, named, nullptr, 1 << 30, 0);
      if (moved > 0) continue;
      if (moved == 0) break;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        condition = ConditionOfError(errno, FileStep::Transferring);
        break;
      }
      byHand = true;  // the host cannot move the bytes within the file system
    }
    char block[65536];
    ssize_t got = pread(unnamed, block, sizeof block, from);
    if (got == 0) break;
    if (got < 0 || write(named, block, static_cast<size_t>(got)) != got) {
      condition = ConditionOfError(got < 0 ? errno : ENOSPC, FileStep::Transferring);
      break;
    }
    from += got;
  }
  close(unnamed);
  if (condition == FileCondition::None) condition = KeepProtection(held.fd, named, given);
  if (condition == FileCondition::None && fsync(named) != 0)
    condition = ConditionOfError(errno, FileStep::Closing);
  return condition;
}

// The provisional name goes unless it is seen to lead to another file now: where the
// host cannot tell (a failing disk), the name is still this run's.
void RemoveOwnName(Slot& replacement) {
  if (!replacement.named) return;
  struct stat named {};
  bool ours = fstatat(replacement.directory, replacement.name, &named, AT_SYMLINK_NOFOLLOW) == 0
                  ? SameIdentity(IdentityOf(named), replacement.identity)
                  : errno != ENOENT;
  if (ours) unlinkat(replacement.directory, replacement.name, 0);
  replacement.named = 0;
}

// ---- Checks ----

// Marked immutable or append-only: nobody removes or renames it, or, for a directory,
// anything in it. Asked of the file's status, which a directory open as a place only
// gives too; a file system that does not tell it there is asked as chattr asks.
bool IsImmutableOrAppendOnly(int fd) {
  constexpr unsigned long long MARKS = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  struct statx status {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) == 0 &&
      (status.stx_attributes_mask & MARKS) == MARKS)
    return (status.stx_attributes & MARKS) != 0;
  int flags = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether the run may replace the held file: it can keep the file's owner, it may
// change the directory, and neither is marked immutable or append-only (chattr +i,
// +a). Removes nothing.
FileCondition CheckReplaceable(const Slot& held) {
  if (held.directory < 0) return FileCondition::AccessDenied;
  struct stat status {};
  if (fstat(held.fd, &status) != 0) return ConditionOfError(errno, FileStep::Removing);
  FileCondition condition = CheckOwnerCanBeKept(status);
  if (condition != FileCondition::None) return condition;
  if (faccessat(held.directory, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return ConditionOfError(errno, FileStep::Removing);
  return IsImmutableOrAppendOnly(held.fd) || IsImmutableOrAppendOnly(held.directory)
             ? FileCondition::AccessDenied
             : FileCondition::None;
}

// The file the run read at the full path; one read by another spelling of its path is
// found by what it is. Nothing else is replaced: where no file is, the reading's own
// condition (a missing file or directory); a device, a pipe or a file the run did not
// read is AccessDenied.
FileCondition HeldFileAt(const char* path, Slot*& held) {
  held = HeldSlotFor(path);
  if (held != nullptr) return FileCondition::None;
  const char* host = nullptr;
  FileCondition condition = ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  Located located;
  condition = LocateFile(host, READING, located);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  if (fstat(located.fd, &status) == 0) held = HeldSlotWith(IdentityOf(status));
  close(located.fd);
  if (located.directory >= 0) close(located.directory);
  return held != nullptr ? FileCondition::None : FileCondition::AccessDenied;
}

// Whether a replacement of the held file is being written.
bool BeingReplaced(const Slot& held) {
  int index = HandleOf(held);
  for (const Slot& slot : slots) {
    if (slot.kind == Kind::Provisional && slot.replaced == index) return true;
  }
  return false;
}

// Right before the rename: the provisional name still names the new file, the target
// is still the file that was read, and nobody else holds a lock on it.
FileCondition CheckStillInPlace(const Slot& replacement, const Slot& held) {
  if (!NamesFile(replacement.directory, replacement.name, replacement.identity))
    return FileCondition::SharingViolation;
  if (!NamesFile(held.directory, held.name, held.identity))
    return FileCondition::SharingViolation;  // moved away, or another file took the name
  return OthersHoldALock(held.fd) ? FileCondition::SharingViolation : FileCondition::None;
}

// ---- Start ----

// The new file that is to replace the held file, in its directory, as a provisional
// slot: unnamed, or, where the host makes no unnamed file, named under the ending
// signals held back.
FileCondition StartReplacement(Slot& held, FileHandle& handle) {
  // One writer at a time, within the run too.
  if (BeingReplaced(held)) return FileCondition::SharingViolation;
  // A file reached without its directory has nowhere to be replaced in.
  if (held.directory < 0) return FileCondition::AccessDenied;
  Slot* replacement = Enter(Kind::Provisional, -1);
  if (replacement == nullptr) return FileCondition::NoFreeHandle;
  replacement->replaced = HandleOf(held);
  replacement->directory = held.directory;

  FileCondition condition = FileCondition::None;
  int made = openat(held.directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, 0600);
  struct stat own {};
  if (made >= 0 && fstat(made, &own) == 0) {
    replacement->identity = IdentityOf(own);
  } else if (made >= 0) {
    condition = ConditionOfError(errno, FileStep::Creating);
    close(made);
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    HoldBackEndingSignals();
    condition = CreateNamed(*replacement, held, made);
    LetEndingSignalsThrough();  // the named file is listed for removal now
  } else {
    condition = ConditionOfError(errno, FileStep::Creating);
  }
  if (condition != FileCondition::None) {
    Free(*replacement);
    return condition;
  }
  replacement->fd = made;
  handle = HandleOf(*replacement);
  return FileCondition::None;
}

// ---- Finish ----

// After the rename, so that the new name survives a power cut. A directory the user
// may not read is open as a place only, and a file system may not flush directories:
// then the whole file system is flushed, through the file.
FileCondition FlushDirectory(int directory, int file) {
  if (fsync(directory) == 0) return FileCondition::None;
  if ((errno == EBADF || errno == EINVAL) && syncfs(file) == 0) return FileCondition::None;
  return FileCondition::DeviceFailure;
}

void Release(Slot& replacement) {
  close(replacement.fd);
  Free(replacement);
}

// Protects, flushes, names and renames the new file over the old one, then flushes
// the directory. From the naming on the ending signals are held back: let through
// again after a failure once the name is gone, and, once the new file has the name,
// kept back until the process ends. The slot is free in every case.
FileCondition FinishReplacement(Slot& replacement) {
  Slot& held = slots[replacement.replaced];
  int fd = replacement.fd;
  Given given;
  FileCondition condition = KeepProtection(held.fd, fd, given);
  // The bytes are on the disk before the rename: after a crash the name holds either
  // the whole old file or the whole new one.
  if (condition == FileCondition::None && fsync(fd) != 0)
    condition = ConditionOfError(errno, FileStep::Closing);
  HoldBackEndingSignals();
  if (condition == FileCondition::None && !replacement.named) {
    bool refused = false;
    condition = NameUnnamed(replacement, held, refused);
    if (refused) {
      // The host names no unnamed file: its bytes move into one made under a name.
      int named = -1;
      condition = CreateNamed(replacement, held, named);
      LetEndingSignalsThrough();  // the named file is listed for removal now
      if (condition == FileCondition::None)
        condition = MoveIntoNamedFile(replacement, named, held, given);
      HoldBackEndingSignals();
    }
  }
  // What guards the old file as it stands now, right before the rename: a change made
  // while the new file was written or flushed is given it too, and flushed with it.
  if (condition == FileCondition::None && ProtectionChangedSince(held.fd, given)) {
    condition = KeepProtection(held.fd, replacement.fd, given);
    if (condition == FileCondition::None && fsync(replacement.fd) != 0)
      condition = ConditionOfError(errno, FileStep::Closing);
  }
  if (condition == FileCondition::None) condition = CheckStillInPlace(replacement, held);
  if (condition == FileCondition::None &&
      renameat(held.directory, replacement.name, held.directory, held.name) != 0)
    condition = ConditionOfError(errno, FileStep::Renaming);
  if (condition != FileCondition::None) {
    RemoveOwnName(replacement);
    Release(replacement);
    LetEndingSignalsThrough();
    return condition;
  }
  // The new file has the name: whatever comes now, the run ends as a success, and an
  // ending signal waits for that end.
  replacement.named = 0;
  Release(replacement);
  condition = FlushDirectory(held.directory, held.fd);
  ReleaseHold(held);
  return condition;
}

// Removes the new file; the old file stays as it was. The slot is free.
void AbandonReplacement(Slot& replacement) {
  RemoveOwnName(replacement);
  Release(replacement);
}

}  // namespace

// ---- The end ----

void RemoveProvisionalFiles() {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Provisional) AbandonReplacement(slot);
  }
}

void RemoveProvisionalFilesFromSignal() {
  for (Slot& slot : slots) {
    if (slot.named) unlinkat(slot.directory, slot.name, 0);
  }
}

}  // namespace platform::posix

// ---- The primitives ----

namespace platform {

using posix::Kind;
using posix::Slot;
using posix::SlotOf;

FileCondition CreateReplacement(const char* path, FileHandle& handle) {
  posix::ShowPendingOutput();
  Slot* held = nullptr;
  FileCondition condition = posix::HeldFileAt(path, held);
  if (condition != FileCondition::None) return condition;
  return posix::StartReplacement(*held, handle);
}

FileCondition PutReplacementInPlace(FileHandle handle) {
  posix::ShowPendingOutput();
  Slot* slot = SlotOf(handle);
  if (slot == nullptr || slot->kind != Kind::Provisional) return CloseFile(handle);
  FileCondition condition = posix::FinishReplacement(*slot);
  posix::ForgetResolvedPath();
  return condition;
}

void DiscardReplacement(FileHandle handle) {
  Slot* slot = SlotOf(handle);
  if (slot != nullptr && slot->kind == Kind::Provisional) {
    posix::AbandonReplacement(*slot);
  } else {
    CloseFile(handle);
  }
}

FileCondition CheckDeleteAllowed(const char* path) {
  posix::ShowPendingOutput();
  if (const Slot* held = posix::HeldSlotFor(path)) return posix::CheckReplaceable(*held);
  // A file not read: looked at as a reading would open it, and let go.
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  posix::Located located;
  condition = posix::LocateFile(host, posix::READING, located);
  if (condition != FileCondition::None) return condition;
  Slot looked;
  looked.fd = located.fd;
  looked.directory = located.directory;
  condition = posix::CheckReplaceable(looked);
  close(located.fd);
  if (located.directory >= 0) close(located.directory);
  return condition;
}

}  // namespace platform
