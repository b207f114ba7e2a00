// tests/windows/versinfo.cpp: VERSINFO.EXE, a helper of the Windows tests: writes
// what Windows reads of a program's version resource, as its properties show it: the
// file and product versions of the fixed part, then each text as NAME=VALUE, a line
// each (UTF-8).
#include <windows.h>

#include <stdio.h>

namespace {

void PrintText(const void* data, const wchar_t* name) {
  wchar_t query[96];
  swprintf(query, 96, L"\\StringFileInfo\\040904B0\\%ls", name);
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data, query, reinterpret_cast<void**>(&value), &length)) return;
  char utf8[512];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, nullptr, nullptr);
  if (bytes <= 0) return;
  printf("%ls=%s\n", name, utf8);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) return 1;
  void* data = HeapAlloc(GetProcessHeap(), 0, size);
  if (data == nullptr || !GetFileVersionInfoW(argv[1], 0, size, data)) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data, L"\\", reinterpret_cast<void**>(&fixed), &length)) return 1;
  printf("FILEVERSION=%lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
         fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
         fixed->dwFileVersionLS & 0xFFFF);
  printf("PRODUCTVERSION=%lu.%lu.%lu.%lu\n", fixed->dwProductVersionMS >> 16,
         fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16,
         fixed->dwProductVersionLS & 0xFFFF);
  const wchar_t* const names[] = {L"CompanyName",  L"FileDescription", L"FileVersion",
                                  L"InternalName", L"LegalCopyright",  L"OriginalFilename",
                                  L"ProductName",  L"ProductVersion"};
  for (const wchar_t* name : names) PrintText(data, name);
  return 0;
}
