// platform/posix/screen_shadow.h: the cells the program has shown on the terminal,
// kept so that the screen can be painted again after a stop or a resize.
#pragma once

#include <cstdint>

namespace platform::posix {

class ScreenShadow {
 public:
  // Cells beyond these are shown but not kept.
  static constexpr int MOST_ROWS = 256;
  static constexpr int MOST_COLUMNS = 512;
  // Letters of names kept between two clearings; a letter beyond them is kept as '?'.
  static constexpr int MOST_LETTERS = 1024;

  // The screen's size now; cells outside it are forgotten.
  void Resize(int rows, int columns);
  // Every cell blank, and the program's own from now on.
  void Clear();
  void Put(int row, int column, unsigned char character);
  // A letter of a name (Unicode) in the cell, and for a wide one (`columns` 2) the cell
  // after it too.
  void PutLetter(int row, int column, std::uint32_t letter, int columns);
  // Rows 2 to lastRow move up one row; row 1 is lost and lastRow becomes blank.
  void ScrollUp(int lastRow);

  // Whether the program has cleared the screen, so that every cell is its own.
  bool Owned() const { return owned_; }
  // The code page 437 character the program has shown in the cell, or -1 when it has
  // shown none (or a letter of a name there).
  int At(int row, int column) const;
  // The letter of a name the program has shown beginning in the cell, with the cells it
  // takes; 0 when there is none. The second cell of a wide letter is Covered.
  std::uint32_t LetterAt(int row, int column, int& columns) const;
  bool Covered(int row, int column) const;

 private:
  bool Inside(int row, int column) const;

  // 0 for a cell the program has not shown; a code page 437 character plus one; a
  // letter's index in letters_ plus LETTER; COVERED.
  unsigned short cells_[MOST_ROWS][MOST_COLUMNS] = {};
  struct Letter {
    std::uint32_t letter;
    int columns;
  };
  Letter letters_[MOST_LETTERS] = {};
  int letterCount_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  bool owned_ = false;
};

}  // namespace platform::posix
