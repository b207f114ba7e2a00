// services/error_numbers.h: the numbers by which the run-time services name a
// failure, and their texts.
#pragma once

#include <cstdint>

#include "services/text.h"

namespace services {

// 0 is no failure; 1 to 255 are the services' failures and the only ones a trap can
// receive; 256 and above are reserved for the services' own fatal conditions.
using ErrorNumber = std::int16_t;

inline constexpr ErrorNumber NO_FAILURE = 0;
inline constexpr ErrorNumber ILLEGAL_FUNCTION_CALL = 5;
inline constexpr ErrorNumber OUT_OF_MEMORY = 7;
inline constexpr ErrorNumber OUT_OF_STRING_SPACE = 14;
inline constexpr ErrorNumber DEVICE_TIMEOUT = 24;
inline constexpr ErrorNumber DEVICE_FAULT = 25;
inline constexpr ErrorNumber OUT_OF_PAPER = 27;
inline constexpr ErrorNumber BAD_FILE_NAME_OR_NUMBER = 52;
inline constexpr ErrorNumber FILE_NOT_FOUND = 53;
inline constexpr ErrorNumber BAD_FILE_MODE = 54;
inline constexpr ErrorNumber FILE_ALREADY_OPEN = 55;
inline constexpr ErrorNumber DEVICE_IO_ERROR = 57;
inline constexpr ErrorNumber DISK_FULL = 61;
inline constexpr ErrorNumber INPUT_PAST_END_OF_FILE = 62;
inline constexpr ErrorNumber BAD_RECORD_NUMBER = 63;
inline constexpr ErrorNumber BAD_FILE_NAME = 64;
inline constexpr ErrorNumber TOO_MANY_FILES = 67;
inline constexpr ErrorNumber DEVICE_UNAVAILABLE = 68;
inline constexpr ErrorNumber PERMISSION_DENIED = 70;
inline constexpr ErrorNumber DISK_NOT_READY = 71;
inline constexpr ErrorNumber DISK_MEDIA_ERROR = 72;
inline constexpr ErrorNumber PATH_FILE_ACCESS_ERROR = 75;
inline constexpr ErrorNumber PATH_NOT_FOUND = 76;
inline constexpr ErrorNumber UNPRINTABLE_ERROR = 255;

inline constexpr ErrorNumber LAST_TRAPPABLE_ERROR = 255;

// The text of ErrorTextTable, or "Unprintable error" for a number without one.
Text ErrorText(ErrorNumber number);

}  // namespace services
