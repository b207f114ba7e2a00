// platform/posix/sharing.cpp: locks and holds.
#include "platform/posix/sharing.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/posix/large_arrays.h"

namespace platform::posix {
namespace {

// Guards files with two kinds of lock, fcntl's open-file-description locks and flock, both tried
// without waiting. A conflict comes back as SharingViolation or Held; other errors are never taken
// for a conflict. TakeHold marks a slot Held and keeps its path here, in the row of its handle,
// and ReleaseEveryHold finds the slot by that mark.
LARGE_ARRAY char heldPaths[SLOTS][PATH_MAX];

}  // namespace

FileCondition TakeLock(int fd, OpenMode mode) {
  // The zeroed fields matter: length 0 reaches to the end of the file however it grows, and these
  // locks require l_pid to be 0.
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
  // Asks as a writer, since a write lock conflicts with readers and writers alike; the call sets
  // the type to F_UNLCK when nothing is in the way.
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

void LetGoOfReading(const Identity& identity) {
  Slot* slot = HeldSlotWith(identity);
  if (slot == nullptr || !slot->closedByServices) return;
  // The lock belongs to this open description, so it would conflict with the run's own write lock
  // on a second opening.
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
