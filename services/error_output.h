// services/error_output.h: lines on standard error, for whoever reads what went wrong
// there (a script, a log), besides what the screen shows.
#pragma once

#include "platform/platform.h"
#include "services/error_numbers.h"
#include "services/failure.h"
#include "services/text.h"

namespace services {

// What begins every line of the program's own on standard error.
inline constexpr Text ERROR_LINE_PREFIX = "riveton: "_t;

// A piece of such a line: a text, or a name spelt as the host spells names, which the
// host shows as it can. A name, and a text marked `whole`, stay on one row where they
// fit one, their blanks and all.
struct LinePiece {
  Text text;
  bool name = false;
  bool whole = false;
};

// Whether a line for standard error is also printed where standard error is the
// terminal the screen is on: not where the screen says the same already.
enum class ScreenCopy : unsigned char { Printed, Omitted };

// Writes the pieces as one line on standard error. Where standard error is the
// terminal the screen is on, the line is printed on the screen instead, from the start
// of a row, word by word so that no word is broken across rows (`Printed`), or not at
// all (`Omitted`); on a host without standard error (DOS) nothing is written.
void WriteErrorLine(const LinePiece* pieces, int count, ScreenCopy copy);

// The host's words for standard error (platform::HostWordsFor); empty on DOS.
Text HostWordsText(platform::HostWords which);

// The failure in words for standard error: true to its cause where the host told it
// (70 for a file another program holds, 53 for a hidden one), else the text of its
// number.
Text FailureWords(const RunFailure& failure);

// "riveton: PATH: WORDS MORE (error N)": without "PATH: " for an empty path, without
// " (error N)" for the number 0 (an end that is no failure).
void ReportOnStandardError(Text path, Text words, Text more, ErrorNumber number, ScreenCopy copy);

// "riveton: PATH: WORDS" printed on the screen, from the start of a row and word by
// word, whatever standard error is: what became of the reply, where the console's
// window closes with the run.
void PrintOutcomeLine(Text path, Text words);

}  // namespace services
