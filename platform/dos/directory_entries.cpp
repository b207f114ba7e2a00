// platform/dos/directory_entries.cpp: a directory searched with find first and find
// next, and the one entry a name names, with DOS's attributes, through the program's
// own disk transfer area.
#include "platform/dos/dos_file_call.h"
#include "platform/dos/dos_host.h"
#include "platform/platform.h"

namespace platform::dos {
namespace {

constexpr std::uint8_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr std::uint8_t ATTRIBUTE_HIDDEN = 0x02;
constexpr std::uint8_t ATTRIBUTE_SYSTEM = 0x04;
constexpr std::uint8_t ATTRIBUTE_VOLUME = 0x08;
constexpr std::uint8_t ATTRIBUTE_DIRECTORY = 0x10;

// The disk transfer area of find first and find next.
struct TransferArea {
  char reserved[21];
  std::uint8_t attributes;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
  char name[13];
  char padding[85];
} __attribute__((packed));
TransferArea transferArea;

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

void FillEntry(DirectoryEntry& entry) {
  entry = DirectoryEntry{};
  CopyText(entry.name, transferArea.name);
  std::uint8_t attributes = transferArea.attributes;
  entry.directory = (attributes & ATTRIBUTE_DIRECTORY) != 0;
  entry.ordinary = (attributes & (ATTRIBUTE_DIRECTORY | ATTRIBUTE_VOLUME)) == 0;
  entry.readOnly = (attributes & ATTRIBUTE_READ_ONLY) != 0;
  entry.hidden = (attributes & ATTRIBUTE_HIDDEN) != 0;
  entry.system = (attributes & ATTRIBUTE_SYSTEM) != 0;
}

// Find first and find next: no match is "no more files" (DOS gives 12h, or 02h).
FileCondition Found(FileCondition condition) {
  return condition == FileCondition::FileNotFound ? FileCondition::NoMoreFiles : condition;
}

}  // namespace

void StartFiles() {
  Registers registers;
  registers.ax = 0x1A00;
  registers.dx = Offset(&transferArea);
  CallInterrupt21(&registers);
}

}  // namespace platform::dos

namespace platform {

using dos::Registers;

FileCondition FindFirstEntry(const char* directoryPath, DirectoryEntry& entry) {
  char pattern[dos::MAX_PATH + 8];
  int length = dos::LengthOf(directoryPath);
  if (length > dos::MAX_PATH) return FileCondition::PathNotFound;
  dos::CopyText(pattern, directoryPath);
  dos::CopyText(pattern + length, "*.*");
  Registers registers;
  FileCondition condition = dos::Found(dos::CallWithPath(
      0x4E00, pattern, dos::ATTRIBUTE_HIDDEN | dos::ATTRIBUTE_SYSTEM | dos::ATTRIBUTE_DIRECTORY,
      registers));
  if (condition != FileCondition::None) return condition;
  if (dos::IsDotEntry(dos::transferArea.name)) return FindNextEntry(entry);
  dos::FillEntry(entry);
  return FileCondition::None;
}

FileCondition FindNextEntry(DirectoryEntry& entry) {
  for (;;) {
    Registers registers;
    registers.ax = 0x4F00;
    FileCondition condition = dos::Found(dos::DosFileCall(registers));
    if (condition != FileCondition::None) return condition;
    if (dos::IsDotEntry(dos::transferArea.name)) continue;
    dos::FillEntry(entry);
    return FileCondition::None;
  }
}

FileCondition LookUpEntry(const char* path, DirectoryEntry& entry) {
  if (dos::LengthOf(path) > dos::MAX_PATH) return FileCondition::PathNotFound;
  // Find first on a name without wildcards finds that one entry.
  Registers registers;
  FileCondition condition = dos::CallWithPath(
      0x4E00, path, dos::ATTRIBUTE_HIDDEN | dos::ATTRIBUTE_SYSTEM | dos::ATTRIBUTE_DIRECTORY,
      registers);
  if (condition == FileCondition::NoMoreFiles) return FileCondition::FileNotFound;
  if (condition != FileCondition::None) return condition;
  dos::FillEntry(entry);
  return FileCondition::None;
}

}  // namespace platform
