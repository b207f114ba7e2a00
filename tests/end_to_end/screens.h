// tests/end_to_end/screens.h: the program's screens as a user sees them.
#pragma once

#include <string>
#include <vector>

namespace screens {

inline const std::vector<std::string> TITLE_ROWS = {
    "RIVETON  - Designed to Personalize your Offline Mail Replies",
    "",
    "RIVETON v1.1 Free software for offline mail readers.",
    "Use it, copy it and share it freely; it comes with no warranty.",
};

inline std::vector<std::string> UsageRows() {
  std::vector<std::string> rows = TITLE_ROWS;
  for (const char* row : {"", "", " No Command Line options Found.", "", "", " SYNTAX:", "",
                          "RIVETON [FULL PATH TO REPLY.MSG FILE]",
                          "  Example:", "RIVETON C:\\SLMR\\MR$WORK\\REPLY.MSG", "", "",
                          "Press Any Key To Continue..."}) {
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<std::string> BannerRows() {
  std::vector<std::string> rows = TITLE_ROWS;
  for (const char* row : {"", "", " Working...", "", ""}) rows.push_back(row);
  return rows;
}

// The failure lines: the program's own ("RIVETON unable to Continue.  " and the reason)
// and the generic one for every other number.
inline const std::string OWN = "RIVETON unable to Continue.  ";
inline std::string Generic(int number) {
  return "RIVETON run-time services v1.0: error number  " + std::to_string(number) + "  occurred.";
}

// The rows as redirected output carries them: each ended by CR LF.
inline std::string AsRedirectedOutput(const std::vector<std::string>& rows) {
  std::string bytes;
  for (const std::string& row : rows) bytes += row + "\r\n";
  return bytes;
}

}  // namespace screens
