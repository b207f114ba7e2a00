// The cells kept for painting the screen again: what scrolls, what a resize forgets,
// and which cells are the program's own.
#include "platform/posix/screen_shadow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using platform::posix::ScreenShadow;

// The row as characters, '.' for a cell the program has not shown.
std::string Row(const ScreenShadow& shadow, int row, int columns) {
  std::string text;
  for (int column = 1; column <= columns; ++column) {
    int character = shadow.At(row, column);
    text += character < 0 ? '.' : static_cast<char>(character);
  }
  return text;
}

void PutText(ScreenShadow& shadow, int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    shadow.Put(row, static_cast<int>(i) + 1, static_cast<unsigned char>(text[i]));
}

TEST(ScreenShadow, OnlyWrittenCellsAreKnownUntilTheScreenIsCleared) {
  auto shadow = std::make_unique<ScreenShadow>();
  shadow->Resize(4, 5);
  PutText(*shadow, 2, "ab");
  EXPECT_FALSE(shadow->Owned());
  EXPECT_EQ(Row(*shadow, 1, 5), ".....");
  EXPECT_EQ(Row(*shadow, 2, 5), "ab...");
  shadow->Clear();
  EXPECT_TRUE(shadow->Owned());
  EXPECT_EQ(Row(*shadow, 2, 5), "     ");
  EXPECT_EQ(Row(*shadow, 4, 5), "     ");  // row R too
}

TEST(ScreenShadow, TheTextAreaScrollsAndTheLastRowStays) {
  auto shadow = std::make_unique<ScreenShadow>();
  shadow->Resize(4, 3);
  shadow->Clear();
  PutText(*shadow, 1, "one");
  PutText(*shadow, 2, "two");
  PutText(*shadow, 3, "thr");
  PutText(*shadow, 4, "bot");
  shadow->ScrollUp(3);
  EXPECT_EQ(Row(*shadow, 1, 3), "two");
  EXPECT_EQ(Row(*shadow, 2, 3), "thr");
  EXPECT_EQ(Row(*shadow, 3, 3), "   ");
  EXPECT_EQ(Row(*shadow, 4, 3), "bot");
}

TEST(ScreenShadow, AResizeForgetsTheCellsOutsideTheNewSize) {
  auto shadow = std::make_unique<ScreenShadow>();
  shadow->Resize(3, 4);
  PutText(*shadow, 1, "abcd");
  PutText(*shadow, 3, "wxyz");
  shadow->Resize(2, 2);
  EXPECT_EQ(Row(*shadow, 1, 2), "ab");
  EXPECT_EQ(shadow->At(3, 1), -1);
  shadow->Resize(3, 4);
  EXPECT_EQ(Row(*shadow, 1, 4), "ab..");
  EXPECT_EQ(Row(*shadow, 3, 4), "....");
  // Beyond what is kept, cells are neither stored nor reported.
  shadow->Resize(ScreenShadow::MOST_ROWS + 10, ScreenShadow::MOST_COLUMNS + 10);
  shadow->Put(ScreenShadow::MOST_ROWS + 1, 1, 'q');
  EXPECT_EQ(shadow->At(ScreenShadow::MOST_ROWS + 1, 1), -1);
}

// A letter of a name is kept apart from the code page 437 characters, with its second
// cell when it is wide; it scrolls with its row, and a clearing forgets it.
TEST(ScreenShadow, LettersOfNamesTakeTheirCells) {
  auto shadow = std::make_unique<ScreenShadow>();
  shadow->Resize(3, 5);
  shadow->Clear();
  shadow->PutLetter(2, 1, 0x39E, 1);
  shadow->PutLetter(2, 2, 0x90F5, 2);
  shadow->Put(2, 4, 'x');
  int columns = 0;
  EXPECT_EQ(shadow->LetterAt(2, 1, columns), 0x39Eu);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(shadow->LetterAt(2, 2, columns), 0x90F5u);
  EXPECT_EQ(columns, 2);
  EXPECT_TRUE(shadow->Covered(2, 3));
  EXPECT_EQ(shadow->At(2, 1), -1);  // no code page 437 character there
  EXPECT_EQ(shadow->At(2, 4), 'x');
  shadow->ScrollUp(2);
  EXPECT_EQ(shadow->LetterAt(1, 2, columns), 0x90F5u);
  EXPECT_EQ(shadow->LetterAt(2, 2, columns), 0u);
  shadow->Clear();
  EXPECT_EQ(shadow->LetterAt(1, 2, columns), 0u);
  EXPECT_EQ(shadow->At(1, 2), ' ');
}

}  // namespace
