// platform/common/letters.h: letters spelt in UTF-8, for the back ends whose host
// spells names so (a UTF-8 locale, Windows' names as the services keep them): where a
// letter ends, and how many cells a terminal gives it. Pure.
#pragma once

#include <cstdint>

namespace platform::common {

// The letter whose UTF-8 begins `bytes` (`length` of them, at least 1): the bytes it
// takes, or 0 where no letter begins (a stray continuation byte, a sequence cut short
// or longer than needed, a surrogate's or too large a value).
int DecodeUtf8(const char* bytes, int length, std::uint32_t& letter);

// Writes the letter's UTF-8 (1 to 4 bytes); gives their number.
int EncodeUtf8(std::uint32_t letter, char* target);

// The cells a terminal gives the letter: 2 for the wide letters of East Asian scripts
// and for emoji, 1 for the others, 0 for one that is no text of its own (a control, a
// mark that combines with the letter before it, a format character).
int LetterColumns(std::uint32_t letter);

}  // namespace platform::common
