// platform/dos/dos_machine.h: the machine as the DOS back end reaches it: interrupt
// calls through one register record, memory outside the data segment, and the
// state the start-up and the interrupt handlers share with C++.
#pragma once

#include <cstdint>

namespace platform::dos {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t es = 0;     // out only
  std::uint16_t flags = 0;  // out only

  bool Carry() const { return (flags & 0x0001) != 0; }
  bool Zero() const { return (flags & 0x0040) != 0; }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
};

inline std::uint16_t Word(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>((high << 8) | low);
}

// A data address as a 16-bit offset in the data segment.
inline std::uint16_t Offset(const void* address) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace platform::dos

extern "C" {

void CallInterrupt21(platform::dos::Registers* registers);
void CallInterrupt10(platform::dos::Registers* registers);
void CallInterrupt16(platform::dos::Registers* registers);
void SetInterruptVector(unsigned number, unsigned segment, unsigned offset);
unsigned CodeSegment();
[[noreturn]] void ExitToDos(unsigned status);
[[noreturn]] void EndWithoutStatus();

unsigned ReadFarByte(unsigned segment, unsigned offset);
unsigned ReadFarWord(unsigned segment, unsigned offset);
void WriteFarWord(unsigned segment, unsigned offset, unsigned value);
void FillFarWords(unsigned segment, unsigned offset, unsigned value, unsigned count);

struct TopLevelJump {
  std::uint32_t ebx, esi, edi, ebp, esp, eip;
};
int SaveTopLevel(TopLevelJump* jump) __attribute__((returns_twice));
[[noreturn]] void JumpToTopLevel(TopLevelJump* jump);

void CriticalErrorHandler();
unsigned RaiseCriticalError(unsigned flags, unsigned code);
void ControlCHandler();

// Filled by the start-up: the PSP's command tail (length byte, bytes, CR).
extern char dos_command_tail[128];
// Filled by CriticalErrorHandler: [0] a critical error happened, [1] AH as DOS gave
// it, [2] the error code.
extern volatile std::uint8_t dos_critical_error[3];
// What CriticalErrorHandler answers DOS: 3, fail, on DOS 3 and later (ignore where DOS
// does not allow fail and allows ignore); 0, ignore, on DOS 2.
extern std::uint8_t dos_critical_answer;

// Linker symbols.
extern char _heap_start[];
}
