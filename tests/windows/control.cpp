// tests/windows/control.cpp: CONTROL.EXE, a helper of the Windows tests: starts a
// program in its console, waits until a file is there, then sends the program a
// console control event the way the console does (a thread of the program's own, at
// the routine of its kernel32 that calls its handlers), and ends with the program's
// exit code.
//
//   CONTROL.EXE EVENT PATH PROGRAM [ARGUMENTS]   EVENT: c, break, close, logoff or
//                                                shutdown
//
// The program's standard handles are the helper's.
#include <windows.h>

namespace {

void Say(const char* text) {
  DWORD written = 0;
  int length = 0;
  while (text[length] != 0) ++length;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

bool Same(const wchar_t* a, const wchar_t* b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

bool EventNamed(const wchar_t* name, DWORD& event) {
  struct Named {
    const wchar_t* name;
    DWORD event;
  };
  const Named events[] = {{L"c", CTRL_C_EVENT},
                          {L"break", CTRL_BREAK_EVENT},
                          {L"close", CTRL_CLOSE_EVENT},
                          {L"logoff", CTRL_LOGOFF_EVENT},
                          {L"shutdown", CTRL_SHUTDOWN_EVENT}};
  for (const Named& named : events) {
    if (Same(name, named.name)) {
      event = named.event;
      return true;
    }
  }
  return false;
}

// The command line from the program's name on, as it was given.
wchar_t* FromArgument(int index) {
  wchar_t* at = GetCommandLineW();
  for (int argument = 0; argument < index; ++argument) {
    bool quoted = false;
    while (*at != 0 && (quoted || (*at != L' ' && *at != L'\t'))) {
      if (*at == L'"') quoted = !quoted;
      ++at;
    }
    while (*at == L' ' || *at == L'\t') ++at;
  }
  return at;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  DWORD event = 0;
  if (argc < 4 || !EventNamed(argv[1], event)) {
    Say("usage: CONTROL.EXE c|break|close|logoff|shutdown PATH PROGRAM [ARGUMENTS]\r\n");
    return 2;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, FromArgument(3), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    Say("the program did not start\r\n");
    return 1;
  }
  while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
    if (WaitForSingleObject(started.hProcess, 1) == WAIT_OBJECT_0) {
      Say("the program ended before the file was there\r\n");
      return 1;
    }
  }
  // The console's own way: every process of the console gets a thread at this routine.
  FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
  LPTHREAD_START_ROUTINE routine = nullptr;
  static_assert(sizeof routine == sizeof found, "both are addresses of code");
  __builtin_memcpy(&routine, &found, sizeof routine);
  HANDLE thread =
      routine == nullptr
          ? nullptr
          : CreateRemoteThread(started.hProcess, nullptr, 0, routine,
                               reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread == nullptr) {
    Say("the event could not be sent\r\n");
    TerminateProcess(started.hProcess, 1);
    return 1;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(started.hProcess, &code);
  return static_cast<int>(code);
}
