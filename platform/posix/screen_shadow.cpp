// platform/posix/screen_shadow.cpp: the cells shown, kept to paint the terminal again.
#include "platform/posix/screen_shadow.h"

namespace platform::posix {
namespace {

// Keeps a copy of the shown screen, one 16-bit code per cell, so that a repaint can read back what
// stood where. Callers count rows and columns from 1, the arrays from 0, and Inside guards the
// step between them. Until Resize gives a size, Put and PutLetter store nothing. Unicode letters
// sit in a side table, which only Clear empties, and their cells hold an index into it.
constexpr unsigned short BLANK = ' ' + 1;
// Characters take 1 to 256 and letters 0x1000 to 0x13FF (1024 entries), so the ranges never meet
// and COVERED stays clear of both.
constexpr unsigned short LETTER = 0x1000;
constexpr unsigned short COVERED = 0xFFFF;

int Smaller(int a, int b) {
  return a < b ? a : b;
}

}  // namespace

bool ScreenShadow::Inside(int row, int column) const {
  return row >= 1 && row <= rows_ && column >= 1 && column <= columns_;
}

void ScreenShadow::Resize(int rows, int columns) {
  rows = Smaller(rows, MOST_ROWS);
  columns = Smaller(columns, MOST_COLUMNS);
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      // Zeroed so that a screen that grows again reports these cells as not shown.
      if (row >= rows || column >= columns) cells_[row][column] = 0;
    }
  }
  rows_ = rows;
  columns_ = columns;
}

void ScreenShadow::Clear() {
  owned_ = true;
  letterCount_ = 0;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) cells_[row][column] = BLANK;
  }
}

void ScreenShadow::Put(int row, int column, unsigned char character) {
  if (Inside(row, column)) cells_[row - 1][column - 1] = static_cast<unsigned short>(character + 1);
}

void ScreenShadow::PutLetter(int row, int column, std::uint32_t letter, int columns) {
  if (letterCount_ == MOST_LETTERS) {
    Put(row, column, '?');
    return;
  }
  if (!Inside(row, column)) return;
  letters_[letterCount_] = Letter{letter, columns};
  cells_[row - 1][column - 1] = static_cast<unsigned short>(LETTER + letterCount_++);
  if (columns == 2 && Inside(row, column + 1)) cells_[row - 1][column] = COVERED;
}

void ScreenShadow::ScrollUp(int lastRow) {
  lastRow = Smaller(lastRow, rows_);
  // Top row first, so that each row is read before the next pass overwrites it.
  for (int row = 1; row < lastRow; ++row) {
    for (int column = 0; column < columns_; ++column) cells_[row - 1][column] = cells_[row][column];
  }
  if (lastRow < 1) return;
  for (int column = 0; column < columns_; ++column) cells_[lastRow - 1][column] = BLANK;
}

int ScreenShadow::At(int row, int column) const {
  if (!Inside(row, column)) return -1;
  unsigned short cell = cells_[row - 1][column - 1];
  // A blank holds 33 and gives 32; a cell never shown holds 0 and gives -1 by the same
  // subtraction.
  return cell >= LETTER ? -1 : cell - 1;
}

std::uint32_t ScreenShadow::LetterAt(int row, int column, int& columns) const {
  if (!Inside(row, column)) return 0;
  unsigned short cell = cells_[row - 1][column - 1];
  if (cell < LETTER || cell == COVERED) return 0;
  columns = letters_[cell - LETTER].columns;
  return letters_[cell - LETTER].letter;
}

bool ScreenShadow::Covered(int row, int column) const {
  return Inside(row, column) && cells_[row - 1][column - 1] == COVERED;
}

}  // namespace platform::posix
