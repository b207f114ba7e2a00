// platform/posix/conditions.cpp: the one place where the Linux back end decides what
// an errno value is in the platform's terms.
#include "platform/posix/conditions.h"

#include <errno.h>

namespace platform::posix {

FileCondition ConditionOfError(int error, FileStep step) {
  switch (error) {
    case ENOENT:
      return FileCondition::FileNotFound;
    case ENOTDIR:
      return FileCondition::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EOVERFLOW:  // a file system that holds no owner of this runner's (a user namespace's)
      return FileCondition::AccessDenied;
    case ELOOP:  // a loop of symbolic links leads to no file
      return FileCondition::FileNotFound;
    case EROFS:
      return FileCondition::WriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return common::FullDiskAt(step);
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

}  // namespace platform::posix
