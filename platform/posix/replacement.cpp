// platform/posix/replacement.cpp: the new file, its provisional names, the rename.
#include "platform/posix/replacement.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/name_digest.h"
#include "platform/posix/conditions.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/files.h"
#include "platform/posix/protection.h"

namespace platform::posix {
namespace {

constexpr int MOST_REPLACEMENTS = 4;
// Provisional names tried in turn when one is taken by a file this run may not remove
// (another user's, in a sticky directory) or by a live run's.
constexpr int PROVISIONAL_NAMES = 8;
constexpr char PROVISIONAL_SUFFIX[] = ".riveton-new";

struct Replacement {
  volatile sig_atomic_t inUse = 0;
  volatile sig_atomic_t named = 0;  // the provisional name exists and is this file's
  int fd = -1;
  int directory = -1;        // the held file's; for a new file the replacement's own
  HeldFile* held = nullptr;  // the file replaced; null for a new file
  dev_t device = 0;          // the new file's identity
  ino_t inode = 0;
  char target[NAME_MAX + 1] = {};
  char provisional[NAME_MAX + 1] = {};
};
constinit Replacement replacements[MOST_REPLACEMENTS];

Replacement* ReplacementFor(int fd) {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse && replacement.fd == fd) return &replacement;
  }
  return nullptr;
}

// The provisional name of the attempt: hidden, made from the target's name, so that
// one left by a killed run is found by the next run on that file without a listing.
// A name too long to take the suffix is shortened and given its digest.
void ProvisionalNameFor(const char* target, int attempt, char* provisional) {
  constexpr size_t DIGEST_LENGTH = 17;  // '~' and sixteen hexadecimal digits
  constexpr size_t SUFFIX_LENGTH = sizeof PROVISIONAL_SUFFIX - 1;
  size_t nameLength = strlen(target);
  size_t room = NAME_MAX - 1 - SUFFIX_LENGTH - 1;  // the dot, the suffix, an attempt's digit
  bool shortened = nameLength > room;
  if (shortened) nameLength = room - DIGEST_LENGTH;
  char* at = provisional;
  *at++ = '.';
  memcpy(at, target, nameLength);
  at += nameLength;
  if (shortened) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::uint64_t digest = common::NameDigest(target);
    *at++ = '~';
    for (int shift = 60; shift >= 0; shift -= 4) *at++ = HEX[(digest >> shift) & 0xF];
  }
  memcpy(at, PROVISIONAL_SUFFIX, SUFFIX_LENGTH);
  at += SUFFIX_LENGTH;
  if (attempt > 0) *at++ = static_cast<char>('0' + attempt);
  *at = 0;
}

bool NamesFile(int directory, const char* name, dev_t device, ino_t inode) {
  struct stat named {};
  return fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == device &&
         named.st_ino == inode;
}

// Removes what has the name when it is provably abandoned: anything but a plain file
// (no run makes one; a link is removed, never followed), or a plain file whose lock
// is free (its run is gone). True when the name is free now. A name this run may not
// remove, or whose file is locked by a live run, stays taken.
bool ClearAbandoned(int directory, const char* name) {
  struct stat named {};
  if (fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISREG(named.st_mode)) return unlinkat(directory, name, 0) == 0;
  int leftover = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (leftover < 0) return false;
  bool cleared = TakeLock(leftover, OpenMode::Read) == FileCondition::None &&
                 NamesFile(directory, name, named.st_dev, named.st_ino) &&
                 unlinkat(directory, name, 0) == 0;
  close(leftover);
  return cleared;
}

// Tries the provisional names in turn with `give`, which makes the name (true) or
// fails with errno; a name taken by an abandoned file is cleared and tried again.
template <typename Give>
FileCondition GiveProvisionalName(Replacement& replacement, Doing doing, Give give) {
  int cleared = 0;
  for (int attempt = 0; attempt < PROVISIONAL_NAMES;) {
    ProvisionalNameFor(replacement.target, attempt, replacement.provisional);
    replacement.named = 1;  // ending signals are held back: listed before it exists
    if (give()) return FileCondition::None;
    int error = errno;
    replacement.named = 0;
    if (error != EEXIST) return ConditionInDirectory(error, doing);
    if (cleared < PROVISIONAL_NAMES &&
        ClearAbandoned(replacement.directory, replacement.provisional)) {
      ++cleared;
      continue;
    }
    ++attempt;
  }
  return FileCondition::SharingViolation;
}

// Where the host cannot make a file without a name: one created under a provisional
// name, exclusively, never through a link, locked at once.
FileCondition CreateNamed(Replacement& replacement) {
  constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  return GiveProvisionalName(replacement, Doing::Creating, [&] {
    int fd = openat(replacement.directory, replacement.provisional, FLAGS, 0600);
    if (fd < 0) return false;
    if (TakeLock(fd, OpenMode::Write) == FileCondition::None) {
      replacement.fd = fd;
      return true;
    }
    // Locked by a run that found it unlocked a moment ago: not ours to write.
    struct stat made {};
    if (fstat(fd, &made) == 0 &&
        NamesFile(replacement.directory, replacement.provisional, made.st_dev, made.st_ino))
      unlinkat(replacement.directory, replacement.provisional, 0);
    close(fd);
    errno = EEXIST;
    return false;
  });
}

// The unnamed file given its provisional name, for the rename that follows: by its
// descriptor, which the host allows the file's maker (and the superuser at any time);
// else, on an older host, through /proc, which costs a fresh process some 80
// microseconds more.
FileCondition NameUnnamed(Replacement& replacement) {
  char self[32] = "/proc/self/fd/";
  size_t at = strlen(self);
  char digits[12];
  int count = 0;
  for (unsigned value = static_cast<unsigned>(replacement.fd); count == 0 || value > 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) self[at++] = digits[--count];
  self[at] = 0;
  // Named as the file is closed: a directory without room is a full disk.
  return GiveProvisionalName(replacement, Doing::Closing, [&] {
    if (linkat(replacement.fd, "", replacement.directory, replacement.provisional, AT_EMPTY_PATH) ==
        0)
      return true;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return false;
    return linkat(AT_FDCWD, self, replacement.directory, replacement.provisional,
                  AT_SYMLINK_FOLLOW) == 0;
  });
}

void RemoveOwnName(Replacement& replacement) {
  if (!replacement.named) return;
  if (NamesFile(replacement.directory, replacement.provisional, replacement.device,
                replacement.inode))
    unlinkat(replacement.directory, replacement.provisional, 0);
  replacement.named = 0;
}

// Whether a replacement of the held file is being written.
bool BeingReplaced(const HeldFile* held) {
  for (const Replacement& replacement : replacements) {
    if (replacement.inUse && replacement.held == held) return true;
  }
  return false;
}

// Right before the rename: the provisional name still names the new file, the target
// is still the file that was read, and nobody else holds a lock on it.
FileCondition CheckStillInPlace(const Replacement& replacement) {
  if (!NamesFile(replacement.directory, replacement.provisional, replacement.device,
                 replacement.inode))
    return FileCondition::SharingViolation;
  const HeldFile* held = replacement.held;
  if (held == nullptr) return FileCondition::None;
  if (!NamesFile(replacement.directory, replacement.target, held->status.st_dev,
                 held->status.st_ino))
    return FileCondition::SharingViolation;  // moved away, or another file took the name
  return OthersHoldALock(held->fd) ? FileCondition::SharingViolation : FileCondition::None;
}

FileCondition Rename(const Replacement& replacement) {
  int directory = replacement.directory;
  if (replacement.held != nullptr) {
    if (renameat(directory, replacement.provisional, directory, replacement.target) == 0)
      return FileCondition::None;
    return ConditionInDirectory(errno, Doing::Closing);
  }
  // A new file: one that took the name meanwhile stays.
  if (renameat2(directory, replacement.provisional, directory, replacement.target,
                RENAME_NOREPLACE) == 0)
    return FileCondition::None;
  if (errno == EEXIST) return FileCondition::SharingViolation;
  if (errno != EINVAL) return ConditionInDirectory(errno, Doing::Closing);
  struct stat taken {};
  if (fstatat(directory, replacement.target, &taken, AT_SYMLINK_NOFOLLOW) == 0)
    return FileCondition::SharingViolation;
  if (renameat(directory, replacement.provisional, directory, replacement.target) == 0)
    return FileCondition::None;
  return ConditionInDirectory(errno, Doing::Closing);
}

// A new file that replaces nothing gets the bits the user's mask gives new files.
FileCondition GiveNewFileMode(int fd) {
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) == 0) return FileCondition::None;
  return ConditionOf(errno, nullptr, Doing::Creating);
}

// After the rename, so that the new name survives a power cut. A directory the user
// may not read, or a file system that does not flush directories, cannot be flushed.
FileCondition FlushDirectory(int directory) {
  if (fsync(directory) == 0 || errno == EBADF || errno == EINVAL) return FileCondition::None;
  return FileCondition::DeviceFailure;
}

// Marked immutable or append-only: nobody removes or renames it, or, for a directory,
// anything in it. A file system without these marks has none.
bool IsFixed(int fd) {
  int flags = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

}  // namespace

FileCondition CheckReplaceable(int fd, int directory) {
  if (directory < 0) return FileCondition::AccessDenied;
  struct stat status {};
  if (fstat(fd, &status) != 0) return ConditionOf(errno, nullptr, Doing::Removing);
  FileCondition condition = CheckOwnerCanBeKept(status);
  if (condition != FileCondition::None) return condition;
  if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return ConditionOf(errno, nullptr, Doing::Removing);
  return IsFixed(fd) || IsFixed(directory) ? FileCondition::AccessDenied : FileCondition::None;
}

FileCondition StartReplacement(HeldFile* held, int directory, const char* name, int& fd) {
  Replacement* replacement = nullptr;
  for (Replacement& free : replacements) {
    if (!free.inUse) replacement = &free;
  }
  if (replacement == nullptr) return FileCondition::NoFreeHandle;
  // One writer at a time, within the run too.
  if (held != nullptr && BeingReplaced(held)) return FileCondition::SharingViolation;
  // A file reached without its directory has nowhere to be replaced in.
  if (directory < 0) return FileCondition::AccessDenied;
  *replacement = Replacement{};
  replacement->directory = directory;
  replacement->held = held;
  memcpy(replacement->target, name, strlen(name) + 1);

  FileCondition condition = FileCondition::None;
  int made = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
  if (made >= 0) {
    replacement->fd = made;
    // Its lock marks it as a live run's for the two calls in which it has a name.
    TakeLock(made, OpenMode::Write);
    replacement->inUse = 1;
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    // An ending signal waits until the file is listed for removal: a file it could not
    // see would be left behind.
    HoldBackEndingSignals();
    replacement->inUse = 1;
    condition = CreateNamed(*replacement);
    if (condition != FileCondition::None) replacement->inUse = 0;
    LetEndingSignalsThrough();
  } else {
    condition = ConditionInDirectory(errno, Doing::Creating);
  }
  struct stat own {};
  if (condition == FileCondition::None && fstat(replacement->fd, &own) != 0) {
    // Made a moment ago, exclusively: the name, if it has one, is this file's.
    condition = ConditionOf(errno, nullptr, Doing::Creating);
    if (replacement->named) unlinkat(directory, replacement->provisional, 0);
    close(replacement->fd);
    replacement->named = 0;
    replacement->inUse = 0;
  }
  if (condition != FileCondition::None) return condition;
  replacement->device = own.st_dev;
  replacement->inode = own.st_ino;
  fd = replacement->fd;
  return FileCondition::None;
}

bool IsReplacement(int fd) {
  return ReplacementFor(fd) != nullptr;
}

FileCondition FinishReplacement(int fd) {
  Replacement& replacement = *ReplacementFor(fd);
  FileCondition condition =
      replacement.held != nullptr ? KeepProtection(replacement.held->fd, fd) : GiveNewFileMode(fd);
  // The bytes are on the disk before the rename: after a crash the name holds either
  // the whole old file or the whole new one.
  if (condition == FileCondition::None && fsync(fd) != 0)
    condition = ConditionOf(errno, nullptr, Doing::Closing);
  HoldBackEndingSignals();
  if (condition == FileCondition::None && !replacement.named) condition = NameUnnamed(replacement);
  if (condition == FileCondition::None) condition = CheckStillInPlace(replacement);
  if (condition == FileCondition::None) condition = Rename(replacement);
  int directory = replacement.directory;
  HeldFile* held = replacement.held;
  if (condition != FileCondition::None) {
    RemoveOwnName(replacement);
    close(fd);
    if (held == nullptr) close(directory);
    replacement.inUse = 0;
    LetEndingSignalsThrough();
    return condition;
  }
  // The new file has the name: whatever comes now, the run ends as a success, and an
  // ending signal waits for that end.
  replacement.named = 0;
  close(fd);
  replacement.inUse = 0;
  condition = FlushDirectory(directory);
  if (held != nullptr) {
    ReleaseHold(*held);
  } else {
    close(directory);
  }
  return condition;
}

void AbandonReplacement(int fd) {
  Replacement* replacement = ReplacementFor(fd);
  if (replacement == nullptr) return;
  RemoveOwnName(*replacement);
  close(fd);
  if (replacement->held == nullptr) close(replacement->directory);
  replacement->inUse = 0;
}

void RemoveProvisionalFiles() {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse) AbandonReplacement(replacement.fd);
  }
}

void RemoveProvisionalFilesFromSignal() {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse && replacement.named)
      unlinkat(replacement.directory, replacement.provisional, 0);
  }
}

}  // namespace platform::posix
