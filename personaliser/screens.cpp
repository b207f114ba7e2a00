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

void PrintEmptyLine() {
  PrintLine(services::Text{});
}

// Rows 1 to 4, the same on both screens.
void PrintTitleRows() {
  PrintLine(TITLE_LINE);
  PrintEmptyLine();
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

}  // namespace

void ShowBannerScreen() {
  services::ClearScreen();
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
  PrintLine(RIVETON_NAME " personalises an offline mail reader's reply file: the header of the"_t);
  PrintLine("message answered becomes lines that name it, and the reply text is framed."_t);
  PrintEmptyLine();
  services::HostHelp host = services::HostHelpTexts();
  PrintText("Usage:    "_t);
  PrintText(host.command);
  PrintLine(" [FULL PATH TO REPLY.MSG FILE]"_t);
  PrintText("Example:  "_t);
  PrintText(host.command);
  PrintText(" "_t);
  PrintLine(host.examplePath);
  PrintLine("Also:     --help (-h, /?) shows this text, --version (-V) the version."_t);
  PrintEmptyLine();
  services::Text rows = host.closingRows;
  int start = 0;
  for (int end = 0; end < rows.length; ++end) {
    if (rows.data[end] != '\n') continue;
    PrintLine(services::Text{rows.data + start, end - start});
    start = end + 1;
  }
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
