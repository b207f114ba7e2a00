// services/error_output.h: lines on standard error, for whoever reads what went wrong
// there (a script, a log), besides what the screen shows.
#pragma once

#include "services/error_numbers.h"
#include "services/text.h"

namespace services {

// What begins every line of the program's own on standard error.
inline constexpr Text ERROR_LINE_PREFIX = "riveton: "_t;

// A piece of such a line: a text, or a name spelt as the host spells names, which the
// host shows as it can.
struct LinePiece {
  Text text;
  bool name = false;
};

// Writes the pieces as one line on standard error. Where standard error is the
// terminal the screen is on, the line is printed on the screen at the cursor instead,
// as any line is, unless `alsoOnScreen` is false; on a host without standard error
// (DOS) nothing is written.
void WriteErrorLine(const LinePiece* pieces, int count, bool alsoOnScreen);

// "riveton: PATH: WORDS (error N)" for a failure (without "PATH: " for an empty
// path): always where standard error is not the screen's terminal, and on the screen
// only for a failure whose own line there named it by its number alone.
void ReportFailure(Text path, Text words, ErrorNumber number, bool screenGaveOnlyTheNumber);

}  // namespace services
