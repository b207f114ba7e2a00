// The console model: the fit rule, the number text, the controls, scrolling,
// redirected output and keys, on the in-memory back end.
#include "services/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/fake_platform.h"

namespace {

using services::Text;

// The Text points into the string and copies nothing, so the string must stay alive until the call
// that takes the Text is done.
Text AsText(const std::string& bytes) {
  return Text{bytes.data(), static_cast<int>(bytes.size())};
}
void Print(const std::string& bytes) {
  services::PrintText(AsText(bytes));
}
void PrintRow(const std::string& bytes) {
  services::PrintLine(AsText(bytes));
}

// Resets the host and starts the console with the cursor at the given place. The position must be
// set between the two calls: a reset would wipe it, and the console takes its starting point from
// the host.
fake::Host& StartScreen(int row = 1, int column = 1) {
  fake::Host& host = fake::ResetHost();
  host.cursorAtStart = {row, column};
  services::StartConsole();
  return host;
}

// Redirects both channels before StartConsole, so that printed text collects in standardOutput and
// the fit rule works from a column count alone.
fake::Host& StartRedirected() {
  fake::Host& host = fake::ResetHost();
  host.outputIsConsole = false;
  host.inputIsConsole = false;
  services::StartConsole();
  return host;
}

// The length decides where the copy ends, so a NUL inside the text is kept. The key tests need
// this, because some keys are reported as a NUL and a second byte.
std::string AsString(Text text) {
  return std::string(text.data, static_cast<std::size_t>(text.length));
}

TEST(FitRule, ItemsMoveToTheNextRowOnlyWhenTheyDoNotFit) {
  struct Case {
    const char* name;
    int column;  // where the cursor stands before the item; 81 is the pending wrap
    int length;
    bool endLine;
    // Row 0 marks an item without characters, for which there is no cell to look at.
    platform::ScreenPosition first;  // where the item's first character lands
    platform::ScreenPosition after;
  };
  const Case cases[] = {
      {"fills the rest of the row exactly", 71, 10, false, {5, 71}, {5, 81}},
      {"one more than the rest of the row", 71, 11, false, {6, 1}, {6, 12}},
      {"50 characters from column 36", 36, 50, false, {6, 1}, {6, 51}},
      {"longer than a row, from column 1", 1, 100, false, {5, 1}, {6, 21}},
      {"empty item at the pending wrap", 81, 0, false, {0, 0}, {5, 81}},
      {"one character at the pending wrap", 81, 1, false, {6, 1}, {6, 2}},
      {"a row of exactly 80, then the line end", 1, 80, true, {5, 1}, {6, 1}},
      {"an empty line at the pending wrap moves one row", 81, 0, true, {0, 0}, {6, 1}},
      {"an empty line in column 1", 1, 0, true, {0, 0}, {6, 1}},
  };
  // An item moves when it is longer than what is left of the row, unless it starts in column 1.
  // From column 36 there are 45 columns left, so 50 characters move to row 6 and end with the
  // cursor in column 51. From column 1, 100 characters stay: 80 fill row 5, 20 go on row 6, and
  // the cursor stands in column 21.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Host& host = StartScreen(5, c.column);
    std::string item(static_cast<std::size_t>(c.length), 'x');
    if (c.endLine) {
      PrintRow(item);
    } else {
      Print(item);
    }
    if (c.first.row != 0) {
      EXPECT_EQ(host.cells[c.first.row - 1][c.first.column - 1], 'x');
      // An item that moved must have moved whole, so nothing of it may be left on row 5.
      if (c.first.row == 6) {
        EXPECT_EQ(fake::ScreenRow(5), "");
      }
    }
    EXPECT_EQ(host.cursor.row, c.after.row);
    EXPECT_EQ(host.cursor.column, c.after.column);
    EXPECT_EQ(host.scrolls, 0);
  }
}

TEST(FitRule, RedirectedOutputUsesTheColumnCount) {
  struct Case {
    const char* name;
    std::string before;
    int length;
    bool lineEndFirst;
  };
  // The count stands in for the cursor column. After 30 characters, 50 more make exactly 80 and
  // stay, while 51 would make 81 and get a line end first. The tab after "ab" moves the count to
  // column 9, which leaves 72 columns.
  const Case cases[] = {
      {"column 1 takes any length", "", 200, false},
      {"50 fit after 30", std::string(30, 'a'), 50, false},
      {"51 do not fit after 30", std::string(30, 'a'), 51, true},
      {"a tab counts to column 9", "ab\t", 72, false},
      {"73 do not fit after a tab", "ab\t", 73, true},
      {"11 sets the count to 1", std::string(70, 'a') + "\v", 100, false},
      {"12 sets the count to 1", std::string(70, 'a') + "\f", 100, false},
      {"a CR inside a text ends the line", std::string(70, 'a') + "\r", 80, false},
      {"a bell counts as a character", std::string(70, 'a') + "\a", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Host& host = StartRedirected();
    Print(c.before);
    // Remembers where the output stood, so that the check below sees the second item alone and not
    // the text that set the count.
    std::size_t mark = host.standardOutput.size();
    Print(std::string(static_cast<std::size_t>(c.length), 'x'));
    std::string added = host.standardOutput.substr(mark);
    // rfind with position 0 can match at the start only, so this asks whether the added text
    // begins with a line end followed by the item.
    EXPECT_EQ(added.rfind("\r\nx", 0) == 0, c.lineEndFirst) << added.substr(0, 4);
    // Code 12 inside redirected text resets the count but does not clear the screen, unlike a call
    // of ClearScreen.
    EXPECT_EQ(host.clears, 0);
  }
}

TEST(RedirectedOutput, EveryLineEndIsCrLfAndClearScreenWritesNothing) {
  fake::Host& host = StartRedirected();
  services::ClearScreen();
  PrintRow("one");
  // A lone LF and a lone CR are each written as CR LF. The empty row that follows ends the line
  // holding "four" and adds no blank line of its own.
  Print("two\nthree\rfour");
  PrintRow("");
  services::PrintNumber(-5);
  services::ClearScreen();
  EXPECT_EQ(host.standardOutput, "one\r\ntwo\r\nthree\r\nfour\r\n-5 ");
  EXPECT_EQ(host.clears, 2);  // the screen itself is still cleared
}

TEST(NumberText, SignDigitsAndOneBlank) {
  struct Case {
    std::int16_t value;
    const char* text;
  };
  // A number that is not negative has a blank where the minus would stand, and one blank follows
  // every number. The two ends of the 16-bit range are included because -32768 has no positive
  // counterpart in that type.
  const Case cases[] = {
      {62, " 62 "},        {0, " 0 "},         {-5, "-5 "},
      {-32768, "-32768 "}, {32767, " 32767 "}, {255, " 255 "},
  };
  for (const Case& c : cases) {
    services::NumberText text = services::MakeNumberText(c.value);
    EXPECT_EQ(std::string(text.characters, static_cast<std::size_t>(text.length)), c.text);
  }
}

TEST(NumberText, TheTrailingBlankCountsForTheFitRule) {
  fake::Host& host = StartScreen(3, 77);  // four columns left: " 62 " fits, " 255 " does not
  services::PrintNumber(62);
  // 76 columns lie before column 77 and the number brings its own leading blank, which makes 77
  // blanks. The blank after "62" does not show in the row text, but it does show in the cursor,
  // which stands at the pending wrap.
  EXPECT_EQ(fake::ScreenRow(3), std::string(77, ' ') + "62");
  EXPECT_EQ(host.cursor.column, 81);
  StartScreen(3, 77);
  services::PrintNumber(255);
  EXPECT_EQ(fake::ScreenRow(4), " 255");
}

TEST(ScreenControls, EachControlActsOnTheCursorOrTheScreen) {
  struct Case {
    const char* name;
    std::string text;
    std::string row1;
    std::string row2;
    platform::ScreenPosition cursor;
  };
  // Some literals are split because a hex escape takes in all hex digits after it: "\x1cb" would
  // be read as one escape and not as code 28 followed by a b. The case with codes 1, 27 and 0
  // gives its length, so that the NUL is part of the text.
  const Case cases[] = {
      {"bell prints nothing", "a\ab", "ab", "", {1, 3}},
      {"tab goes to the next column 8k+1", "a\tb", "a       b", "", {1, 10}},
      {"tab from column 9 goes to 17", "12345678\tb", "12345678        b", "", {1, 18}},
      {"line feed ends the line", "ab\ncd", "ab", "cd", {2, 3}},
      {"carriage return ends the line", "ab\rcd", "ab", "cd", {2, 3}},
      {"11 homes the cursor", "abc\vX", "Xbc", "", {1, 2}},
      {"12 clears the screen", "abc\ndef\fX", "X", "", {1, 2}},
      {"28 moves right",
       "a\x1c"
       "b",
       "a b",
       "",
       {1, 4}},
      {"29 moves left",
       "ab\x1d"
       "c",
       "ac",
       "",
       {1, 3}},
      {"30 moves up",
       "a\nb\x1e"
       "c",
       "ac",
       "b",
       {1, 3}},
      {"31 moves down",
       "a\x1f"
       "b",
       "a",
       " b",
       {2, 3}},
      {"left stops at column 1",
       "\x1d\x1d"
       "a",
       "a",
       "",
       {1, 2}},
      {"up stops at row 1",
       "\x1e"
       "a",
       "a",
       "",
       {1, 2}},
      {"other codes below 32 are glyphs",
       std::string("\x01\x1b\x00", 3),
       std::string("\x01\x1b\x00", 3),
       "",
       {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on a fresh screen in row 1, column 1, so the expected cursor can be counted
    // from the text. In "a\tb" the a takes column 1, the tab goes to 9, the b is printed there,
    // and the cursor ends in column 10.
    fake::Host& host = StartScreen();
    Print(c.text);
    EXPECT_EQ(fake::ScreenRow(1), c.row1);
    EXPECT_EQ(fake::ScreenRow(2), c.row2);
    EXPECT_EQ(host.cursor.row, c.cursor.row);
    EXPECT_EQ(host.cursor.column, c.cursor.column);
  }
}

TEST(ScreenControls, BellSoundsAndTabAtTheLastColumnLeavesThePendingWrap) {
  fake::Host& host = StartScreen();
  Print("\a");
  EXPECT_EQ(host.bells, 1);
  // The bell moved nothing, so 79 characters leave the cursor in column 80. The next tab stop
  // would be column 81, which is the pending wrap.
  Print(std::string(79, 'a'));
  Print("\t");
  EXPECT_EQ(host.cursor.column, 81);
  StartScreen();
  Print(std::string(79, 'a') + "\x1c\x1c");  // right at the last column stays there
  EXPECT_EQ(host.cursor.column, 80);
  // Row 24 is the last row of the text area. Moving down from it neither enters row 25 nor
  // scrolls, whereas a line end there does scroll.
  StartScreen(24, 1);
  Print(
      "\x1f"
      "a");  // down on the last row of the text area stays there
  EXPECT_EQ(host.cursor.row, 24);
  EXPECT_EQ(host.scrolls, 0);
}

TEST(Scrolling, ALineEndOnRowRMinus1ScrollsTheTextAreaOnly) {
  fake::Host& host = StartScreen();
  // The first 23 line ends only move the cursor down. The one after "row 24" scrolls, so that text
  // ends up on row 23 and row 24 is left empty for the next print.
  for (int row = 1; row <= 24; ++row) PrintRow("row " + std::to_string(row));
  EXPECT_EQ(host.scrolls, 1);
  EXPECT_EQ(fake::ScreenRow(1), "row 2");
  EXPECT_EQ(fake::ScreenRow(23), "row 24");
  EXPECT_EQ(fake::ScreenRow(24), "");
  EXPECT_EQ(fake::ScreenRow(25), "");
  EXPECT_EQ(host.cursor.row, 24);
  EXPECT_EQ(host.cursor.column, 1);
  // Wrapping from the last column of row 24 scrolls too; row 25 is never printed on.
  Print(std::string(85, 'w'));
  // 80 of the 85 characters fill row 24. The wrap scrolls them to row 23, and the remaining five
  // start the new row 24.
  EXPECT_EQ(host.scrolls, 2);
  EXPECT_EQ(fake::ScreenRow(23), std::string(80, 'w'));
  EXPECT_EQ(fake::ScreenRow(24), "wwwww");
  EXPECT_EQ(fake::ScreenRow(25), "");
}

TEST(Screen, ClearScreenBlanksEveryRowAndHomesTheCursor) {
  fake::Host& host = StartScreen(12, 40);
  Print("text");
  services::ClearScreen();
  // The loop includes row 25: ClearScreen covers the whole screen, although printing and scrolling
  // leave that row alone.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(fake::ScreenRow(row), "");
  EXPECT_EQ(host.cursor.row, 1);
  EXPECT_EQ(host.cursor.column, 1);
}

TEST(Screen, PrintingStartsWhereTheRunFoundTheCursor) {
  StartScreen(7, 5);
  Print("here");
  EXPECT_EQ(fake::ScreenRow(7), "    here");
  // A cursor on the last row, outside the text area, is taken as row R-1 once the text
  // area has moved up: the command line above it stays.
  fake::Host& host = StartScreen(25, 1);
  // The command line is put on row 24 after the console has started. The first scroll, which makes
  // room for the cursor, takes it to row 23, and the line end after "x" takes it to row 22. It
  // would stop at row 23 if StartConsole itself had done the first scroll.
  host.cells[23].replace(0, 14, "C:\\>RIVETON /?");
  PrintRow("x");
  EXPECT_EQ(fake::ScreenRow(22), "C:\\>RIVETON /?");
  EXPECT_EQ(fake::ScreenRow(23), "x");
  EXPECT_EQ(fake::ScreenRow(25), "");
  EXPECT_EQ(host.cursor.row, 24);
  EXPECT_EQ(host.scrolls, 2);
}

TEST(Keys, PollKeyGivesCharactersKnownKeysAndDropsTheRest) {
  fake::Host& host = StartScreen();
  host.keys = {fake::Character('a'), fake::Extended(59), fake::Character(3),
               fake::Extended(152),  fake::Extended(0),  fake::Character('b')};
  EXPECT_EQ(AsString(services::PollKey()), "a");
  EXPECT_EQ(AsString(services::PollKey()), std::string("\0;", 2));  // F1: NUL and 59
  EXPECT_EQ(AsString(services::PollKey()), "\x03");                 // Ctrl-C
  // Alt-Up and Ctrl-Break are dropped, and the next waiting key is taken.
  EXPECT_EQ(AsString(services::PollKey()), "b");
  // With the queue empty the poll gives an empty text at once. The flag checked next stays false,
  // which shows that it did not wait for a key.
  EXPECT_EQ(AsString(services::PollKey()), "");
  EXPECT_FALSE(host.waitedWithNoKeyLeft);
}

// The PC keys that yield no character, by their BIOS scan codes: these are reported,
// every other scan code is dropped.
TEST(Keys, OnlyTheKnownKeysWithoutACharacterAreReported) {
  struct Key {
    int scan;
    std::string name;
  };
  std::vector<Key> known = {
      {3, "Ctrl-2"},       {15, "Shift-Tab"},  {71, "Home"},        {72, "Up"},
      {73, "PgUp"},        {75, "Left"},       {77, "Right"},       {79, "End"},
      {80, "Down"},        {81, "PgDn"},       {82, "Ins"},         {83, "Del"},
      {114, "Ctrl-PrtSc"}, {115, "Ctrl-Left"}, {116, "Ctrl-Right"}, {117, "Ctrl-End"},
      {118, "Ctrl-PgDn"},  {119, "Ctrl-Home"}, {132, "Ctrl-PgUp"},  {133, "F11"},
      {134, "F12"},        {135, "Shift-F11"}, {136, "Shift-F12"},  {137, "Ctrl-F11"},
      {138, "Ctrl-F12"},   {139, "Alt-F11"},   {140, "Alt-F12"}};
  // The Alt letters in the keyboard's rows, the function keys and their shifts, and the
  // Alt digits, each run of codes in its order.
  auto run = [&](int first, const std::string& prefix, const std::vector<std::string>& names) {
    // Codes within a run are consecutive, so each name gets the first code plus its index: run(59,
    // "F", tens) fills 59 to 68 with F1 to F10. An entry added or left out in the middle of a list
    // would shift all names after it.
    for (std::size_t i = 0; i < names.size(); ++i)
      known.push_back({first + static_cast<int>(i), prefix + names[i]});
  };
  run(16, "Alt-", {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"});
  run(30, "Alt-", {"A", "S", "D", "F", "G", "H", "J", "K", "L"});
  run(44, "Alt-", {"Z", "X", "C", "V", "B", "N", "M"});
  const std::vector<std::string> tens = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  run(59, "F", tens);
  run(84, "Shift-F", tens);
  run(94, "Ctrl-F", tens);
  run(104, "Alt-F", tens);
  run(120, "Alt-", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="});
  // Walks all 256 values, so the gaps between the runs are checked as well: 26 to 29, for
  // instance, lie between the Alt rows and must give nothing.
  for (int scan = 0; scan < 256; ++scan) {
    auto key =
        std::find_if(known.begin(), known.end(), [&](const Key& k) { return k.scan == scan; });
    SCOPED_TRACE(key != known.end() ? key->name : "scan code " + std::to_string(scan));
    fake::Host& host = StartScreen();
    host.keys = {fake::Extended(static_cast<unsigned char>(scan))};
    std::string text = AsString(services::PollKey());
    // A known key is reported as two characters, a NUL and then the scan code as a byte. The NUL
    // is built with a count because a string made from a literal would lose it.
    EXPECT_EQ(text, key != known.end() ? std::string(1, '\0') + static_cast<char>(scan) : "");
  }
}

TEST(Keys, WaitForKeySkipsDroppedKeysAndConsumesOne) {
  fake::Host& host = StartScreen();
  host.keys = {fake::Extended(141), fake::Extended(0), fake::Character('q'), fake::Character('r')};
  services::WaitForKey();
  // The two dropped keys do not end the wait. The q does and is used up, so the r must be the one
  // key still waiting.
  ASSERT_EQ(host.keys.size(), 1u);
  EXPECT_EQ(host.keys.front().character, 'r');
}

// Collects the keys outside the step, because the step is cut off in the middle of its loop and
// never gets to return anything.
std::string keysSeen;
void PollRedirectedKeysUntilTheEnd() {
  // The loop has no exit of its own. It stops because PollKey does not return once redirected
  // input is used up.
  for (;;) keysSeen += AsString(services::PollKey());
}

TEST(Keys, RedirectedInputGivesAByteAKeyAndItsEndEndsTheRun) {
  fake::Host& host = fake::ResetHost();
  host.inputIsConsole = false;
  // On redirected input a byte is a whole key. The NUL is therefore a key of one character, not
  // the start of a two-character one, and 0xFF is passed on as it is.
  host.standardInput = std::string("x\0\xff", 3);
  keysSeen.clear();
  fake::RunProgram(PollRedirectedKeysUntilTheEnd);
  EXPECT_EQ(keysSeen, std::string("x\0\xff", 3));
  // Running out of input is an ordinary end of the run, not a failure, so the status is 0.
  EXPECT_EQ(host.exitStatus, 0);
}

TEST(Keys, WaitForKeyOnRedirectedInputTakesOneByte) {
  fake::Host& host = fake::ResetHost();
  host.inputIsConsole = false;
  host.standardInput = "xy";
  services::StartConsole();
  services::WaitForKey();
  // Only the x may be gone: a wait that read ahead would take input which a later read is meant to
  // get.
  EXPECT_EQ(host.standardInput, "y");
}

}  // namespace
