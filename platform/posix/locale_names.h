// platform/posix/locale_names.h: whether the locale's variables name UTF-8, for showing
// code page 437 as its glyphs on the terminal.
#pragma once

namespace platform::posix {

// Whether the terminal shows UTF-8, as the locale's variables tell it: the first set
// of LC_ALL, LC_CTYPE and LANG, as the C library chooses, names that code set. Told
// without loading the locale.
bool LocaleNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace platform::posix
