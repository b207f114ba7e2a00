// services/file_conditions.h: which ErrorNumber a platform condition gives, for each
// file operation. The numbers are decided here, once, for every platform.
#pragma once

#include "platform/platform.h"
#include "services/error_numbers.h"

namespace services {

enum class FileOperation : unsigned char {
  OpeningForReading,
  OpeningForWriting,  // an existing file
  Creating,           // a new file, or the provisional file of a replacement
  ReopeningCreated,
  Reading,
  Writing,
  Closing,
  Searching,  // for the files a removal names
  Removing,
};

// Device failures by their order: sharing or lock violation and a write-protected
// disk 70, unknown unit 68, out of paper 27, write fault 25, then a disk drive's not
// ready 71, unknown media 72, anything else 57; a character device's not ready 24,
// anything else 57. A name the host cannot take is 64 in every operation.
ErrorNumber ErrorNumberFor(FileOperation operation, platform::FileCondition condition,
                           bool characterDevice);

}  // namespace services
