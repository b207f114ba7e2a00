// platform/win32/host_paths.cpp: a full path put in the host's long form.
#include "platform/win32/host_paths.h"

namespace platform::win32 {
namespace {

bool StartsWith(const char16_t* text, const char16_t* start) {
  for (; *start != 0; ++text, ++start) {
    if (*text != *start) return false;
  }
  return true;
}

bool IsDriveLetter(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

}  // namespace

bool LongFormOf(const char16_t* full, char16_t* target, int capacity) {
  const char16_t* prefix = u"";
  const char16_t* rest = full;
  // These two forms start with two backslashes as well, so they are tested before the server form,
  // which would otherwise put a second prefix on them.
  if (StartsWith(full, u"\\\\?\\") || StartsWith(full, u"\\\\.\\")) {
    // as it is
  } else if (StartsWith(full, u"\\\\")) {
    prefix = u"\\\\?\\UNC\\";
    // The prefix ends in its own backslash, so the path's two leading ones are skipped.
    rest = full + 2;
  } else if (IsDriveLetter(full[0]) && full[1] == u':' && full[2] == u'\\') {
    prefix = u"\\\\?\\";
  } else {
    return false;
  }
  int length = 0;
  auto append = [&](const char16_t* part) {
    for (; *part != 0; ++part) {
      // One unit stays free for the NUL: \\?\C:\X has 8 units and needs a capacity of 9. A refusal
      // can leave `target` partly filled and unterminated.
      if (length + 1 >= capacity) return false;
      target[length++] = *part;
    }
    return true;
  };
  if (capacity < 1 || !append(prefix) || !append(rest)) return false;
  target[length] = 0;
  return true;
}

}  // namespace platform::win32
