// platform/common/file_steps.h: the steps of a file call, by which the Linux and the
// Windows back ends read the host's error codes, and what a full disk is at each. Pure.
#pragma once

#include "platform/platform.h"

namespace platform::common {

// The step a failed call belongs to; a few codes mean different things by step.
enum class FileStep : unsigned char {
  Opening,
  Creating,      // a new file: a provisional file, or a file CreateFile makes
  Transferring,  // reading, writing, cutting
  Closing,       // flushing, naming and closing
  Removing,
  Searching,
  Renaming,  // the new file taking the replaced file's name
};

// A full disk or quota is found only where bytes or a name are taken: a creation
// finds a full directory, a transfer, a flush or a rename a full disk, and any other
// step meets a refusal of its own.
constexpr FileCondition FullDiskAt(FileStep step) {
  switch (step) {
    case FileStep::Creating:
      return FileCondition::DirectoryFull;
    case FileStep::Transferring:
    case FileStep::Closing:
    case FileStep::Renaming:
      return FileCondition::DiskFull;
    default:
      return FileCondition::OtherRefusal;
  }
}

}  // namespace platform::common
