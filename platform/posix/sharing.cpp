// platform/posix/sharing.cpp: locks and held files.
#include "platform/posix/sharing.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::posix {
namespace {

// Guards files in two layers: TakeLock sets a reader's or writer's lock through fcntl, and
// HoldForTheRun adds an exclusive flock and records the file in a small table. A slot whose fd is
// -1 is free, and the lookups skip it. LetGoOfReading drops the fcntl lock alone and keeps the
// slot, while ReleaseHold closes the descriptor and frees it.
constexpr int MOST_HELD = 4;
constinit HeldFile held[MOST_HELD];

}  // namespace

FileCondition TakeLock(int fd, OpenMode mode) {
  // The braces zero the other fields: l_start and l_len of 0 cover the whole file, and
  // open-file-description locks require l_pid to be 0.
  struct flock lock {};
  lock.l_type = mode == OpenMode::Read ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return FileCondition::None;
  if (errno == EAGAIN || errno == EACCES) return FileCondition::SharingViolation;
  return FileCondition::None;
}

void DropLock(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &lock);
}

bool OthersHoldALock(int fd) {
  struct flock lock {};
  // A write lock conflicts with readers' and writers' locks alike, so asking about one finds
  // either; l_type comes back as F_UNLCK when nothing is in the way.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileCondition HoldForTheRun(Located& located, const struct stat& status, const char* fullPath) {
  // Must come before flock: a second open of the same file has its own open file description, so
  // the run would collide with its own hold.
  if (HeldFileOf(status) != nullptr) return FileCondition::None;
  if (flock(located.fd, LOCK_EX | LOCK_NB) != 0) {
    // Where flock is not to be had, the file is shared as without the hold.
    return errno == EWOULDBLOCK ? FileCondition::SharingViolation : FileCondition::None;
  }
  for (HeldFile& file : held) {
    if (file.fd >= 0) continue;
    file.fd = located.fd;
    file.directory = located.directory;
    // The slot now owns the directory, while located.fd still names the descriptor that the slot
    // holds too.
    located.directory = -1;
    memcpy(file.name, located.name, sizeof file.name);
    size_t length = strlen(fullPath);
    if (length >= sizeof file.fullPath) length = 0;  // too long to be asked for again
    memcpy(file.fullPath, fullPath, length);
    file.fullPath[length] = 0;
    file.status = status;
    file.closedByRun = false;
    return FileCondition::None;
  }
  return FileCondition::None;  // more files read than held: the later ones are not
}

FileCondition LockAndHold(Located& located, const struct stat& status, const char* fullPath) {
  FileCondition condition = TakeLock(located.fd, OpenMode::Read);
  return condition != FileCondition::None ? condition : HoldForTheRun(located, status, fullPath);
}

HeldFile* HeldFileOf(const struct stat& status) {
  for (HeldFile& file : held) {
    if (file.fd >= 0 && SameFile(file.status, status)) return &file;
  }
  return nullptr;
}

HeldFile* HeldFileWithDescriptor(int fd) {
  for (HeldFile& file : held) {
    if (file.fd >= 0 && file.fd == fd) return &file;
  }
  return nullptr;
}

HeldFile* HeldFileForPath(const char* fullPath) {
  for (HeldFile& file : held) {
    if (file.fd >= 0 && file.fullPath[0] != 0 && strcmp(file.fullPath, fullPath) == 0) return &file;
  }
  return nullptr;
}

void LetGoOfReading(const struct stat& status) {
  HeldFile* file = HeldFileOf(status);
  // Unless closedByRun is set, the reader's lock stays.
  if (file == nullptr || !file->closedByRun) return;
  DropLock(file->fd);
  file->closedByRun = false;
}

void ReleaseHold(HeldFile& file) {
  close(file.fd);
  if (file.directory >= 0) close(file.directory);
  file.fd = -1;
  file.directory = -1;
}

void ReleaseEveryHold() {
  for (HeldFile& file : held) {
    if (file.fd >= 0) ReleaseHold(file);
  }
}

}  // namespace platform::posix
