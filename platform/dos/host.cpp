// platform/dos/host.cpp: the process on DOS: the start after the start-up code, the
// command tail, the text store's memory, the top-level jump and the end.
#include "platform/dos/dos_file_call.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_machine.h"
#include "platform/platform.h"

extern "C" {
// In the data image, not the bss: the start-up fills it before it zeroes the bss.
__attribute__((section(".data.command_tail"))) char dos_command_tail[128] = {0};
volatile std::uint8_t dos_critical_error[3];
std::uint8_t dos_critical_answer;
extern char _store_end[];
}

namespace platform::dos {
namespace {

struct Vector {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

struct Host {
  std::uint16_t version = 0;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  std::uint8_t breakChecking = 0;
  Vector criticalError;
  Vector controlC;
};
Host host;

TopLevelJump topLevel;
TopLevelStep volatile nextTopLevelStep = nullptr;

Vector ReadVector(std::uint8_t number) {
  Registers registers;
  registers.ax = Word(0x35, number);
  CallInterrupt21(&registers);
  return Vector{registers.es, registers.bx};
}

void PrintDollarText(const char* text) {
  Registers registers;
  registers.ax = 0x0900;
  registers.dx = Offset(text);
  CallInterrupt21(&registers);
}

// Standard input or output is the console: a device with the console bit of its kind.
bool IsConsole(std::uint16_t handle, std::uint16_t consoleBit) {
  Registers registers;
  registers.ax = 0x4400;
  registers.bx = handle;
  CallInterrupt21(&registers);
  if (registers.Carry()) return false;
  return (registers.dx & 0x0080) != 0 && (registers.dx & consoleBit) != 0;
}

std::uintptr_t CodeOffset(void (*handler)()) {
  return reinterpret_cast<std::uintptr_t>(handler);
}

}  // namespace

std::uint16_t DosVersion() {
  return host.version;
}

}  // namespace platform::dos

using platform::dos::host;
using platform::dos::Registers;

extern "C" [[noreturn]] void DosStart() {
  Registers version;
  version.ax = 0x3000;
  CallInterrupt21(&version);
  host.version = platform::dos::Word(version.al(), version.ah());
  // DOS 1 answers 30h with 0 and has no 4Ch: only its own calls until the end.
  if (host.version < 0x020A) {
    platform::dos::PrintDollarText("Requires DOS 2.10 or later\r\n$");
    EndWithoutStatus();
  }

  host.inputIsConsole = platform::dos::IsConsole(0, 0x0001);
  host.outputIsConsole = platform::dos::IsConsole(1, 0x0002);

  // Ctrl-Break checking off until the end; Ctrl-C reaches no handler of DOS's.
  Registers breakFlag;
  breakFlag.ax = 0x3300;
  CallInterrupt21(&breakFlag);
  host.breakChecking = static_cast<std::uint8_t>(breakFlag.dx);
  breakFlag.ax = 0x3301;
  breakFlag.dx = 0;
  CallInterrupt21(&breakFlag);

  // Critical errors are answered by the program itself: "fail" where DOS has it (3.0
  // and later; "ignore" where DOS does not allow fail); on DOS 2 "ignore". After
  // "ignore" the call that met the error counts as failed all the same.
  dos_critical_answer = host.version >= 0x0300 ? 3 : 0;
  host.criticalError = platform::dos::ReadVector(0x24);
  host.controlC = platform::dos::ReadVector(0x23);
  SetInterruptVector(0x24, CodeSegment(), platform::dos::CodeOffset(CriticalErrorHandler));
  SetInterruptVector(0x23, CodeSegment(), platform::dos::CodeOffset(ControlCHandler));

  platform::dos::StartFiles();
  platform::dos::StartConsole();
  RivetonMain();
  platform::EndProcess(0);
}

namespace platform {

RawBytes CommandTailBytes() {
  int length = static_cast<unsigned char>(dos_command_tail[0]);
  if (length > 126) length = 126;
  return RawBytes{dos_command_tail + 1, length};
}

RawBytes CommandTailNameBytes() {
  return CommandTailBytes();
}

// The tail is the path as typed: DOS's users type one with blanks unquoted.
CommandLineAsks ReadCommandLine() {
  return CommandLineAsks::ByTail;
}

HostHelp HostHelpTexts() {
  return HostHelp{
      LiteralBytes("RIVETON"), LiteralBytes("C:\\QWK\\WORK\\REPLY.MSG"),
      LiteralBytes("Errorlevel\n"
                   "\n"
                   "\n"
                   "RIVETON.DOC, beside RIVETON.COM (FreeDOS: %DOSDIR%\\DOC\\RIVETON)\n")};
}

// DOS has no standard error: no words for it take room in the data segment.
RawBytes HostWordsFor(HostWords) {
  return LiteralBytes("");
}

// The errorlevel is the run's outcome, so that a batch file can tell a failure.
void EndProcess(int status) {
  dos::FinishConsole();
  dos::RemoveProvisionalFiles();
  Registers breakFlag;
  breakFlag.ax = 0x3301;
  breakFlag.dx = dos::host.breakChecking;
  CallInterrupt21(&breakFlag);
  SetInterruptVector(0x24, dos::host.criticalError.segment, dos::host.criticalError.offset);
  SetInterruptVector(0x23, dos::host.controlC.segment, dos::host.controlC.offset);
  ExitToDos(static_cast<unsigned>(status) & 0xFF);
}

MemoryBlock ReserveTextStoreMemory() {
  std::size_t start = reinterpret_cast<std::uintptr_t>(_heap_start);
  std::size_t end = reinterpret_cast<std::uintptr_t>(_store_end);
  return MemoryBlock{_heap_start, end > start ? end - start : 0};
}

void RunAtTopLevel(TopLevelStep first) {
  dos::nextTopLevelStep = first;
  SaveTopLevel(&dos::topLevel);
  dos::nextTopLevelStep();
}

void RestartAtTopLevel(TopLevelStep next) {
  dos::nextTopLevelStep = next;
  JumpToTopLevel(&dos::topLevel);
}

bool StandardInputIsConsole() {
  return dos::host.inputIsConsole;
}
bool StandardOutputIsConsole() {
  return dos::host.outputIsConsole;
}

}  // namespace platform
