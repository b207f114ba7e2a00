// platform/dos/conditions.cpp: the one place where the DOS back end decides what DOS's
// answer to a file call is in the platform's terms.
#include "platform/dos/conditions.h"

namespace platform::dos {
namespace {

// These number both AX and the extended error, which share one switch. The fixed 16-bit type
// matches the fields of DosOutcome, so they compare without a cast.
enum : std::uint16_t {
  DOS_FILE_NOT_FOUND = 0x02,
  DOS_PATH_NOT_FOUND = 0x03,
  DOS_TOO_MANY_OPEN_FILES = 0x04,
  DOS_ACCESS_DENIED = 0x05,
  DOS_NOT_ENOUGH_MEMORY = 0x08,
  DOS_INVALID_ACCESS = 0x0C,
  DOS_INVALID_DRIVE = 0x0F,
  DOS_NO_MORE_FILES = 0x12,
  DOS_WRITE_PROTECTED = 0x13,
  DOS_UNKNOWN_UNIT = 0x14,
  DOS_NOT_READY = 0x15,
  DOS_UNKNOWN_MEDIA = 0x1A,
  DOS_WRITE_FAULT = 0x1D,
  DOS_GENERAL_FAILURE = 0x1F,
  DOS_SHARING_VIOLATION = 0x20,
  DOS_LOCK_VIOLATION = 0x21,
  DOS_CANNOT_MAKE_ENTRY = 0x52,
};

// The critical-error codes DOS hands its INT 24h handler.
FileCondition ConditionOfCriticalCode(std::uint8_t code) {
  // Critical codes are numbered apart from DOS's error codes, so the two switches can't be merged:
  // 02h is a drive not ready here, but a file not found in ConditionOfErrorCode.
  switch (code) {
    case 0x00:
      return FileCondition::WriteProtected;
    case 0x01:
      return FileCondition::UnknownUnit;
    case 0x02:
      return FileCondition::DriveNotReady;
    case 0x07:
      return FileCondition::UnknownMedia;
    case 0x09:
      return FileCondition::OutOfPaper;
    case 0x0A:
      return FileCondition::WriteFault;
    default:  // unknown command, data, seek, sector not found, read fault, general failure
      return FileCondition::DeviceFailure;
  }
}

FileCondition ConditionOfErrorCode(std::uint16_t error) {
  switch (error) {
    case DOS_FILE_NOT_FOUND:
      return FileCondition::FileNotFound;
    case DOS_PATH_NOT_FOUND:
      return FileCondition::PathNotFound;
    case DOS_TOO_MANY_OPEN_FILES:
      return FileCondition::NoFreeHandle;
    case DOS_ACCESS_DENIED:
    case DOS_INVALID_ACCESS:
      return FileCondition::AccessDenied;
    case DOS_NOT_ENOUGH_MEMORY:
      return FileCondition::NotEnoughMemory;
    case DOS_INVALID_DRIVE:
      return FileCondition::InvalidDrive;
    case DOS_NO_MORE_FILES:
      return FileCondition::NoMoreFiles;
    case DOS_WRITE_PROTECTED:
      return FileCondition::WriteProtected;
    case DOS_UNKNOWN_UNIT:
      return FileCondition::UnknownUnit;
    case DOS_NOT_READY:
      return FileCondition::DriveNotReady;
    case DOS_UNKNOWN_MEDIA:
      return FileCondition::UnknownMedia;
    case DOS_WRITE_FAULT:
      return FileCondition::WriteFault;
    case DOS_GENERAL_FAILURE:
      return FileCondition::DeviceFailure;
    case DOS_SHARING_VIOLATION:
      return FileCondition::SharingViolation;
    case DOS_LOCK_VIOLATION:
      return FileCondition::LockViolation;
    case DOS_CANNOT_MAKE_ENTRY:
      return FileCondition::DirectoryFull;
    // A code without a case still comes back as a failure, so a refused call is not taken for a
    // done one.
    default:
      return FileCondition::OtherRefusal;
  }
}

}  // namespace

FileCondition ConditionOf(const DosOutcome& outcome) {
  // The flags must be tested before any code: PerformDosFileCall copies AX even on success, and a
  // read that got 5 bytes would otherwise look like error 05h, access denied.
  if (!outcome.carry && !outcome.critical) return FileCondition::None;
  // Asked before the critical code, whose switch has no case for sharing or locks and would lose
  // the distinction.
  if (outcome.extendedError == DOS_SHARING_VIOLATION) return FileCondition::SharingViolation;
  if (outcome.extendedError == DOS_LOCK_VIOLATION) return FileCondition::LockViolation;
  if (outcome.critical) return ConditionOfCriticalCode(outcome.criticalCode);
  // The extended error tells more than AX once a handler said "fail" (53h).
  std::uint16_t error = outcome.extendedError != 0 ? outcome.extendedError : outcome.error;
  // On DOS 2 the extended error stays 0, so AX decides. Where both are set, AX 05h with extended
  // error 13h gives WriteProtected, not AccessDenied.
  return ConditionOfErrorCode(error);
}

}  // namespace platform::dos
