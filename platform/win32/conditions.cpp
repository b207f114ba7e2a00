// platform/win32/conditions.cpp: the one place where the Windows back end decides what
// a GetLastError code is in the platform's terms.
#include "platform/win32/conditions.h"

namespace platform::win32 {
namespace {

// Turns a Windows error code, with the step that met it, into one FileCondition through a single
// switch that keeps no state. The codes are spelled out here with the parameter's own type, so no
// Windows header is needed and the mapping builds on any host; windows.h defines the same names as
// macros and would clash with them. Most codes decide alone, but a missing file, a refused access,
// a full disk and an existing name also depend on the step.
enum : std::uint32_t {
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_ACCESS = 12,
  ERROR_OUTOFMEMORY = 14,
  ERROR_INVALID_DRIVE = 15,
  ERROR_NO_MORE_FILES = 18,
  ERROR_WRITE_PROTECT = 19,
  ERROR_BAD_UNIT = 20,
  ERROR_NOT_READY = 21,
  ERROR_CRC = 23,
  ERROR_SEEK = 25,
  ERROR_NOT_DOS_DISK = 26,
  ERROR_SECTOR_NOT_FOUND = 27,
  ERROR_OUT_OF_PAPER = 28,
  ERROR_WRITE_FAULT = 29,
  ERROR_READ_FAULT = 30,
  ERROR_GEN_FAILURE = 31,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_WRONG_DISK = 34,
  ERROR_SHARING_BUFFER_EXCEEDED = 36,
  ERROR_HANDLE_DISK_FULL = 39,
  ERROR_BAD_NETPATH = 53,
  ERROR_DEV_NOT_EXIST = 55,
  ERROR_NETWORK_ACCESS_DENIED = 65,
  ERROR_BAD_NET_NAME = 67,
  ERROR_FILE_EXISTS = 80,
  ERROR_CANNOT_MAKE = 82,
  ERROR_DRIVE_LOCKED = 108,
  ERROR_DISK_FULL = 112,
  ERROR_INVALID_NAME = 123,
  ERROR_BAD_PATHNAME = 161,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_DIRECTORY = 267,
  ERROR_DISK_QUOTA_EXCEEDED = 1295,
  ERROR_NO_SYSTEM_RESOURCES = 1450,
  ERROR_IO_DEVICE = 1117,
  ERROR_NO_MEDIA_IN_DRIVE = 1112,
  ERROR_UNRECOGNIZED_MEDIA = 1785,
  ERROR_FILE_CORRUPT = 1392,
  ERROR_DISK_CORRUPT = 1393,
  ERROR_CANT_ACCESS_FILE = 1920,
  ERROR_CANT_RESOLVE_FILENAME = 1921,
};

}  // namespace

// Meant for the code of a call that failed: 0 has no case and would come out as OtherRefusal. A
// code can stand in one group only, since a repeated case label does not compile.
FileCondition ConditionOfError(std::uint32_t error, FileStep step) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      // A search whose pattern matches nothing fails with 2 at its start, while one that has run
      // out ends with 18; both become NoMoreFiles, so callers see one end of a search.
      return step == FileStep::Searching ? FileCondition::NoMoreFiles : FileCondition::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    // A server or share that cannot be found counts as a missing path, like a name that is no
    // directory.
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return FileCondition::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FileCondition::NoFreeHandle;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_NETWORK_ACCESS_DENIED:
    // The step applies to all four codes: 5 or 65 while Renaming gives SharingViolation, at any
    // other step AccessDenied.
    case ERROR_CANT_ACCESS_FILE:
      // Renaming comes after every check of access passed: only another holder that
      // opened the file in the last moment is left to refuse it.
      return step == FileStep::Renaming ? FileCondition::SharingViolation
                                        : FileCondition::AccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return FileCondition::NotEnoughMemory;
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST:
      return FileCondition::InvalidDrive;
    case ERROR_NO_MORE_FILES:
      return FileCondition::NoMoreFiles;
    case ERROR_WRITE_PROTECT:
      return FileCondition::WriteProtected;
    case ERROR_BAD_UNIT:
      return FileCondition::UnknownUnit;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return FileCondition::DriveNotReady;
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
      return FileCondition::UnknownMedia;
    // Only the write fault has a condition of its own; the read fault, 30, goes with the device
    // failures below.
    case ERROR_WRITE_FAULT:
      return FileCondition::WriteFault;
    case ERROR_OUT_OF_PAPER:
      return FileCondition::OutOfPaper;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
      return FileCondition::DeviceFailure;
    case ERROR_SHARING_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_DRIVE_LOCKED:
      return FileCondition::SharingViolation;
    // Kept apart from the sharing codes: here a locked part of the file refuses the access, not
    // the way another holder opened it.
    case ERROR_LOCK_VIOLATION:
      return FileCondition::LockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    // A spent quota counts as a full disk, even if the volume itself has room left.
    case ERROR_DISK_QUOTA_EXCEEDED:
      return common::FullDiskAt(step);
    case ERROR_FILE_EXISTS:
    // So 80 or 183 while Creating gives SharingViolation, and at any other step AccessDenied.
    case ERROR_ALREADY_EXISTS:
      // Only provisional files are created exclusively: every name they may take is
      // taken, by live runs or by others.
      return step == FileStep::Creating ? FileCondition::SharingViolation
                                        : FileCondition::AccessDenied;
    case ERROR_CANNOT_MAKE:
      return FileCondition::DirectoryFull;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    // A name that is too long is treated like one with a wrong form.
    case ERROR_FILENAME_EXCED_RANGE:
      return FileCondition::InvalidName;
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of links leads to no file
      return FileCondition::FileNotFound;
    case ERROR_INVALID_FUNCTION:
    // Codes not listed above end here, so every path returns a condition; a code that needs its
    // own answer must get a case before this.
    default:
      return FileCondition::OtherRefusal;
  }
}

}  // namespace platform::win32
