// tests/support/error_texts.h: the services' text of every failure's number, as the
// untrapped report and standard error's line give them.
#pragma once

#include <string>
#include <utility>

namespace support {

inline constexpr std::pair<int, const char*> ERROR_TEXTS[] = {
    {5, "Illegal function call"},    {7, "Out of memory"},       {14, "Out of string space"},
    {24, "Device timeout"},          {25, "Device fault"},       {27, "Out of paper"},
    {52, "Bad file name or number"}, {53, "File not found"},     {54, "Bad file mode"},
    {55, "File already open"},       {57, "Device I/O error"},   {61, "Disk full"},
    {62, "Input past end of file"},  {63, "Bad record number"},  {64, "Bad file name"},
    {67, "Too many files"},          {68, "Device unavailable"}, {70, "Permission denied"},
    {71, "Disk not ready"},          {72, "Disk-media error"},   {75, "Path/File access error"},
    {76, "Path not found"},          {255, "Unprintable error"},
};

// The text of the number; "Unprintable error" for one without a text of its own.
inline std::string ErrorTextOf(int number) {
  for (const auto& [known, text] : ERROR_TEXTS) {
    if (known == number) return text;
  }
  return "Unprintable error";
}

}  // namespace support
