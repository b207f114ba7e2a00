// tests/support/tmux_session.h: a real terminal for end-to-end tests: a tmux server
// of its own running one shell command in a pane of a given size.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace support {

class TmuxSession {
 public:
  static bool Available();

  // Runs `command` with sh in a pane of columns x rows, with a UTF-8 locale.
  TmuxSession(const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The pane's rows, each padded with blanks to the pane's width.
  std::vector<std::string> Screen();
  // The cursor, counting rows and columns from 1.
  int CursorRow();
  int CursorColumn();
  // A tmux format, such as "#{pane_dead}", expanded for the pane.
  std::string Format(const std::string& format);

  // Keys by tmux name (F1, Enter, C-c, M-Up, a); each call is one send-keys.
  void SendKeys(const std::vector<std::string>& keys);

  // From now on, every byte written to the pane is also appended to the file.
  void PipeOutputTo(const std::string& path);
  // Gives the window (and so the pane) a new size.
  void Resize(int columns, int rows);

  // Polls until the condition holds; false when the deadline passed first.
  bool WaitUntil(const std::function<bool()>& condition, double seconds = 15);
  bool WaitForText(const std::string& text, double seconds = 15);

  // The directory of this session (socket, configuration, and files of the test).
  const TempDir& Directory() const { return directory_; }

 private:
  std::string Tmux(const std::vector<std::string>& arguments);

  TempDir directory_;
  std::string socket_;
  int columns_;
  int rows_;
};

}  // namespace support
