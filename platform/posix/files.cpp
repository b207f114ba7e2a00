// platform/posix/files.cpp: the file primitives on a POSIX host.
//
// The host has one drive, C:, whose root is / and whose current directory is the
// working directory. Each name of a path is looked up without regard to case: an
// exact match first, else the first match in byte order. Attributes come from the
// owner's write permission, the user.DOSATTRIB extended attribute and dot names;
// sharing from open-file-description locks.
#include "platform/posix/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform::posix {
namespace {

// ---- Host paths ----

struct HostPath {
  char bytes[PATH_MAX] = {};
};

char Raised(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte;
}

bool SameIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (Raised(a[i]) != Raised(b[i])) return false;
  }
  return true;
}

// Whether the name exists; a link among the names of a path is noted in `link`.
bool Exists(const char* host, bool& link) {
  struct stat status {};
  if (lstat(host, &status) != 0) return false;
  link = link || S_ISLNK(status.st_mode);
  return true;
}

// Puts in place of the name at host[start..] (NUL-ended) the entry of its directory
// that it names: the name as given (as typed, for a path from the command line), else
// the name raised to capitals, else the first entry in byte order that equals it
// without regard to case. Only the last lists the directory. Left as given when none
// exists; false then.
bool ResolveName(char* host, size_t start, bool& link) {
  size_t length = strlen(host + start);
  if (Exists(host, link)) return true;
  char given[NAME_MAX + 1];
  memcpy(given, host + start, length + 1);
  bool raisedDiffers = false;
  for (size_t i = start; i < start + length; ++i) {
    raisedDiffers = raisedDiffers || Raised(host[i]) != host[i];
    host[i] = Raised(host[i]);
  }
  if (raisedDiffers && Exists(host, link)) return true;

  host[start > 1 ? start - 1 : start] = 0;
  DIR* directory = opendir(start > 1 ? host : "/");
  char best[NAME_MAX + 1] = "";
  if (directory != nullptr) {
    while (dirent* entry = readdir(directory)) {
      if (strlen(entry->d_name) != length || !SameIgnoringCase(entry->d_name, given, length))
        continue;
      if (best[0] == 0 || strcmp(entry->d_name, best) < 0) strcpy(best, entry->d_name);
    }
    closedir(directory);
  }
  if (start > 1) host[start - 1] = '/';
  memcpy(host + start, best[0] != 0 ? best : given, length + 1);
  return best[0] != 0 && Exists(host, link);
}

// The last answer, so that every operation of a run on one path meets the same file
// and the path is resolved once: it stands until this run creates, removes or
// replaces a file. The flags stand apart from the paths: asking whether there is an
// answer touches no page of its own, and the paths' page is first touched by writing.
struct ResolvedPath {
  bool valid = false;
  bool throughLink = false;  // the path leads through a link that decides what is replaced
  bool targetKnown = false;  // the file the links lead to, asked for once
  size_t hostAt = 0;         // where in resolvedPaths the host path starts
  int held = -1;             // the held file opened through it, when there is one
};
constinit char resolvedPaths[2 * PATH_MAX] = {};  // the full path, then its host path
constinit HostPath resolvedTarget{};

void NothingPending() {}
void NothingToPrepare(long long) {}

// What a run of this back end keeps in small: the hooks the start sets, the last
// answer, the directory being searched, what it asks the host once. One record that
// starts out with idle hooks rather than zeros, which keeps it with the other small
// records of the program, on a page a run writes anyway.
struct RunState {
  void (*showPendingOutput)() = NothingPending;
  void (*beforeRead)(long long size) = NothingToPrepare;
  ResolvedPath resolved;
  DIR* searchDirectory = nullptr;
  bool workingDirectoryKnown = false;
  bool effectiveUserKnown = false;
  uid_t effectiveUser = 0;
};
constinit RunState run;

// A host path made while the last answer stands for another path, and the target of
// a path other than the last answer's.
constinit HostPath otherHost{};
constinit HostPath otherTarget{};

// The answer no longer stands; its host path stays where it is until the next path is
// resolved.
void ForgetResolvedPath() {
  run.resolved.valid = false;
}

// The host path of a full path ("C:\MAIL\REPLY.MSG" to "/home/ann/Mail/reply.msg"),
// resolved name by name. The host path stands until the next call.
FileCondition ToHostPath(const char* fullPath, const char*& hostPath) {
  if (!((fullPath[0] == 'C' || fullPath[0] == 'c') && fullPath[1] == ':'))
    return FileCondition::InvalidDrive;
  size_t fullLength = strlen(fullPath);
  if (fullLength >= PATH_MAX) return FileCondition::InvalidName;
  if (run.resolved.valid && strcmp(resolvedPaths, fullPath) == 0) {
    hostPath = resolvedPaths + run.resolved.hostAt;
    return FileCondition::None;
  }
  // Made in place of the last answer when there is none.
  bool inPlace = !run.resolved.valid;
  if (inPlace) run.resolved.hostAt = fullLength + 1;
  char* host = inPlace ? resolvedPaths + run.resolved.hostAt : otherHost.bytes;
  hostPath = host;
  // The path as given first, in one look: most paths name what exists, each name as it
  // is spelt. Only a path that does not is resolved name by name.
  size_t length = 0;
  bool found = false;
  bool link = false;
  for (int round = 0; round < 2 && !found; ++round) {
    length = 1;
    host[0] = '/';
    host[1] = 0;
    found = true;  // the root
    const char* at = fullPath + 2;
    while (*at != 0) {
      while (*at == '\\') ++at;
      const char* start = at;
      while (*at != 0 && *at != '\\') ++at;
      size_t nameLength = static_cast<size_t>(at - start);
      if (nameLength == 0) break;
      if (nameLength > NAME_MAX || length + 1 + nameLength >= PATH_MAX)
        return FileCondition::InvalidName;
      if (length > 1) host[length++] = '/';
      memcpy(host + length, start, nameLength);
      host[length + nameLength] = 0;
      if (round == 1) found = ResolveName(host, length, link);
      length += nameLength;
    }
    if (round == 0) {
      // A link among the directories leads to the same directory either way; only a
      // link in the last name changes what is replaced.
      struct stat status {};
      found = lstat(host, &status) == 0;
      link = found && S_ISLNK(status.st_mode);
    }
  }
  if (found) {
    if (!inPlace) {
      run.resolved.hostAt = fullLength + 1;
      memcpy(resolvedPaths + run.resolved.hostAt, host, length + 1);
      hostPath = resolvedPaths + run.resolved.hostAt;
    }
    memcpy(resolvedPaths, fullPath, fullLength + 1);
    run.resolved.valid = true;
    run.resolved.throughLink = link;
    run.resolved.targetKnown = false;
    run.resolved.held = -1;
  }
  return FileCondition::None;
}

// The file the host path leads to through its links; false when there is none. It
// stays in `target` until the next call or resolution.
bool TargetOf(const char* host, const char*& target) {
  if (run.resolved.valid && strcmp(resolvedPaths + run.resolved.hostAt, host) == 0) {
    if (!run.resolved.throughLink) {  // a path of names alone leads to itself
      target = host;
      return true;
    }
    if (!run.resolved.targetKnown) {
      if (realpath(host, resolvedTarget.bytes) == nullptr) return false;
      run.resolved.targetKnown = true;
    }
    target = resolvedTarget.bytes;
    return true;
  }
  target = otherTarget.bytes;
  return realpath(host, otherTarget.bytes) != nullptr;
}

// The directory part of a host path, into `directory`.
void DirectoryOf(const char* host, char* directory) {
  const char* slash = strrchr(host, '/');
  size_t length = slash == nullptr || slash == host ? 1 : static_cast<size_t>(slash - host);
  memcpy(directory, slash == nullptr ? "/" : host, length);
  directory[length] = 0;
}

const char* LastNameOf(const char* host) {
  const char* slash = strrchr(host, '/');
  return slash == nullptr ? host : slash + 1;
}

bool DirectoryExists(const char* host) {
  char directory[PATH_MAX];
  DirectoryOf(host, directory);
  struct stat status {};
  return stat(directory, &status) == 0 && S_ISDIR(status.st_mode);
}

// ---- What was shown, before what is done ----

void ShowPendingOutput() {
  run.showPendingOutput();
}

// ---- Descriptors opened ----

// What the last opening found, so that the question that follows it is answered
// without asking the host again.
struct Opened {
  int fd = -1;
  struct stat status {};
  long long taken = 0;    // bytes read from it so far
  bool atItsEnd = false;  // a plain file read to the size it had when opened
};
constinit Opened lastOpened;

void NoteOpened(int fd, const struct stat& status) {
  lastOpened.fd = fd;
  lastOpened.status = status;
  lastOpened.taken = 0;
  lastOpened.atItsEnd = false;
}

// A read of a plain file that gives fewer bytes than asked for and completes the size
// the file had when it was opened has met its end: the next read would give nothing,
// and is not made. The file is taken as it stood when it was opened.
void NoteRead(int fd, int asked, int got) {
  if (fd != lastOpened.fd || !S_ISREG(lastOpened.status.st_mode)) return;
  lastOpened.taken += got;
  if (got < asked && lastOpened.taken >= lastOpened.status.st_size) lastOpened.atItsEnd = true;
}

bool KnownAtEnd(int fd) {
  return fd == lastOpened.fd && lastOpened.atItsEnd;
}

bool OpenedAs(int fd, struct stat& status) {
  if (fd != lastOpened.fd) return false;
  status = lastOpened.status;
  return true;
}

void ForgetOpened(int fd) {
  if (fd == lastOpened.fd) lastOpened.fd = -1;
}

uid_t EffectiveUser() {
  if (!run.effectiveUserKnown) {
    // The program never changes it: what the start of the process was told still holds.
    errno = 0;
    unsigned long told = getauxval(AT_EUID);
    bool wasTold = told != 0 || errno != ENOENT;
    run.effectiveUser = wasTold ? static_cast<uid_t>(told) : geteuid();
    run.effectiveUserKnown = true;
  }
  return run.effectiveUser;
}

// ---- Conditions ----

enum class Doing { Opening, Creating, Transferring, Closing, Removing, Searching };

// What a failed call's errno says, in the platform's terms.
FileCondition ConditionOf(int error, const char* host, Doing doing) {
  switch (error) {
    case ENOENT:
      return host != nullptr && DirectoryExists(host) ? FileCondition::FileNotFound
                                                      : FileCondition::PathNotFound;
    case ENOTDIR:
      return FileCondition::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return FileCondition::AccessDenied;
    case ELOOP:  // a loop of symbolic links leads to no file
      return FileCondition::FileNotFound;
    case EROFS:
      return FileCondition::WriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      if (doing == Doing::Creating) return FileCondition::DirectoryFull;
      return doing == Doing::Transferring || doing == Doing::Closing ? FileCondition::DiskFull
                                                                     : FileCondition::OtherRefusal;
    case EMFILE:
    case ENFILE:
      return FileCondition::NoFreeHandle;
    case ENOMEDIUM:
      return FileCondition::DriveNotReady;
    case EMEDIUMTYPE:
      return FileCondition::UnknownMedia;
    case ENXIO:
    case ENODEV:
      return FileCondition::UnknownUnit;
    case EIO:
      return FileCondition::DeviceFailure;
    case ENOMEM:
      return FileCondition::NotEnoughMemory;
    case ENAMETOOLONG:
      return FileCondition::InvalidName;
    case EAGAIN:
      return FileCondition::SharingViolation;
    case EDEADLK:
      return FileCondition::LockViolation;
    default:
      return FileCondition::OtherRefusal;
  }
}

// ---- Attributes ----

constexpr unsigned DOS_READ_ONLY = 0x01;
constexpr unsigned DOS_HIDDEN = 0x02;
constexpr unsigned DOS_SYSTEM = 0x04;

int HeldDescriptorAt(const char* host);

// The names of a held file's extended attributes, asked for once: the check of its
// attributes and their copy to the new file both read them. The names themselves
// stand apart, touched only as far as a file has attributes.
struct ListedNames {
  int fd = -1;  // the held file they were listed for
  ssize_t length = 0;
  int error = 0;
};
constinit ListedNames listedNames;
char attributeNames[16384];

// Lists the names of the attributes of the file on `fd` into attributeNames; a held
// file's list is kept until the file is let go.
ssize_t ListAttributeNames(int fd, bool held) {
  if (held && listedNames.fd == fd) {
    errno = listedNames.error;
    return listedNames.length;
  }
  ssize_t length = flistxattr(fd, attributeNames, sizeof attributeNames);
  if (held) listedNames = ListedNames{fd, length, length < 0 ? errno : 0};
  return length;
}

bool NameListed(const char* wanted, ssize_t length) {
  for (const char* name = attributeNames; name < attributeNames + length;
       name += strlen(name) + 1) {
    if (strcmp(name, wanted) == 0) return true;
  }
  return false;
}

// The DOS attributes kept in user.DOSATTRIB, in its text form ("0x21"); 0 when the
// attribute is missing or in another form.
unsigned DosAttributes(const char* host) {
  constexpr char NAME[] = "user.DOSATTRIB";
  char value[32];
  // The file read is asked without a walk of its path, and only for what it has.
  int fd = HeldDescriptorAt(host);
  if (fd >= 0) {
    ssize_t listed = ListAttributeNames(fd, true);
    if (listed >= 0 && !NameListed(NAME, listed)) return 0;
  }
  ssize_t length = fd >= 0 ? fgetxattr(fd, NAME, value, sizeof value - 1)
                           : getxattr(host, NAME, value, sizeof value - 1);
  if (length < 3) return 0;
  value[length] = 0;
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  char* end = nullptr;
  unsigned long bits = strtoul(value + 2, &end, 16);
  return end == value + 2 ? 0 : static_cast<unsigned>(bits);
}

bool IsReadOnly(const char* host, const struct stat& status) {
  return (status.st_mode & S_IWUSR) == 0 || (DosAttributes(host) & DOS_READ_ONLY) != 0;
}

// ---- Sharing ----

// Readers share the whole file; a writer shares it with nobody. The locks are
// open-file-description locks, which Samba, Wine and DOS emulators see.
FileCondition TakeLock(int fd, OpenMode mode) {
  struct flock lock {};
  lock.l_type = mode == OpenMode::Read ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return FileCondition::None;
  if (errno == EAGAIN || errno == EACCES) return FileCondition::SharingViolation;
  return FileCondition::None;  // a file system without locks shares as DOS without SHARE does
}

void DropLock(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &lock);
}

// Whether another holder has any lock on the file that a writer would meet.
bool OthersHoldALock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- Held files ----
//
// A file read by the run stays held from its opening until it is replaced or the run
// ends: its descriptor stays open with an exclusive flock, which a second run's
// opening meets as a sharing violation. One writer at a time, whatever the timing.

constexpr int MOST_HELD = 4;

struct HeldFile {
  int fd = -1;
  struct stat status {};
  bool closedByRun = false;  // closed by the program, its reader's lock kept
};
constinit HeldFile held[MOST_HELD];

HeldFile* HeldFileOf(const struct stat& status) {
  for (HeldFile& file : held) {
    if (file.fd >= 0 && SameFile(file.status, status)) return &file;
  }
  return nullptr;
}

HeldFile* HeldFileWithDescriptor(int fd) {
  for (HeldFile& file : held) {
    if (file.fd == fd) return &file;
  }
  return nullptr;
}

void ReleaseHold(HeldFile& file) {
  if (listedNames.fd == file.fd) listedNames.fd = -1;
  close(file.fd);
  file.fd = -1;
}

// Holds the file open for reading on `fd`, or finds it held already by this run.
FileCondition HoldForTheRun(int fd, const struct stat& status) {
  if (HeldFileOf(status) != nullptr) return FileCondition::None;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Where flock is not to be had, the file is shared as without the hold.
    return errno == EWOULDBLOCK ? FileCondition::SharingViolation : FileCondition::None;
  }
  for (HeldFile& file : held) {
    if (file.fd >= 0) continue;
    file.fd = fd;
    file.status = status;
    file.closedByRun = false;
    return FileCondition::None;
  }
  return FileCondition::None;  // more files read than held: the later ones are not
}

// The reader's lock this run kept on a held file it closed, let go before the run
// opens that file to write.
void LetGoOfReading(const struct stat& status) {
  HeldFile* file = HeldFileOf(status);
  if (file == nullptr || !file->closedByRun) return;
  DropLock(file->fd);
  file->closedByRun = false;
}

// Notes that the last answer's host path is the held file on `fd`, opened through it.
void NoteHeldThroughAnswer(const char* host, int fd) {
  if (!run.resolved.valid || run.resolved.throughLink ||
      host != resolvedPaths + run.resolved.hostAt)
    return;
  for (int i = 0; i < MOST_HELD; ++i) {
    if (held[i].fd == fd) run.resolved.held = i;
  }
}

// What the host said of the file at `host` when this run opened and held it, for the
// checks that follow on the same path: they look at the file that was read, without
// asking again. Null when `host` is not the last answer's path to a held file.
const HeldFile* HeldFileAt(const char* host) {
  if (!run.resolved.valid || run.resolved.held < 0 || host != resolvedPaths + run.resolved.hostAt)
    return nullptr;
  const HeldFile& file = held[run.resolved.held];
  return file.fd >= 0 ? &file : nullptr;
}

const struct stat* HeldStatusAt(const char* host) {
  const HeldFile* file = HeldFileAt(host);
  return file != nullptr ? &file->status : nullptr;
}

int HeldDescriptorAt(const char* host) {
  const HeldFile* file = HeldFileAt(host);
  return file != nullptr ? file->fd : -1;
}

// ---- Provisional replacement files ----

constexpr int MOST_REPLACEMENTS = 4;
constexpr char PROVISIONAL_SUFFIX[] = ".riveton-new";

// The paths apart from the flags, so that looking for a free one touches one page;
// the target's path and the provisional one's right after it, so that short ones
// touch one page more.
struct Replacement {
  volatile sig_atomic_t inUse = 0;
  int fd = -1;
  dev_t device = 0;  // the provisional file's identity
  ino_t inode = 0;
  char* target;
  char* provisional;
  // The file the run read and holds, when that is what it replaces: the target must
  // still be that file at the rename, or a newer file put there meanwhile would be lost.
  bool replacesHeldFile = false;
  dev_t heldDevice = 0;
  ino_t heldInode = 0;
};
constinit char replacementPaths[MOST_REPLACEMENTS][2 * PATH_MAX] = {};
constinit Replacement replacements[MOST_REPLACEMENTS] = {
    {0, -1, 0, 0, replacementPaths[0], replacementPaths[0]},
    {0, -1, 0, 0, replacementPaths[1], replacementPaths[1]},
    {0, -1, 0, 0, replacementPaths[2], replacementPaths[2]},
    {0, -1, 0, 0, replacementPaths[3], replacementPaths[3]},
};
static_assert(MOST_REPLACEMENTS == 4, "one initializer a replacement");

Replacement* ReplacementFor(int fd) {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse && replacement.fd == fd) return &replacement;
  }
  return nullptr;
}

// FNV-1a: a long name's shortened form keeps a digest of the whole name.
unsigned long long DigestOf(const char* name) {
  unsigned long long digest = 14695981039346656037ull;
  for (; *name != 0; ++name) {
    digest ^= static_cast<unsigned char>(*name);
    digest *= 1099511628211ull;
  }
  return digest;
}

// The provisional file's name: hidden, beside the target, made from its name, so that
// one left by a killed run is found by the next run on that file without a listing.
// A name too long to take the suffix is shortened and given its digest. `provisional`
// has room for PATH_MAX bytes.
bool ProvisionalPathFor(const char* target, char* provisional) {
  const char* name = LastNameOf(target);
  constexpr size_t DIGEST_LENGTH = 17;  // '~' and sixteen hexadecimal digits
  size_t nameLength = strlen(name);
  size_t room = NAME_MAX - 1 - (sizeof PROVISIONAL_SUFFIX - 1);
  bool shortened = nameLength > room;
  if (shortened) nameLength = room - DIGEST_LENGTH;
  // The directory with the slash that ends it; a host path is absolute.
  size_t directoryLength = static_cast<size_t>(name - target);
  if (directoryLength + 1 + NAME_MAX >= PATH_MAX) return false;
  char* at = provisional;
  memcpy(at, target, directoryLength);
  at += directoryLength;
  *at++ = '.';
  memcpy(at, name, nameLength);
  at += nameLength;
  if (shortened) {
    static constexpr char HEX[] = "0123456789abcdef";
    unsigned long long digest = DigestOf(name);
    *at++ = '~';
    for (int shift = 60; shift >= 0; shift -= 4) *at++ = HEX[(digest >> shift) & 0xF];
  }
  memcpy(at, PROVISIONAL_SUFFIX, sizeof PROVISIONAL_SUFFIX);
  return true;
}

// Whether the name still names the file open on `fd`.
bool NamesFile(const char* path, int fd) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && lstat(path, &named) == 0 && SameFile(opened, named);
}

// Whether the provisional name still names the file the replacement made.
bool NamesOwnFile(const Replacement& replacement) {
  struct stat named {};
  return lstat(replacement.provisional, &named) == 0 && named.st_dev == replacement.device &&
         named.st_ino == replacement.inode;
}

// Creates the provisional file and takes its lock at once. What already has that name
// is removed when it is provably abandoned: anything but a plain file (no run makes
// one), or a plain file whose lock is free (its run is gone), removed while holding
// that lock. A file whose lock is held belongs to a live run.
FileCondition CreateProvisionalFile(const char* provisional, mode_t mode, int& fd) {
  constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  for (int attempt = 0; attempt < 2; ++attempt) {
    fd = open(provisional, FLAGS, mode);
    if (fd >= 0) {
      if (TakeLock(fd, OpenMode::Write) == FileCondition::None) return FileCondition::None;
      // Taken by a run that found it unlocked a moment ago, or refused: either way not
      // ours to write, and a wrong removal shows at that run's check before its rename.
      if (NamesFile(provisional, fd)) unlink(provisional);
      close(fd);
      return FileCondition::SharingViolation;
    }
    if (errno != EEXIST) return ConditionOf(errno, provisional, Doing::Creating);
    struct stat named {};
    if (lstat(provisional, &named) == 0 && !S_ISREG(named.st_mode)) {
      unlink(provisional);  // never followed: a link is removed, not its target
      continue;
    }
    int leftover = open(provisional, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (leftover < 0) return FileCondition::AccessDenied;
    bool abandoned = TakeLock(leftover, OpenMode::Write) == FileCondition::None &&
                     NamesFile(provisional, leftover);
    if (abandoned) unlink(provisional);
    close(leftover);
    if (!abandoned) return FileCondition::SharingViolation;
  }
  return FileCondition::SharingViolation;
}

// ---- What guarded the replaced file ----

constexpr char ACCESS_ACL[] = "system.posix_acl_access";

// An access control list as the host keeps it (system.posix_acl_access): a version
// word, then entries of a tag, permissions and an id.
constexpr std::size_t ACL_HEADER_BYTES = 4;
constexpr std::size_t ACL_ENTRY_BYTES = 8;
constexpr unsigned ACL_GROUP_OBJ = 0x04;
constexpr unsigned ACL_OTHER = 0x20;

unsigned short ReadShort(const char* at) {
  unsigned short value;
  memcpy(&value, at, sizeof value);
  return value;
}

// The owning group's entry made no wider than the others' entry.
void NarrowOwningGroup(char* acl, std::size_t size) {
  unsigned short other = 0;
  for (std::size_t at = ACL_HEADER_BYTES; at + ACL_ENTRY_BYTES <= size; at += ACL_ENTRY_BYTES) {
    if (ReadShort(acl + at) == ACL_OTHER) other = ReadShort(acl + at + 2);
  }
  for (std::size_t at = ACL_HEADER_BYTES; at + ACL_ENTRY_BYTES <= size; at += ACL_ENTRY_BYTES) {
    if (ReadShort(acl + at) != ACL_GROUP_OBJ) continue;
    unsigned short narrowed = ReadShort(acl + at + 2) & other;
    memcpy(acl + at + 2, &narrowed, sizeof narrowed);
  }
}

bool KeptAttribute(const char* name) {
  return strncmp(name, "user.", 5) == 0 || strcmp(name, ACCESS_ACL) == 0;
}
bool AttributeIfAllowed(const char* name) {
  return strncmp(name, "security.", 9) == 0 || strncmp(name, "trusted.", 8) == 0;
}

// Gives the new file the old one's extended attributes: every user attribute and the
// access control list, which must be kept, and the security and trusted ones where the
// host lets this user set them. Without the old group, the list's owning-group entry
// is narrowed as the group's bits are.
FileCondition CopyAttributes(int from, bool fromHeld, int to, bool groupKept, bool& copiedAcl) {
  static char value[65536];  // touched only as far as a file has attributes
  const char* names = attributeNames;
  ssize_t length = ListAttributeNames(from, fromHeld);
  if (length < 0) return errno == ENOTSUP ? FileCondition::None : FileCondition::AccessDenied;
  for (const char* name = names; name < names + length; name += strlen(name) + 1) {
    bool kept = KeptAttribute(name);
    if (!kept && !AttributeIfAllowed(name)) continue;
    ssize_t size = fgetxattr(from, name, value, sizeof value);
    if (size < 0) {
      if (kept) return FileCondition::AccessDenied;
      continue;
    }
    bool acl = strcmp(name, ACCESS_ACL) == 0;
    if (!groupKept && acl) NarrowOwningGroup(value, static_cast<std::size_t>(size));
    if (fsetxattr(to, name, value, static_cast<size_t>(size), 0) == 0) {
      copiedAcl = copiedAcl || acl;
      continue;
    }
    if (!kept) continue;
    return ConditionOf(errno, nullptr, Doing::Creating);
  }
  return FileCondition::None;
}

// Owner, group, permission bits and attributes of the file on `from`, given to the new
// file on `to`. Where its group cannot be kept, the group's bits become no wider than
// the others' bits, so that nobody reads the new file who could not read the old one.
FileCondition KeepProtection(int from, bool fromHeld, const struct stat& status, int to,
                             const struct stat& created) {
  // Only the superuser can give a file away; anyone else keeps the owner it was made with.
  bool ownerKept = created.st_uid == status.st_uid || EffectiveUser() != 0;
  uid_t owner = ownerKept ? static_cast<uid_t>(-1) : status.st_uid;
  gid_t group = status.st_gid;
  bool groupKept = created.st_gid == group;
  bool ownershipAsMade = ownerKept && groupKept;
  if (!ownershipAsMade) {
    if (fchown(to, owner, group) == 0) {
      groupKept = true;
    } else if (owner != static_cast<uid_t>(-1)) {
      fchown(to, owner, static_cast<gid_t>(-1));
    }
  }
  bool hasAcl = false;
  FileCondition condition = CopyAttributes(from, fromHeld, to, groupKept, hasAcl);
  if (condition != FileCondition::None) return condition;
  // With an access control list the group's bits are its mask: the list's own entry
  // for the group was narrowed instead.
  mode_t mode = status.st_mode & 07777;
  if (!groupKept) mode &= ~static_cast<mode_t>(S_ISGID);
  if (!groupKept && !hasAcl) {
    mode_t narrowed = mode & S_IRWXG & ((mode & S_IRWXO) << 3);
    mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | narrowed;
  }
  // A list copied or an owner changed changes the bits; else those it was made with may do.
  bool modeKept = !hasAcl && ownershipAsMade && (created.st_mode & 07777) == mode;
  if (!modeKept && fchmod(to, mode) != 0) return ConditionOf(errno, nullptr, Doing::Creating);
  return FileCondition::None;
}

// The provisional file made, given what guards the file at `host`, and listed for
// removal at any end but its putting in place.
FileCondition CreateGuardedReplacement(Replacement& replacement, const char* host, bool exists,
                                       const struct stat& status) {
  mode_t mode = exists ? (status.st_mode & 0777) : 0666;
  int fd = -1;
  FileCondition condition =
      CreateProvisionalFile(replacement.provisional, exists ? 0600 : mode, fd);
  if (condition != FileCondition::None) return condition;
  struct stat created {};
  fstat(fd, &created);
  if (exists) {
    // What guards the old file guards the new one before a byte of the reply is in it.
    HeldFile* heldFile = HeldFileOf(status);
    int from = heldFile != nullptr ? heldFile->fd : open(host, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    condition = from < 0 ? ConditionOf(errno, host, Doing::Opening)
                         : KeepProtection(from, heldFile != nullptr, status, fd, created);
    if (heldFile == nullptr && from >= 0) close(from);
    if (condition != FileCondition::None) {
      unlink(replacement.provisional);
      close(fd);
      return condition;
    }
  }
  replacement.fd = fd;
  replacement.device = created.st_dev;
  replacement.inode = created.st_ino;
  replacement.replacesHeldFile = exists && HeldFileOf(status) != nullptr;
  replacement.heldDevice = status.st_dev;
  replacement.heldInode = status.st_ino;
  replacement.inUse = 1;
  return FileCondition::None;
}

// ---- Directory entries ----

// The entry at the host path, under the name; a dangling link is no ordinary file.
// `known` is what the host said of the path a moment ago, when it is no link.
void FillEntry(const char* host, const char* name, DirectoryEntry& entry,
               const struct stat* known = nullptr) {
  entry = DirectoryEntry{};
  strcpy(entry.name, name);
  struct stat status {};
  if (known != nullptr) {
    status = *known;
  } else if (stat(host, &status) != 0) {
    return;
  }
  unsigned attributes = DosAttributes(host);
  entry.ordinary = S_ISREG(status.st_mode);
  entry.directory = S_ISDIR(status.st_mode);
  entry.readOnly = (status.st_mode & S_IWUSR) == 0 || (attributes & DOS_READ_ONLY) != 0;
  entry.hidden = name[0] == '.' || (attributes & DOS_HIDDEN) != 0;
  entry.system = (attributes & DOS_SYSTEM) != 0;
}

constinit char searchHost[PATH_MAX] = {};  // the directory searched

void EndSearch() {
  if (run.searchDirectory == nullptr) return;
  closedir(run.searchDirectory);
  run.searchDirectory = nullptr;
}

}  // namespace

void RemoveProvisionalFiles() {
  for (Replacement& replacement : replacements) {
    if (!replacement.inUse) continue;
    unlink(replacement.provisional);
    close(replacement.fd);
    replacement.inUse = 0;
  }
}

void BeforeFileOperations(void (*show)()) {
  run.showPendingOutput = show != nullptr ? show : NothingPending;
}

void BeforeReadingAFile(void (*prepare)(long long size)) {
  run.beforeRead = prepare != nullptr ? prepare : NothingToPrepare;
}

void ReleaseHeldFiles() {
  for (HeldFile& file : held) {
    if (file.fd >= 0) ReleaseHold(file);
  }
  ForgetResolvedPath();
  run.workingDirectoryKnown = false;
}

void RemoveProvisionalFilesFromSignal() {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse) unlink(replacement.provisional);
  }
}

}  // namespace platform::posix

namespace platform {

using posix::ConditionOf;
using posix::Doing;

FileNameRules NameRules() {
  return FileNameRules{true, PATH_MAX + 1, NAME_MAX};
}

char CurrentDrive() {
  return 'C';
}

bool CurrentDirectory(char drive, char* target, int capacity, int& length) {
  if (drive != 'C' && drive != 'c') return false;
  // The run never changes its directory: asked once, the answer stands for the run.
  static char directory[PATH_MAX];
  if (!posix::run.workingDirectoryKnown && getcwd(directory, sizeof directory) == nullptr)
    return false;
  posix::run.workingDirectoryKnown = true;
  const char* at = directory[0] == '/' ? directory + 1 : directory;
  int size = static_cast<int>(strlen(at));
  if (size > capacity) return false;
  for (int i = 0; i < size; ++i) target[i] = at[i] == '/' ? '\\' : at[i];
  length = size;
  return true;
}

FileCondition OpenFile(const char* path, OpenMode mode, FileHandle& handle) {
  posix::ShowPendingOutput();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  int flags = (mode == OpenMode::Read ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(host, flags);
  if (fd < 0) return ConditionOf(errno, host, Doing::Opening);
  struct stat status {};
  fstat(fd, &status);
  condition = FileCondition::None;
  if (S_ISDIR(status.st_mode)) {
    condition = FileCondition::AccessDenied;
  } else if (S_ISREG(status.st_mode)) {
    if (mode == OpenMode::Write && posix::IsReadOnly(host, status))
      condition = FileCondition::AccessDenied;
    if (condition == FileCondition::None && mode == OpenMode::Write) posix::LetGoOfReading(status);
    if (condition == FileCondition::None) condition = posix::TakeLock(fd, mode);
    if (condition == FileCondition::None && mode == OpenMode::Read) {
      condition = posix::HoldForTheRun(fd, status);
      posix::NoteHeldThroughAnswer(host, fd);
    }
    if (condition == FileCondition::None && mode == OpenMode::Read)
      posix::run.beforeRead(status.st_size);
  }
  if (condition != FileCondition::None) {
    close(fd);
    return condition;
  }
  // Opened without waiting (a pipe with no writer is at its end); transfers wait. A
  // plain file never waits.
  if (!S_ISREG(status.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  posix::NoteOpened(fd, status);
  handle = fd;
  return FileCondition::None;
}

FileCondition CreateFile(const char* path, FileHandle& handle) {
  posix::ShowPendingOutput();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  if (stat(host, &status) == 0 && S_ISREG(status.st_mode) && posix::IsReadOnly(host, status)) {
    return FileCondition::AccessDenied;
  }
  posix::ForgetResolvedPath();  // the host path stays where it is
  int fd = open(host, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ConditionOf(errno, host, Doing::Creating);
  handle = fd;
  return FileCondition::None;
}

FileCondition ReadFile(FileHandle handle, char* target, int count, int& got) {
  posix::ShowPendingOutput();
  if (posix::KnownAtEnd(handle)) {
    got = 0;
    return FileCondition::None;
  }
  for (;;) {
    ssize_t result = read(handle, target, static_cast<size_t>(count));
    if (result >= 0) {
      got = static_cast<int>(result);
      posix::NoteRead(handle, count, got);
      return FileCondition::None;
    }
    if (errno != EINTR) return ConditionOf(errno, nullptr, Doing::Transferring);
  }
}

FileCondition WriteFile(FileHandle handle, const char* bytes, int count, int& written) {
  posix::ShowPendingOutput();
  written = 0;
  while (written < count) {
    ssize_t result = write(handle, bytes + written, static_cast<size_t>(count - written));
    if (result > 0) {
      written += static_cast<int>(result);
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result == 0) return FileCondition::None;
    FileCondition condition = ConditionOf(errno, nullptr, Doing::Transferring);
    // A full disk shows as bytes not taken.
    return condition == FileCondition::DiskFull ? FileCondition::None : condition;
  }
  return FileCondition::None;
}

FileCondition TruncateFile(FileHandle handle) {
  off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0) return FileCondition::None;  // a device or a pipe has nothing to cut
  if (ftruncate(handle, position) == 0 || errno == EINVAL) return FileCondition::None;
  return ConditionOf(errno, nullptr, Doing::Transferring);
}

FileCondition SeekToEnd(FileHandle handle) {
  // A replacement is written from its start on and never moved: it is at its end.
  if (posix::ReplacementFor(handle) != nullptr) return FileCondition::None;
  if (lseek(handle, 0, SEEK_END) >= 0 || errno == ESPIPE) return FileCondition::None;
  return FileCondition::OtherRefusal;
}

FileCondition CloseFile(FileHandle handle) {
  // A held file stays open with its reader's lock until it is replaced: nobody writes
  // to it meanwhile. Only this run's own opening to write lets the lock go.
  if (posix::HeldFile* file = posix::HeldFileWithDescriptor(handle)) {
    file->closedByRun = true;
    return FileCondition::None;
  }
  posix::ForgetOpened(handle);
  if (close(handle) == 0 || errno == EINTR) return FileCondition::None;  // closed in any case
  return ConditionOf(errno, nullptr, Doing::Closing);
}

bool IsCharacterDevice(FileHandle handle) {
  struct stat status {};
  if (!posix::OpenedAs(handle, status) && fstat(handle, &status) != 0) return false;
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

FileCondition CreateReplacement(const char* path, FileHandle& handle) {
  posix::ShowPendingOutput();
  posix::Replacement* replacement = nullptr;
  for (posix::Replacement& free : posix::replacements) {
    if (!free.inUse) replacement = &free;
  }
  if (replacement == nullptr) return FileCondition::NoFreeHandle;

  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  // Through a symbolic link the link's target is replaced; the link stays.
  struct stat status {};
  const struct stat* heldStatus = posix::HeldStatusAt(host);
  bool exists = heldStatus != nullptr || stat(host, &status) == 0;
  if (heldStatus != nullptr) status = *heldStatus;
  const char* target = host;
  if (exists && !posix::TargetOf(host, target)) target = host;
  size_t targetLength = strlen(target);
  memcpy(replacement->target, target, targetLength + 1);
  replacement->provisional = replacement->target + targetLength + 1;
  if (!posix::ProvisionalPathFor(replacement->target, replacement->provisional))
    return FileCondition::InvalidName;

  // An ending signal waits until the file is listed for removal: a file it could not
  // see would be left behind.
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  for (int signalNumber : ENDING_SIGNALS) sigaddset(&ending, signalNumber);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  condition = posix::CreateGuardedReplacement(*replacement, host, exists, status);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (condition != FileCondition::None) return condition;
  handle = replacement->fd;
  struct stat plain {};
  plain.st_mode = S_IFREG;  // made here, a plain file
  posix::NoteOpened(handle, plain);
  return condition;
}

FileCondition PutReplacementInPlace(FileHandle handle) {
  posix::ShowPendingOutput();
  posix::Replacement* replacement = posix::ReplacementFor(handle);
  if (replacement == nullptr) return CloseFile(handle);
  FileCondition condition = FileCondition::None;
  if (fsync(handle) != 0) condition = ConditionOf(errno, nullptr, Doing::Closing);
  // Right before the rename: the provisional name still names this file, the target is
  // still the file that was read, and nobody else holds a lock on it.
  if (condition == FileCondition::None && !posix::NamesOwnFile(*replacement))
    condition = FileCondition::SharingViolation;
  struct stat target {};
  posix::HeldFile* heldFile = nullptr;
  bool targetThere = condition == FileCondition::None && stat(replacement->target, &target) == 0;
  if (targetThere && replacement->replacesHeldFile &&
      (target.st_dev != replacement->heldDevice || target.st_ino != replacement->heldInode)) {
    condition = FileCondition::SharingViolation;  // another file took the name meanwhile
  }
  if (condition == FileCondition::None && targetThere) {
    heldFile = posix::HeldFileOf(target);
    int probe = heldFile != nullptr ? heldFile->fd
                                    : open(replacement->target, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe >= 0 && posix::OthersHoldALock(probe)) condition = FileCondition::SharingViolation;
    if (heldFile == nullptr && probe >= 0) close(probe);
  }
  if (condition == FileCondition::None &&
      rename(replacement->provisional, replacement->target) != 0) {
    condition = ConditionOf(errno, replacement->target, Doing::Closing);
  }
  // The file's bytes are on the disk before the rename: after a crash the name holds
  // either the whole old reply or the whole new one. Its lock guards the provisional
  // name until the name is gone, so the close comes last.
  if (condition != FileCondition::None) unlink(replacement->provisional);
  posix::ForgetOpened(handle);
  close(handle);
  if (condition == FileCondition::None) {
    if (heldFile != nullptr) posix::ReleaseHold(*heldFile);
    posix::ForgetResolvedPath();
  }
  replacement->inUse = 0;
  return condition;
}

void DiscardReplacement(FileHandle handle) {
  posix::Replacement* replacement = posix::ReplacementFor(handle);
  if (replacement != nullptr) {
    unlink(replacement->provisional);
    replacement->inUse = 0;
  }
  posix::ForgetOpened(handle);
  close(handle);
}

FileCondition FindNextEntry(DirectoryEntry& entry) {
  if (posix::run.searchDirectory == nullptr) return FileCondition::NoMoreFiles;
  for (;;) {
    errno = 0;
    dirent* found = readdir(posix::run.searchDirectory);
    if (found == nullptr) {
      int error = errno;
      posix::EndSearch();
      return error == 0 ? FileCondition::NoMoreFiles
                        : ConditionOf(error, nullptr, Doing::Searching);
    }
    const char* name = found->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strlen(name) >= sizeof entry.name)
      continue;
    char host[PATH_MAX];
    size_t directoryLength = strlen(posix::searchHost);
    if (directoryLength + 1 + strlen(name) >= sizeof host) continue;
    strcpy(host, posix::searchHost);
    if (directoryLength > 1) strcat(host, "/");
    strcat(host, name);

    posix::FillEntry(host, name, entry);
    return FileCondition::None;
  }
}

FileCondition FindFirstEntry(const char* directoryPath, DirectoryEntry& entry) {
  posix::ShowPendingOutput();
  posix::EndSearch();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(directoryPath, host);
  if (condition != FileCondition::None) return condition;
  posix::run.searchDirectory = opendir(host);
  if (posix::run.searchDirectory == nullptr) return ConditionOf(errno, host, Doing::Searching);
  strcpy(posix::searchHost, host);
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
  struct stat status {};
  if (const struct stat* heldStatus = posix::HeldStatusAt(host)) {
    status = *heldStatus;  // a path without a link in its last name: no link to follow
  } else if (lstat(host, &status) != 0) {
    return ConditionOf(errno, host, Doing::Searching);
  }
  posix::FillEntry(host, name, entry, S_ISLNK(status.st_mode) ? nullptr : &status);
  return FileCondition::None;
}

FileCondition DeleteFile(const char* path) {
  posix::ShowPendingOutput();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  struct stat status {};
  if (lstat(host, &status) != 0) return ConditionOf(errno, host, Doing::Removing);
  if (S_ISDIR(status.st_mode)) return FileCondition::AccessDenied;
  struct stat target {};
  if (stat(host, &target) == 0 && S_ISREG(target.st_mode) && posix::IsReadOnly(host, target)) {
    return FileCondition::AccessDenied;
  }
  posix::ForgetResolvedPath();  // the host path stays where it is
  if (unlink(host) != 0) return ConditionOf(errno, host, Doing::Removing);
  return FileCondition::None;
}

FileCondition CheckDeleteAllowed(const char* path) {
  posix::ShowPendingOutput();
  const char* host = nullptr;
  FileCondition condition = posix::ToHostPath(path, host);
  if (condition != FileCondition::None) return condition;
  // A file reached through a link is replaced in its target's directory.
  const char* target = nullptr;
  if (!posix::TargetOf(host, target)) return ConditionOf(errno, host, Doing::Removing);
  struct stat file {};
  if (const struct stat* heldStatus = posix::HeldStatusAt(target)) {
    file = *heldStatus;
  } else if (stat(target, &file) != 0) {
    return ConditionOf(errno, target, Doing::Removing);
  }
  char directory[PATH_MAX];
  posix::DirectoryOf(target, directory);
  if (faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0)
    return ConditionOf(errno, directory, Doing::Removing);
  // A sticky directory lets only owners remove: the file's, the directory's, or the
  // superuser. Its bits are asked for only when that could refuse.
  uid_t user = posix::EffectiveUser();
  if (user == 0 || user == file.st_uid) return FileCondition::None;
  struct stat folder {};
  if (stat(directory, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && user != folder.st_uid)
    return FileCondition::AccessDenied;
  return FileCondition::None;
}

}  // namespace platform
