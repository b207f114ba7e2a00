// tests/support/path_contexts.h: the two name forms as the path tests and the path
// fuzzer expand in: DOS (drive C: in \SLMR\MR$WORK, drive D: at its root, no other drive
// with a current directory) and a POSIX host's long names (C: in /home/ann/Mail).
#pragma once

#include <cstring>

#include "services/path_expansion.h"

namespace support {

inline bool GiveDirectory(const char* directory, char* target, int capacity, int& length) {
  if (directory == nullptr) return false;
  length = static_cast<int>(std::strlen(directory));
  if (length > capacity) return false;
  std::memcpy(target, directory, static_cast<std::size_t>(length));
  return true;
}

inline bool DosDirectories(char drive, char* target, int capacity, int& length) {
  return GiveDirectory(drive == 'C'   ? "SLMR\\MR$WORK"
                       : drive == 'D' ? ""
                                      : nullptr,
                       target, capacity, length);
}

inline bool LongDirectories(char drive, char* target, int capacity, int& length) {
  return GiveDirectory(drive == 'C' ? "home\\ann\\Mail" : nullptr, target, capacity, length);
}

inline const services::PathContext DOS_PATHS{{false, 129, 12}, 'C', DosDirectories};
inline const services::PathContext LONG_PATHS{{true, 4097, 255}, 'C', LongDirectories};

}  // namespace support
