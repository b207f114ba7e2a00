// services/console.h: the text screen, the keyboard and redirected standard input
// and output, as the program prints and waits for keys.
//
// Printing is made of items. An item that does not fit in the rest of the row starts
// on the next row, unless the cursor is in column 1; PrintLine ends the row after its
// item. The screen model (cursor, pending wrap, the text area of rows 1 to R-1) is
// kept here; the platform only shows cells and the cursor.
#pragma once

#include <cstdint>

#include "services/text.h"

namespace services {

// Fixes the output and input channels for the whole run.
void StartConsole();

void ClearScreen();
void PrintText(Text text);
void PrintLine(Text text);
void PrintNumber(std::int16_t number);

// Prints a name spelt as the host spells names (a typed path's bytes) as one item, each
// letter as the host shows it: on the screen a letter takes one cell (two when wide),
// in redirected output its own bytes or the character that stands for it. `Raised`:
// a to z as A to Z, as the screen shows the reply's path.
enum class LetterCase : unsigned char { AsGiven, Raised };
void PrintName(Text name, LetterCase letterCase);

// The personaliser does not use it: its screens wait for a key (WaitForKey).
// One key if one is waiting: one character, or NUL and the scan code of a known key
// that yields no character; the empty text when none waits. From redirected input,
// the next byte; at the end of that input the program ends.
Text PollKey();

// Takes keys until one gives a non-empty text; the key is discarded. Where key waits
// take no key (platform::KeyWaitsTakeKeys), returns at once.
void WaitForKey();

// Where the console's window closes with the run: a line saying so and a key wait,
// unless the run has waited for a key already, so that its outcome can be read.
void WaitBeforeWindowCloses();
// Whether WaitBeforeWindowCloses will wait; the host is asked last, only when nothing
// else decides it.
bool WindowWaitsBeforeClosing();

// For the device KYBD: waits for a key the services report and writes its one or two
// characters; 0 when the input has ended.
int TakeKeyAsBytes(char* target);

// From here on, redirected output ends its lines as the host's text files do (CR LF
// until then, as on DOS): for the help and the version, which scripts read.
void EndOutputLinesAsHostText();

// Ends the row unless the cursor already stands in column 1.
void StartNewLine();

// The columns from the cursor to the end of its row (0 at the pending wrap); on
// redirected output, from the column count. With NameColumns, lines that must break
// only between words decide where a row ends.
int ColumnsLeftOnRow();

// The columns PrintName takes for the name.
int NameColumns(Text name);

// Both channels are the console (nothing redirected).
bool ConsoleIsInteractive();

// The text PrintNumber prints: the sign position, the digits, one blank.
struct NumberText {
  char characters[8];
  int length;
};
NumberText MakeNumberText(std::int16_t number);

}  // namespace services
