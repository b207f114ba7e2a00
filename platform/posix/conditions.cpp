// platform/posix/conditions.cpp: errno in the platform's terms.
#include "platform/posix/conditions.h"

#include <errno.h>

#include "platform/posix/paths.h"

namespace platform::posix {
namespace {

// The error is passed by value, so later calls that change errno cannot alter the outcome.
// directoryThere matters for ENOENT alone, and doing only for the errors of a lack of room.
FileCondition Condition(int error, bool directoryThere, Doing doing) {
  switch (error) {
    case ENOENT:
      return directoryThere ? FileCondition::FileNotFound : FileCondition::PathNotFound;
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
      // ENOSPC while creating gives DirectoryFull, while transferring or closing DiskFull, and
      // while opening, removing or searching OtherRefusal.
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
    // Zero lands here too: no path through the switch returns None, so a caller must know that its
    // call failed before it asks.
    default:
      return FileCondition::OtherRefusal;
  }
}

}  // namespace

FileCondition ConditionOf(int error, const char* host, Doing doing) {
  // The directory is looked up only after ENOENT; with a null host that error becomes
  // PathNotFound.
  return Condition(error, error == ENOENT && host != nullptr && DirectoryExists(host), doing);
}

// ENOENT always becomes FileNotFound here, while ENOTDIR still gives PathNotFound.
FileCondition ConditionInDirectory(int error, Doing doing) {
  return Condition(error, true, doing);
}

}  // namespace platform::posix
