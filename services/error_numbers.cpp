// services/error_numbers.cpp: the text of each failure's number.
#include "services/error_numbers.h"

namespace services {
namespace {

// Rows are found by comparing numbers, never by position, because the numbers have gaps: 7 is
// followed by 14. Rows may therefore stand in any order, but a number entered twice would give
// only its first text.
struct ErrorTextRow {
  ErrorNumber number;
  Text text;
};

constexpr ErrorTextRow ErrorTextTable[] = {
    {ILLEGAL_FUNCTION_CALL, "Illegal function call"_t},
    {OUT_OF_MEMORY, "Out of memory"_t},
    {OUT_OF_STRING_SPACE, "Out of string space"_t},
    {DEVICE_TIMEOUT, "Device timeout"_t},
    {DEVICE_FAULT, "Device fault"_t},
    {OUT_OF_PAPER, "Out of paper"_t},
    {BAD_FILE_NAME_OR_NUMBER, "Bad file name or number"_t},
    {FILE_NOT_FOUND, "File not found"_t},
    {BAD_FILE_MODE, "Bad file mode"_t},
    {FILE_ALREADY_OPEN, "File already open"_t},
    {DEVICE_IO_ERROR, "Device I/O error"_t},
    {DISK_FULL, "Disk full"_t},
    {INPUT_PAST_END_OF_FILE, "Input past end of file"_t},
    {BAD_RECORD_NUMBER, "Bad record number"_t},
    {BAD_FILE_NAME, "Bad file name"_t},
    {TOO_MANY_FILES, "Too many files"_t},
    {DEVICE_UNAVAILABLE, "Device unavailable"_t},
    {PERMISSION_DENIED, "Permission denied"_t},
    {DISK_NOT_READY, "Disk not ready"_t},
    {DISK_MEDIA_ERROR, "Disk-media error"_t},
    {PATH_FILE_ACCESS_ERROR, "Path/File access error"_t},
    {PATH_NOT_FOUND, "Path not found"_t},
    {UNPRINTABLE_ERROR, "Unprintable error"_t},
};

}  // namespace

Text ErrorText(ErrorNumber number) {
  for (const ErrorTextRow& row : ErrorTextTable) {
    if (row.number == number) return row.text;
  }
  // Reached for a number without a row, such as 0, 26 or 256. The text equals that of row 255, so
  // a caller cannot tell an unknown number from UNPRINTABLE_ERROR by the text.
  return "Unprintable error"_t;
}

}  // namespace services
