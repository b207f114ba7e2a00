// platform/win32/host.cpp: the process on Windows: start-up, the command tail, memory
// for the text store, the top-level jump, the console's control events, the clock and
// the end.
#include "platform/win32/windows_api.h"

#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_host.h"

namespace platform::win32 {
namespace {

// Large enough for any reply a person writes; the pages cost memory only when used.
constexpr SIZE_T TEXT_STORE_BYTES = SIZE_T{256} << 20;
constexpr SIZE_T SMALLEST_TEXT_STORE_BYTES = SIZE_T{1} << 20;

// How a console program ends when Ctrl-C or Ctrl-Break ends it.
constexpr UINT STATUS_CONTROL_C_EXIT_CODE = 0xC000013A;

RawBytes commandTail{"", 0};       // as the screen shows it
RawBytes commandTailNames{"", 0};  // as the host spells names
CRITICAL_SECTION guard;

void* topLevel[5];
TopLevelStep volatile nextTopLevelStep = nullptr;

// Ctrl-C typed in a key wait is the key 3; Ctrl-Break there is dropped, as the BIOS
// drops it. Anywhere else they, the console's closing and the system's shutdown end
// the run: the reply as it was, the console put back, and the end a console program
// has for them. A logoff's event does not say whose logoff it is (a service's console
// programs get everyone's; Windows ends the programs of the session that logs off
// itself): the run goes on.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_LOGOFF_EVENT) return TRUE;
  bool breakKey = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (breakKey && InKeyWait()) {
    if (event == CTRL_C_EVENT) TypeControlC();
    return TRUE;
  }
  EndByBreak();
}

// A fault still ends as a fault, after the provisional files and the console.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS*) {
  MarkProvisionalFilesForRemoval();
  RestoreConsoleFromHandler();
  return EXCEPTION_CONTINUE_SEARCH;
}

using JoinArguments = int (*)(int argc, const char16_t* const* argv, char* target);

RawBytes JoinCommandLine(int argc, wchar_t** argv, JoinArguments join) {
  // wchar_t is UTF-16 here.
  const char16_t* const* arguments = reinterpret_cast<const char16_t* const*>(argv);
  int length = join(argc, arguments, nullptr);
  char* joined =
      static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(length) + 1));
  if (joined == nullptr) return RawBytes{"", 0};
  join(argc, arguments, joined);
  joined[length] = 0;
  return RawBytes{joined, length};
}

}  // namespace

void StartHost(int argc, wchar_t** argv) {
  InitializeCriticalSection(&guard);
  // Device failures are the program's to report: no dialog asks for a disk.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  commandTail = JoinCommandLine(argc, argv, JoinArgumentsAsCp437);
  commandTailNames = JoinCommandLine(argc, argv, JoinArgumentsAsUtf8);
  SetUnhandledExceptionFilter(OnUnhandledException);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  StartConsole();
}

void EndByBreak() {
  EnterGuard();  // a replacement under way is finished first, or not begun
  MarkProvisionalFilesForRemoval();
  RestoreConsoleFromHandler();
  ExitProcess(STATUS_CONTROL_C_EXIT_CODE);
}

void EnterGuard() {
  EnterCriticalSection(&guard);
}
void LeaveGuard() {
  LeaveCriticalSection(&guard);
}

}  // namespace platform::win32

namespace platform {

RawBytes CommandTailBytes() {
  return win32::commandTail;
}

// The wide command line in UTF-8, a lone surrogate as its own three bytes.
RawBytes CommandTailNameBytes() {
  return win32::commandTailNames;
}

// The tail is the path as typed, quotes aside: Windows' users type one with blanks
// unquoted.
CommandLineAsks ReadCommandLine() {
  return CommandLineAsks::ByTail;
}

HostHelp HostHelpTexts() {
  return HostHelp{
      LiteralBytes("RIVETON"), LiteralBytes("C:\\QWK\\WORK\\REPLY.MSG"),
      LiteralBytes("Exit status\n"
                   "\n"
                   "as ERRORLEVEL\n"
                   "README.TXT, beside RIVETON.EXE in the Windows zip\n"),
      LiteralBytes("convert it with unix2dos, or save it with Windows (CR LF) line ends"),
      LiteralBytes("Press any key to close this window.")};
}

// The guard is kept to the end: an interrupt from now on waits for the exit.
void EndProcess(int status) {
  win32::EnterGuard();
  win32::RestoreConsole();
  win32::FlushStandardOutput();
  win32::RemoveProvisionalFiles();
  win32::ReleaseEveryHold();
  ExitProcess(static_cast<UINT>(status));
}

MemoryBlock ReserveTextStoreMemory() {
  for (SIZE_T size = win32::TEXT_STORE_BYTES; size >= win32::SMALLEST_TEXT_STORE_BYTES; size /= 2) {
    void* block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block != nullptr) return MemoryBlock{static_cast<char*>(block), size};
  }
  return MemoryBlock{nullptr, 0};
}

// The frames abandoned hold nothing that needs unwinding: the jump only restores the
// registers of the top level.
void RunAtTopLevel(TopLevelStep first) {
  win32::nextTopLevelStep = first;
  __builtin_setjmp(win32::topLevel);
  win32::nextTopLevelStep();
}

void RestartAtTopLevel(TopLevelStep next) {
  win32::nextTopLevelStep = next;
  __builtin_longjmp(win32::topLevel, 1);
}

}  // namespace platform
