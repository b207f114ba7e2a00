// services/text_operations.h: taking texts apart and comparing them.
//
// Every operation gives a new text and leaves its arguments unchanged; since texts
// are immutable, a part of a text shares its bytes.
#pragma once

#include <cstdint>

#include "services/text.h"

namespace services {

// The characters from position `start` (from 1) on, at most `count` of them: the
// empty text when `start` is beyond the end. 5 for a start below 1 or a count below 0.
Text Substring(Text text, std::int16_t start, std::int16_t count);

// Without the blanks (20h only) at the start, or at the end.
Text TrimLeft(Text text);
Text TrimRight(Text text);

// The same length and the same bytes: case counts, blanks count.
bool TextEquals(Text a, Text b);

}  // namespace services
