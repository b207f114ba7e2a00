// platform/dos/files.cpp: the open files of a run on DOS, and the removal of a file,
// each one INT 21h call. Paths reach DOS as the services make them
// ("C:\\MAIL\\REPLY.MSG"); names are DOS's own eight-plus-three names.
#include "platform/dos/dos_file_call.h"
#include "platform/platform.h"

namespace platform {

using dos::Registers;

// DOS runs one program at a time, and holds nothing: a file read is opened with DOS's
// default sharing, and CloseFile closes it as any other.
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
  Registers registers;
  registers.ax = 0x3E00;
  registers.bx = static_cast<std::uint16_t>(handle);
  return dos::DosFileCall(registers);
}

bool IsCharacterDevice(FileHandle handle) {
  Registers registers;
  registers.ax = 0x4400;
  registers.bx = static_cast<std::uint16_t>(handle);
  CallInterrupt21(&registers);
  return !registers.Carry() && (registers.dx & 0x0080) != 0;
}

FileCondition DeleteFile(const char* path) {
  Registers registers;
  return dos::CallWithPath(0x4100, path, 0, registers);
}

}  // namespace platform
