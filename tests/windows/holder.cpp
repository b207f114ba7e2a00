// tests/windows/holder.cpp: HOLDER.EXE, a helper of the Windows tests: holds a file as
// another program would, tells "held" on its standard output, and lets go when its
// standard input ends or gives a byte.
//
//   HOLDER.EXE create-alone PATH    creates the file, sharing it with nobody, as a run
//                                   makes its provisional file
//   HOLDER.EXE write PATH           opens the file for writing, sharing it with readers
//                                   and writers
//   HOLDER.EXE lock-shared PATH     opens it for reading and locks its first byte for
//   HOLDER.EXE lock-exclusive PATH  readers, or for itself alone
//   HOLDER.EXE read PATH            opens it for reading, sharing it with readers (a
//                                   viewer), also with its removal (a viewer that lets
//   HOLDER.EXE read-removable PATH  the file go), or with every use (an indexer), or
//   HOLDER.EXE index PATH           only for its attributes, sharing it with every use
//   HOLDER.EXE attributes PATH
#include <windows.h>

namespace {

void Say(const char* text) {
  DWORD written = 0;
  int length = 0;
  while (text[length] != 0) ++length;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

bool Same(const wchar_t* a, const wchar_t* b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

HANDLE Hold(const wchar_t* how, const wchar_t* path) {
  constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (Same(how, L"create-alone"))
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Same(how, L"write")) {
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  struct Reader {
    const wchar_t* how;
    DWORD access;
    DWORD share;
  };
  const Reader readers[] = {
      {L"read", GENERIC_READ, FILE_SHARE_READ},
      {L"read-removable", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE},
      {L"index", GENERIC_READ, SHARE_ALL},
      {L"attributes", FILE_READ_ATTRIBUTES, SHARE_ALL},
  };
  for (const Reader& reader : readers) {
    if (Same(how, reader.how)) {
      return CreateFileW(path, reader.access, reader.share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
  bool shared = Same(how, L"lock-shared");
  if (!shared && !Same(how, L"lock-exclusive")) return INVALID_HANDLE_VALUE;
  HANDLE file = CreateFileW(path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  OVERLAPPED at{};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
  if (LockFileEx(file, flags, 0, 1, 0, &at)) return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    Say("usage: HOLDER.EXE create-alone|write|lock-shared|lock-exclusive|read|read-removable|"
        "index|attributes PATH\r\n");
    return 2;
  }
  HANDLE file = Hold(argv[1], argv[2]);
  if (file == INVALID_HANDLE_VALUE) {
    Say("failed\r\n");
    return 1;
  }
  Say("held\r\n");
  char byte = 0;
  DWORD got = 0;
  ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
  CloseHandle(file);
  return 0;
}
