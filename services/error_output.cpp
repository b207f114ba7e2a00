// services/error_output.cpp: lines of the program's own on standard error, or on the
// screen where standard error is the screen's terminal.
#include "services/error_output.h"

#include "platform/platform.h"
#include "services/console.h"

namespace services {

void WriteErrorLine(const LinePiece* pieces, int count, bool alsoOnScreen) {
  switch (platform::StandardErrorChannel()) {
    case platform::ErrorChannel::None:
      return;
    case platform::ErrorChannel::Screen:
      if (!alsoOnScreen) return;
      StartNewLine();
      for (int i = 0; i < count; ++i) {
        if (pieces[i].name) {
          PrintName(pieces[i].text, LetterCase::AsGiven);
        } else {
          PrintText(pieces[i].text);
        }
      }
      PrintLine(Text{});
      return;
    case platform::ErrorChannel::Elsewhere:
      for (int i = 0; i < count; ++i)
        platform::WriteStandardError(pieces[i].text.data, pieces[i].text.length);
      platform::WriteStandardError("\n", 1);
      return;
  }
}

void ReportFailure(Text path, Text words, ErrorNumber number, bool screenGaveOnlyTheNumber) {
  NumberText digits = MakeNumberText(number);  // a blank before and after the digits
  LinePiece pieces[7];
  int count = 0;
  pieces[count++] = {ERROR_LINE_PREFIX};
  if (!path.IsEmpty()) {
    pieces[count++] = {path, true};
    pieces[count++] = {": "_t};
  }
  pieces[count++] = {words};
  pieces[count++] = {" (error "_t};
  pieces[count++] = {Text{digits.characters + 1, digits.length - 2}};
  pieces[count++] = {")"_t};
  WriteErrorLine(pieces, count, screenGaveOnlyTheNumber);
}

}  // namespace services
