// platform/dos/paths.cpp: the drives of DOS, their current directories and the rules
// of DOS's names (eight-plus-three).
#include "platform/dos/dos_file_call.h"
#include "platform/platform.h"

namespace platform {

using dos::Registers;

FileNameRules NameRules() {
  // Twelve is eight characters, the dot and three more.
  return FileNameRules{false, 129, 12};
}

char CurrentDrive() {
  Registers registers;
  registers.ax = 0x1900;
  CallInterrupt21(&registers);
  // DOS counts drives from 0 here, so 2 gives C.
  return static_cast<char>('A' + registers.al());
}

bool CurrentDirectory(char drive, char* target, int capacity, int& length) {
  char directory[64];
  Registers registers;
  registers.ax = 0x4700;
  // This call counts from 1, as 0 means the current drive: C gives 3.
  registers.dx = static_cast<std::uint16_t>(drive - 'A' + 1);
  registers.si = dos::Offset(directory);
  if (dos::DosFileCall(registers) != FileCondition::None) return false;
  int size = dos::LengthOf(directory);
  // The copy leaves out the NUL, so a size equal to capacity still fits.
  if (size > capacity) return false;
  for (int i = 0; i < size; ++i) target[i] = directory[i];
  length = size;
  return true;
}

}  // namespace platform
