// services/file_conditions.cpp: the condition table.
#include "services/file_conditions.h"

namespace services {
namespace {

using platform::FileCondition;

// What DOS reports through its critical-error path rather than as a refusal.
bool IsDeviceFailure(FileCondition condition) {
  switch (condition) {
    case FileCondition::WriteProtected:
    case FileCondition::UnknownUnit:
    case FileCondition::DriveNotReady:
    case FileCondition::UnknownMedia:
    case FileCondition::WriteFault:
    case FileCondition::OutOfPaper:
    case FileCondition::DeviceFailure:
      return true;
    // Sharing and lock violations are no concern here, as ErrorNumberFor answers them before it
    // asks.
    default:
      return false;
  }
}

// Takes only conditions that IsDeviceFailure accepts. The kind of device matters for two of them:
// DriveNotReady gives 24 on a character device and 71 on a disk, UnknownMedia 57 and 72.
ErrorNumber DeviceFailureNumber(FileCondition condition, bool characterDevice) {
  switch (condition) {
    case FileCondition::WriteProtected:
      return PERMISSION_DENIED;
    case FileCondition::UnknownUnit:
      return DEVICE_UNAVAILABLE;
    case FileCondition::OutOfPaper:
      return OUT_OF_PAPER;
    case FileCondition::WriteFault:
      return DEVICE_FAULT;
    case FileCondition::DriveNotReady:
      return characterDevice ? DEVICE_TIMEOUT : DISK_NOT_READY;
    case FileCondition::UnknownMedia:
      return characterDevice ? DEVICE_IO_ERROR : DISK_MEDIA_ERROR;
    // Only DeviceFailure comes here now; a condition added to IsDeviceFailure without a case of
    // its own would also give 57.
    default:
      return DEVICE_IO_ERROR;
  }
}

}  // namespace

// Conditions that mean the same in every operation are answered first, and only what is left is
// judged by the operation. A drive not ready is thus 71 on a disk whether the file is being
// opened, read or removed.
ErrorNumber ErrorNumberFor(FileOperation operation, FileCondition condition, bool characterDevice) {
  if (condition == FileCondition::SharingViolation || condition == FileCondition::LockViolation) {
    return PERMISSION_DENIED;
  }
  if (IsDeviceFailure(condition)) return DeviceFailureNumber(condition, characterDevice);
  // Must come before the switch, where Searching and Removing would turn a bad name into 53.
  if (condition == FileCondition::InvalidName) return BAD_FILE_NAME;

  // The shared answer of Reading, Writing and Closing for a refusal without a number of its own:
  // 57 on a device, 75 on a file.
  ErrorNumber refusedTransfer = characterDevice ? DEVICE_IO_ERROR : PATH_FILE_ACCESS_ERROR;
  switch (operation) {
    case FileOperation::OpeningForReading:
      if (condition == FileCondition::PathNotFound) return PATH_NOT_FOUND;
      if (condition == FileCondition::AccessDenied) return PATH_FILE_ACCESS_ERROR;
      if (condition == FileCondition::NotEnoughMemory) return OUT_OF_MEMORY;
      return FILE_NOT_FOUND;  // file not found, no such drive, no handle free, the rest
    case FileOperation::OpeningForWriting:
      if (condition == FileCondition::PathNotFound) return PATH_NOT_FOUND;
      if (condition == FileCondition::AccessDenied) return PATH_FILE_ACCESS_ERROR;
      if (condition == FileCondition::NotEnoughMemory) return OUT_OF_MEMORY;
      return TOO_MANY_FILES;
    case FileOperation::Creating:
    case FileOperation::ReopeningCreated:
      if (condition == FileCondition::DirectoryFull) return TOO_MANY_FILES;
      if (condition == FileCondition::AccessDenied) return PATH_FILE_ACCESS_ERROR;
      if (condition == FileCondition::FileNotFound) return FILE_NOT_FOUND;
      if (condition == FileCondition::PathNotFound) return PATH_NOT_FOUND;
      if (condition == FileCondition::NotEnoughMemory) return OUT_OF_MEMORY;
      return TOO_MANY_FILES;  // no handle free, the rest
    case FileOperation::Reading:
      return refusedTransfer;
    case FileOperation::Writing:
    case FileOperation::Closing:
      // A full disk has its own number only here. HandOverBufferAt asks with Writing even during a
      // close, so Closing stands for a refusal of the close itself.
      if (condition == FileCondition::DiskFull)
        return characterDevice ? DEVICE_IO_ERROR : DISK_FULL;
      return refusedTransfer;
    case FileOperation::Searching:
      return FILE_NOT_FOUND;
    case FileOperation::Removing:
      if (condition == FileCondition::AccessDenied) return PATH_FILE_ACCESS_ERROR;
      return FILE_NOT_FOUND;
  }
  // Every enumerator returns inside the switch, so only a value outside the enumeration gets this
  // far.
  return FILE_NOT_FOUND;
}

}  // namespace services
