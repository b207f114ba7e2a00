// tests/windows/protection.cpp: PROTECTION.EXE, a helper of the Windows tests: writes on
// its standard output what a program reads of the file's protection: its security
// descriptor (owner, group, DACL and, where the helper may read one, SACL, with their
// protected and inherited states) in the host's text form, and its attributes.
//
//   PROTECTION.EXE PATH
#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>

namespace {

void Say(const char* text, DWORD length) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

void SayWide(const wchar_t* text) {
  char bytes[8192];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
  if (length > 0) Say(bytes, static_cast<DWORD>(length - 1));
}

void SayHex(DWORD value) {
  char digits[9];
  for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = "0123456789abcdef"[value & 0xF];
  Say(digits, 8);
}

// The SACL is read where the helper may enable the privilege for it.
SECURITY_INFORMATION Parts() {
  SECURITY_INFORMATION parts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return parts;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, SE_SECURITY_NAME, &privileges.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
      GetLastError() == ERROR_SUCCESS) {
    parts |= SACL_SECURITY_INFORMATION;
  }
  CloseHandle(token);
  return parts;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    Say("usage: PROTECTION.EXE PATH\r\n", 28);
    return 2;
  }
  SECURITY_INFORMATION parts = Parts();
  static char descriptor[1 << 18];
  DWORD needed = 0;
  wchar_t* text = nullptr;
  if (!GetFileSecurityW(argv[1], parts, descriptor, sizeof descriptor, &needed) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                            &text, nullptr)) {
    Say("failed\r\n", 8);
    return 1;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  SayWide(text);
  Say(" control ", 9);
  SayHex(control);
  Say(" attributes ", 12);
  SayHex(GetFileAttributesW(argv[1]));
  Say("\r\n", 2);
  return 0;
}
