// platform/dos/files.cpp: the file primitives on INT 21h.
//
// Paths reach DOS as the services make them ("C:\MAIL\REPLY.MSG"); names are DOS's
// own eight-plus-three names. Every call goes through DosFileCall, which turns DOS's
// answer, its extended error and any critical error into a condition.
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
constexpr int MAX_PATH = 130;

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

// A provisional file beside the file it is to replace.
struct Replacement {
  bool inUse = false;
  std::uint16_t handle = 0;
  char provisional[MAX_PATH + 4];
  char target[MAX_PATH + 4];
};
Replacement replacements[2];

int LengthOf(const char* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void CopyText(char* target, const char* source) {
  while ((*target++ = *source++) != 0) {
  }
}

FileCondition CallWithPath(std::uint16_t ax, const char* path, std::uint16_t cx,
                           Registers& registers) {
  registers.ax = ax;
  registers.cx = cx;
  registers.dx = Offset(path);
  return DosFileCall(registers);
}

FileCondition Delete(const char* path) {
  Registers registers;
  return CallWithPath(0x4100, path, 0, registers);
}

FileCondition Close(std::uint16_t handle) {
  Registers registers;
  registers.ax = 0x3E00;
  registers.bx = handle;
  return DosFileCall(registers);
}

// The provisional name: the target's directory and base name, with the extension
// $RV ($RW for a target that has $RV itself), so that a file left by a killed run
// has the name the next run clears.
void ProvisionalPathFor(const char* target, char* provisional) {
  CopyText(provisional, target);
  int length = LengthOf(provisional);
  int nameStart = length;
  while (nameStart > 0 && provisional[nameStart - 1] != '\\') --nameStart;
  int dot = length;
  for (int i = nameStart; i < length; ++i) {
    if (provisional[i] == '.') dot = i;
  }
  bool ownExtension = dot + 4 == length && provisional[dot + 1] == '$' &&
                      provisional[dot + 2] == 'R' && provisional[dot + 3] == 'V';
  provisional[dot] = '.';
  provisional[dot + 1] = '$';
  provisional[dot + 2] = 'R';
  provisional[dot + 3] = ownExtension ? 'W' : 'V';
  provisional[dot + 4] = 0;
}

Replacement* ReplacementFor(std::uint16_t handle) {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse && replacement.handle == handle) return &replacement;
  }
  return nullptr;
}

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

void RemoveProvisionalFiles() {
  for (Replacement& replacement : replacements) {
    if (!replacement.inUse) continue;
    Close(replacement.handle);
    Delete(replacement.provisional);
    replacement.inUse = false;
  }
}

}  // namespace platform::dos

namespace platform {

using dos::Registers;

FileNameRules NameRules() {
  return FileNameRules{false, 129, 12};
}

char CurrentDrive() {
  Registers registers;
  registers.ax = 0x1900;
  CallInterrupt21(&registers);
  return static_cast<char>('A' + registers.al());
}

bool CurrentDirectory(char drive, char* target, int capacity, int& length) {
  char directory[64];
  Registers registers;
  registers.ax = 0x4700;
  registers.dx = static_cast<std::uint16_t>(drive - 'A' + 1);
  registers.si = dos::Offset(directory);
  if (dos::DosFileCall(registers) != FileCondition::None) return false;
  int size = dos::LengthOf(directory);
  if (size > capacity) return false;
  for (int i = 0; i < size; ++i) target[i] = directory[i];
  length = size;
  return true;
}

FileCondition OpenFile(const char* path, OpenMode mode, FileHandle& handle) {
  Registers registers;
  std::uint16_t access = mode == OpenMode::Read ? 0x00 : 0x01;  // DOS's default sharing
  FileCondition condition =
      dos::CallWithPath(static_cast<std::uint16_t>(0x3D00 | access), path, 0, registers);
  if (condition == FileCondition::None) handle = registers.ax;
  return condition;
}

FileCondition CreateFile(const char* path, FileHandle& handle) {
  Registers registers;
  FileCondition condition = dos::CallWithPath(0x3C00, path, 0, registers);
  if (condition == FileCondition::None) handle = registers.ax;
  return condition;
}

FileCondition ReadFile(FileHandle handle, char* target, int count, int& got) {
  Registers registers;
  registers.ax = 0x3F00;
  registers.bx = static_cast<std::uint16_t>(handle);
  registers.cx = static_cast<std::uint16_t>(count);
  registers.dx = dos::Offset(target);
  FileCondition condition = dos::DosFileCall(registers);
  got = condition == FileCondition::None ? registers.ax : 0;
  return condition;
}

FileCondition WriteFile(FileHandle handle, const char* bytes, int count, int& written) {
  Registers registers;
  registers.ax = 0x4000;
  registers.bx = static_cast<std::uint16_t>(handle);
  registers.cx = static_cast<std::uint16_t>(count);
  registers.dx = dos::Offset(bytes);
  FileCondition condition = dos::DosFileCall(registers);
  written = condition == FileCondition::None ? registers.ax : 0;  // fewer: the disk is full
  return condition;
}

FileCondition TruncateFile(FileHandle handle) {
  Registers registers;
  registers.ax = 0x4000;  // a write of no bytes cuts the file at its position
  registers.bx = static_cast<std::uint16_t>(handle);
  registers.cx = 0;
  return dos::DosFileCall(registers);
}

FileCondition SeekToEnd(FileHandle handle) {
  Registers registers;
  registers.ax = 0x4202;
  registers.bx = static_cast<std::uint16_t>(handle);
  return dos::DosFileCall(registers);
}

FileCondition CloseFile(FileHandle handle) {
  return dos::Close(static_cast<std::uint16_t>(handle));
}

bool IsCharacterDevice(FileHandle handle) {
  Registers registers;
  registers.ax = 0x4400;
  registers.bx = static_cast<std::uint16_t>(handle);
  CallInterrupt21(&registers);
  return !registers.Carry() && (registers.dx & 0x0080) != 0;
}

FileCondition CreateReplacement(const char* path, FileHandle& handle) {
  dos::Replacement* replacement = nullptr;
  for (dos::Replacement& free : dos::replacements) {
    if (!free.inUse) replacement = &free;
  }
  if (replacement == nullptr || dos::LengthOf(path) > dos::MAX_PATH)
    return FileCondition::NoFreeHandle;
  dos::CopyText(replacement->target, path);
  dos::ProvisionalPathFor(path, replacement->provisional);
  dos::Delete(replacement->provisional);  // one left by a killed run
  Registers registers;
  std::uint16_t create = dos::DosVersion() >= 0x0300 ? 0x5B00 : 0x3C00;  // create new: DOS 3 on
  FileCondition condition = dos::CallWithPath(create, replacement->provisional, 0, registers);
  if (condition != FileCondition::None) return condition;
  replacement->handle = registers.ax;
  replacement->inUse = true;
  handle = registers.ax;
  return FileCondition::None;
}

FileCondition PutReplacementInPlace(FileHandle handle) {
  dos::Replacement* replacement = dos::ReplacementFor(static_cast<std::uint16_t>(handle));
  if (replacement == nullptr) return CloseFile(handle);
  replacement->inUse = false;
  // Closing writes DOS's buffers of the file to the disk.
  FileCondition condition = dos::Close(replacement->handle);
  if (condition == FileCondition::None) condition = dos::Delete(replacement->target);
  if (condition != FileCondition::None) {
    dos::Delete(replacement->provisional);
    return condition;
  }
  // DOS renames onto no existing name: the reply is deleted first, the smallest window
  // DOS allows. Should the rename fail now, the provisional file, which holds the whole
  // new reply, is kept.
  Registers registers;
  registers.di = dos::Offset(replacement->target);
  return dos::CallWithPath(0x5600, replacement->provisional, 0, registers);
}

void DiscardReplacement(FileHandle handle) {
  dos::Replacement* replacement = dos::ReplacementFor(static_cast<std::uint16_t>(handle));
  dos::Close(static_cast<std::uint16_t>(handle));
  if (replacement == nullptr) return;
  dos::Delete(replacement->provisional);
  replacement->inUse = false;
}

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

FileCondition DeleteFile(const char* path) {
  return dos::Delete(path);
}

FileCondition CheckDeleteAllowed(const char*) {
  // DOS tells a write-protected disk only when it is written; the attributes the
  // search reports are all it can say beforehand, and the services have checked them.
  return FileCondition::None;
}

}  // namespace platform
