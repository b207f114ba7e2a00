// personaliser/screens.cpp: the banner and the usage screen, as the program shows them.
#include "personaliser/screens.h"

#include "personaliser/identity.h"
#include "services/command_tail.h"
#include "services/console.h"
#include "services/program_end.h"

namespace personaliser {
namespace {

using services::PrintLine;
using services::PrintText;

// Prints the program's screens row by row through services that continue at the cursor. The usage
// and banner screens clear first, so their row numbers are fixed, whereas help and version add to
// what stands on the screen. Only the banner returns to its caller; the others end the program.
void PrintEmptyLine() {
  PrintLine(services::Text{});
}

// Rows 1 to 4, the same on both screens.
void PrintTitleRows() {
  PrintLine(TITLE_LINE);
  PrintEmptyLine();
  // Three calls build row 3; the blank between the version and the notice is the one NOTICE_TEXT
  // begins with.
  PrintText(RIVETON_NAME " "_t);
  PrintText(VERSION_TEXT);
  PrintLine(NOTICE_TEXT);
  PrintLine(NOTICE_LINE);
}

// Rows 1 to 17 of the usage screen.
void PrintUsageRows() {
  PrintTitleRows();
  PrintEmptyLine();
  PrintEmptyLine();
  PrintLine(" No Command Line options Found."_t);
  PrintEmptyLine();
  PrintEmptyLine();
  PrintLine(" SYNTAX:"_t);
  PrintEmptyLine();
  PrintLine(RIVETON_NAME " [FULL PATH TO REPLY.MSG FILE]"_t);
  PrintLine("  Example:"_t);
  PrintLine(RIVETON_NAME " C:\\SLMR\\MR$WORK\\REPLY.MSG"_t);
  PrintEmptyLine();
  PrintEmptyLine();
  PrintLine("Press Any Key To Continue..."_t);
}

// The help's rows are no wider than this: a longer text is broken between words.
constexpr int HELP_COLUMNS = 76;

// The text in rows of HELP_COLUMNS at most, each broken at its last blank that fits; a
// word longer than a row takes a row of its own.
void PrintBrokenBetweenWords(services::Text text) {
  int start = 0;
  while (text.length - start > HELP_COLUMNS) {
    int blank = start + HELP_COLUMNS;
    while (blank > start && text.data[blank] != ' ') --blank;
    if (blank == start) {
      blank = start + HELP_COLUMNS;
      while (blank < text.length && text.data[blank] != ' ') ++blank;
      if (blank == text.length) break;
    }
    PrintLine(services::Text{text.data + start, blank - start});
    start = blank + 1;
  }
  PrintLine(services::Text{text.data + start, text.length - start});
}

// A help row's label, and blanks up to the column where the rows' texts start.
void PrintLabel(services::Text label) {
  PrintText(label);
  for (int column = label.length; column < 10; ++column) PrintText(" "_t);
}

}  // namespace

void ShowBannerScreen() {
  services::ClearScreen();
  // Four title rows, two empty ones, the message on row 7 and two more empty ones leave the cursor
  // on row 10, where a later failure line is printed.
  PrintTitleRows();
  PrintEmptyLine();
  PrintEmptyLine();
  PrintLine(" Working..."_t);
  PrintEmptyLine();
  PrintEmptyLine();
}

void ShowUsageScreen() {
  services::NoteExitStatus(services::EXIT_NO_REPLY_NAMED);  // also if input ends in the wait
  services::ClearScreen();
  PrintUsageRows();
  services::WaitForKey();
  services::EndProgram();
}

void ShowHelp() {
  services::EndOutputLinesAsHostText();
  PrintTitleRows();
  PrintEmptyLine();
  PrintBrokenBetweenWords(RIVETON_NAME
                          " personalises an offline mail reader's reply file: the "
                          "header of the message answered becomes lines that name "
                          "it, and the reply text is framed."_t);
  PrintEmptyLine();
  services::HostHelp host = services::HostHelpTexts();
  PrintLabel("Usage:"_t);
  PrintText(host.command);
  PrintLine(" [FULL PATH TO REPLY.MSG FILE]"_t);
  PrintLabel("Example:"_t);
  PrintText(host.command);
  PrintText(" "_t);
  PrintLine(host.examplePath);
  PrintLabel("Also:"_t);
  PrintLine("--help (-h, /?) shows this text, --version (-V) the version."_t);
  PrintEmptyLine();
  char statuses[320];
  PrintBrokenBetweenWords(
      services::Text{statuses, services::ExitStatusesSentence(statuses, sizeof statuses)});
  PrintLabel("Manual:"_t);
  PrintLine(host.manual);
  services::EndProgram();
}

void ShowVersion() {
  services::EndOutputLinesAsHostText();
  PrintText(RIVETON_NAME " "_t);
  PrintLine(VERSION_TEXT);
  PrintLine(LICENCE_LINE);
  services::EndProgram();
}

}  // namespace personaliser
