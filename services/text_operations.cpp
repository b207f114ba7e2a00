// services/text_operations.cpp: texts taken apart, trimmed and compared.
#include "services/text_operations.h"

#include "services/error_numbers.h"
#include "services/failure.h"

namespace services {

Text Substring(Text text, std::int16_t start, std::int16_t count) {
  if (start < 1 || count < 0) RaiseFailure(ILLEGAL_FUNCTION_CALL, "Substring");
  if (start > text.length) return Text{};
  // At least 1 here, since the start is within the text: "0123456789" from 7 leaves 10 - 6 = 4
  // bytes, so a count of 16 is cut to 4 and the part stays inside the text.
  int available = text.length - (start - 1);
  int taken = count < available ? count : available;
  return Text{text.data + (start - 1), taken};
}

Text TrimLeft(Text text) {
  // In a text of blanks alone the skip stops at the length, which leaves length 0.
  int skip = 0;
  while (skip < text.length && text.data[skip] == ' ') ++skip;
  return Text{text.data + skip, text.length - skip};
}

Text TrimRight(Text text) {
  int length = text.length;
  while (length > 0 && text.data[length - 1] == ' ') --length;
  return Text{text.data, length};
}

bool TextEquals(Text a, Text b) {
  if (a.length != b.length) return false;
  for (int i = 0; i < a.length; ++i) {
    if (a.data[i] != b.data[i]) return false;
  }
  return true;
}

}  // namespace services
