// platform/posix/sharing.cpp: the table of open files, locks and holds.
#include "platform/posix/sharing.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/posix/large_arrays.h"

namespace platform::posix {

constinit Slot slots[SLOTS];

namespace {

LARGE_ARRAY char heldPaths[SLOTS][PATH_MAX];

}  // namespace

Identity IdentityOf(const struct stat& status) {
  return Identity{status.st_dev, status.st_ino};
}

bool SameIdentity(const Identity& a, const Identity& b) {
  return a.device == b.device && a.inode == b.inode;
}

Slot* SlotOf(FileHandle handle) {
  if (handle < 0 || handle >= SLOTS || slots[handle].kind == Kind::Free) return nullptr;
  return &slots[handle];
}

FileHandle HandleOf(const Slot& slot) {
  return static_cast<FileHandle>(&slot - slots);
}

Slot* Enter(Kind kind, int fd) {
  for (Slot& slot : slots) {
    if (slot.kind != Kind::Free) continue;
    slot = Slot{};
    slot.kind = kind;
    slot.fd = fd;
    return &slot;
  }
  return nullptr;
}

void Free(Slot& slot) {
  slot.named = 0;
  slot.kind = Kind::Free;
  slot.fd = -1;
  slot.directory = -1;
}

FileCondition TakeLock(int fd, OpenMode mode) {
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
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

Locks TakeBothLocks(int fd, OpenMode mode) {
  bool writing = mode == OpenMode::Write;
  struct flock lock {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  int byDescription = fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
  if (byDescription == EAGAIN || byDescription == EACCES) return Locks::Held;
  int whole = flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : errno;
  if (whole == EWOULDBLOCK) return Locks::Held;
  return byDescription == 0 || whole == 0 ? Locks::Granted : Locks::Refused;
}

FileCondition TakeHold(Slot& slot, const char* fullPath) {
  slot.kind = Kind::Held;
  char* kept = heldPaths[HandleOf(slot)];
  size_t length = strlen(fullPath);
  if (length >= PATH_MAX) length = 0;  // too long to be asked for again
  memcpy(kept, fullPath, length);
  kept[length] = 0;
  slot.fullPath = kept;
  if (flock(slot.fd, LOCK_EX | LOCK_NB) == 0) {
    slot.flocked = true;
    return FileCondition::None;
  }
  return errno == EWOULDBLOCK ? FileCondition::SharingViolation : FileCondition::None;
}

Slot* HeldSlotWith(const Identity& identity) {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Held && SameIdentity(slot.identity, identity)) return &slot;
  }
  return nullptr;
}

Slot* HeldSlotFor(const char* fullPath) {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Held && slot.fullPath != nullptr && slot.fullPath[0] != 0 &&
        strcmp(slot.fullPath, fullPath) == 0)
      return &slot;
  }
  return nullptr;
}

void LetGoOfReading(const Identity& identity) {
  Slot* slot = HeldSlotWith(identity);
  if (slot == nullptr || !slot->closedByServices) return;
  DropLock(slot->fd);
}

void ReleaseHold(Slot& slot) {
  close(slot.fd);
  if (slot.directory >= 0) close(slot.directory);
  Free(slot);
}

void ReleaseEveryHold() {
  for (Slot& slot : slots) {
    if (slot.kind == Kind::Held) ReleaseHold(slot);
  }
}

}  // namespace platform::posix
