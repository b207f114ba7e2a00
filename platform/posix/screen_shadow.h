// platform/posix/screen_shadow.h: the cells the program has shown on the terminal,
// kept so that the screen can be painted again after a stop or a resize.
#pragma once

namespace platform::posix {

class ScreenShadow {
 public:
  // Cells beyond these are shown but not kept.
  static constexpr int MOST_ROWS = 256;
  static constexpr int MOST_COLUMNS = 512;

  // The screen's size now; cells outside it are forgotten.
  void Resize(int rows, int columns);
  // Every cell blank, and the program's own from now on.
  void Clear();
  void Put(int row, int column, unsigned char character);
  // Rows 2 to lastRow move up one row; row 1 is lost and lastRow becomes blank.
  void ScrollUp(int lastRow);

  // Whether the program has cleared the screen, so that every cell is its own.
  bool Owned() const { return owned_; }
  // The character the program has shown in the cell, or -1 when it has shown none.
  int At(int row, int column) const;

 private:
  bool Inside(int row, int column) const;

  // 0 for a cell the program has not shown, else its character plus one.
  unsigned short cells_[MOST_ROWS][MOST_COLUMNS] = {};
  int rows_ = 0;
  int columns_ = 0;
  bool owned_ = false;
};

}  // namespace platform::posix
