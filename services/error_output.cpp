// services/error_output.cpp: lines of the program's own on standard error, or on the
// screen where standard error is the screen's terminal.
#include "services/error_output.h"

#include "services/console.h"

namespace services {
namespace {

constexpr int MOST_PIECES = 8;

// The pieces of one word: up to the next blank of a text piece. A name is part of the
// word it stands in, blanks and all, so that a path is never cut at its blanks.
struct Word {
  LinePiece parts[MOST_PIECES * 2];
  int count = 0;
  int columns = 0;

  void Add(Text text, bool name) {
    if (text.IsEmpty()) return;
    parts[count++] = LinePiece{text, name};
    columns += name ? NameColumns(text) : text.length;
  }
};

// One blank between words, or the row's end where the next word would not fit after
// it; a word longer than a whole row starts a row of its own and wraps.
void PrintWord(Word& word, bool first) {
  if (word.count == 0) return;
  if (!first) {
    if (1 + word.columns <= ColumnsLeftOnRow()) {
      PrintText(" "_t);
    } else {
      StartNewLine();
    }
  }
  for (int i = 0; i < word.count; ++i) {
    if (word.parts[i].name) {
      PrintName(word.parts[i].text, LetterCase::AsGiven);
    } else {
      PrintText(word.parts[i].text);
    }
  }
  word = Word{};
}

// The pieces on the screen from the start of a row, broken into rows between words.
void PrintPiecesOnScreen(const LinePiece* pieces, int count) {
  StartNewLine();
  Word word;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    const LinePiece& piece = pieces[i];
    if (piece.name || piece.whole) {
      word.Add(piece.text, piece.name);
      continue;
    }
    int start = 0;
    for (int at = 0; at <= piece.text.length; ++at) {
      bool blank = at < piece.text.length && piece.text.data[at] == ' ';
      if (at < piece.text.length && !blank) continue;
      word.Add(Text{piece.text.data + start, at - start}, false);
      if (blank && word.count > 0) {
        PrintWord(word, first);
        first = false;
      }
      start = at + 1;
    }
  }
  if (word.count > 0) PrintWord(word, first);
  PrintLine(Text{});
}

// "(error N)", which no row breaks.
struct NumberInWords {
  char characters[16];
  int length = 0;
};

// "riveton: PATH: WORDS MORE" and " (error N)" for a number that is not 0; `digits`
// holds the last.
int LinePieces(Text path, Text words, Text more, ErrorNumber number, NumberInWords& digits,
               LinePiece (&pieces)[MOST_PIECES]) {
  int count = 0;
  pieces[count++] = {ERROR_LINE_PREFIX};
  if (!path.IsEmpty()) {
    pieces[count++] = {path, true};
    pieces[count++] = {": "_t};
  }
  pieces[count++] = {words};
  pieces[count++] = {more};
  if (number != NO_FAILURE) {
    NumberText text = MakeNumberText(number);  // a blank before and after the digits
    for (char character : "(error ") {
      if (character != 0) digits.characters[digits.length++] = character;
    }
    for (int i = 1; i < text.length - 1; ++i)
      digits.characters[digits.length++] = text.characters[i];
    digits.characters[digits.length++] = ')';
    pieces[count++] = {" "_t};
    pieces[count++] = {Text{digits.characters, digits.length}, false, true};
  }
  return count;
}

}  // namespace

Text HostWordsText(platform::HostWords which) {
  platform::RawBytes bytes = platform::HostWordsFor(which);
  return Text{bytes.data, bytes.length};
}

Text FailureWords(const RunFailure& failure) {
  using platform::HostWords;
  switch (failure.cause) {
    case FailureCause::HeldByAnotherProgram:
      return HostWordsText(HostWords::HeldByAnotherProgram);
    case FailureCause::WriteProtected:
      return HostWordsText(HostWords::WriteProtected);
    case FailureCause::HiddenFile:
      return HostWordsText(HostWords::HiddenFile);
    case FailureCause::SystemFile:
      return HostWordsText(HostWords::SystemFile);
    case FailureCause::NotPlainFile:
      return HostWordsText(HostWords::NotPlainFile);
    case FailureCause::Unstated:
      break;
  }
  return ErrorText(failure.number);
}

void WriteErrorLine(const LinePiece* pieces, int count, ScreenCopy copy) {
  switch (platform::StandardErrorChannel()) {
    case platform::ErrorChannel::None:
      return;
    case platform::ErrorChannel::Screen:
      if (copy == ScreenCopy::Printed) PrintPiecesOnScreen(pieces, count);
      return;
    case platform::ErrorChannel::Elsewhere:
      for (int i = 0; i < count; ++i)
        platform::WriteStandardError(pieces[i].text.data, pieces[i].text.length);
      platform::WriteStandardError("\n", 1);
      return;
  }
}

void ReportOnStandardError(Text path, Text words, Text more, ErrorNumber number, ScreenCopy copy) {
  NumberInWords digits;
  LinePiece pieces[MOST_PIECES];
  int count = LinePieces(path, words, more, number, digits, pieces);
  WriteErrorLine(pieces, count, copy);
}

void PrintOutcomeLine(Text path, Text words) {
  NumberInWords digits;
  LinePiece pieces[MOST_PIECES];
  int count = LinePieces(path, words, Text{}, NO_FAILURE, digits, pieces);
  PrintPiecesOnScreen(pieces, count);
}

}  // namespace services
