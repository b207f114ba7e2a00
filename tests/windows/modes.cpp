// tests/windows/modes.cpp: MODES.EXE, a helper of the Windows tests: adds one line to
// the file it is given with what a program finds of its console: the input and output
// modes, the input and output code pages, and the cursor's size and visibility.
#include <windows.h>

namespace {

void AppendNumber(char* line, int& length, unsigned long value, int base) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % static_cast<unsigned long>(base)];
    value /= static_cast<unsigned long>(base);
  } while (value > 0);
  while (count > 0) line[length++] = digits[--count];
}

void AppendText(char* line, int& length, const char* text) {
  while (*text != 0) line[length++] = *text++;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  DWORD input = 0;
  DWORD output = 0;
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &input);
  GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &output);
  GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &cursor);
  char line[128];
  int length = 0;
  AppendText(line, length, "input ");
  AppendNumber(line, length, input, 16);
  AppendText(line, length, " output ");
  AppendNumber(line, length, output, 16);
  AppendText(line, length, " code pages ");
  AppendNumber(line, length, GetConsoleCP(), 10);
  AppendText(line, length, " ");
  AppendNumber(line, length, GetConsoleOutputCP(), 10);
  AppendText(line, length, " cursor ");
  AppendNumber(line, length, cursor.dwSize, 10);
  AppendText(line, length, cursor.bVisible ? " shown\n" : " hidden\n");
  HANDLE file = CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
  return 0;
}
