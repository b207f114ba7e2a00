// platform/posix/locale_names.cpp: whether the locale's variables name UTF-8, as the C
// library reads them.
#include "platform/posix/locale_names.h"

namespace platform::posix {

// Takes the first non-empty of its three arguments, then compares what follows its last dot, up to
// any '@', with "utf8", ignoring ASCII case, hyphens and underscores.
bool LocaleNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* chosen = lcAll;
  if (chosen == nullptr || chosen[0] == 0) chosen = lcCtype;
  if (chosen == nullptr || chosen[0] == 0) chosen = lang;
  if (chosen == nullptr) return false;
  const char* codeset = nullptr;
  for (const char* at = chosen; *at != 0; ++at) {
    if (*at == '.') codeset = at + 1;
  }
  if (codeset == nullptr) return false;
  // "UTF-8", "utf8", "UTF8" alike; a modifier ("@euro") follows the code set.
  const char wanted[] = "utf8";
  int matched = 0;
  for (const char* at = codeset; *at != 0 && *at != '@'; ++at) {
    if (*at == '-' || *at == '_') continue;
    char folded = *at >= 'A' && *at <= 'Z' ? static_cast<char>(*at + 32) : *at;
    // A fifth kept character, as in "utf-81", is refused before it could match the closing NUL.
    if (matched == 4 || folded != wanted[matched]) return false;
    ++matched;
  }
  // A code set cut short, such as "UTF", stops at 3 and fails.
  return matched == 4;
}

}  // namespace platform::posix
