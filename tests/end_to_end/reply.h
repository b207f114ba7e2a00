// tests/end_to_end/reply.h: reply files as the mail reader writes them, and the
// personalised reply the program must make of them, byte for byte.
#pragma once

#include <string>
#include <vector>

#include "tests/support/stamp_line.h"

namespace reply {

inline const std::string CRLF = "\r\n";

// The seven header lines: board, date, sender, addressee, subject and conference in
// their fixed columns.
struct Header {
  std::string date = "12-18-2026 21:14";
  std::string from = "DANA WEBB";
  std::string to = "ALL";
  std::string subject = "Winter swap meet plans";
  std::string conference = "RADIO HOBBYISTS";

  std::vector<std::string> Lines() const {
    std::string subjectLine = "Subj: " + subject;
    subjectLine.resize(37, ' ');
    return {" " + std::string(74, '='),
            " BBS: HARBOUR LIGHTS BBS",
            "Date: " + date,
            "From: " + from,
            "  To: " + to,
            subjectLine + "Conf: " + conference,
            " " + std::string(74, '-')};
  }
};

inline std::string FileOf(const std::vector<std::string>& header,
                          const std::vector<std::string>& body) {
  std::string bytes;
  for (const std::string& line : header) bytes += line + CRLF;
  for (const std::string& line : body) bytes += line + CRLF;
  return bytes;
}

inline std::string FileOf(const Header& header, const std::vector<std::string>& body) {
  return FileOf(header.Lines(), body);
}

// Body lines of `width` characters, each numbered, so that a line out of place shows.
inline std::vector<std::string> NumberedBody(int lines, int width) {
  std::vector<std::string> body;
  for (int i = 1; i <= lines; ++i) {
    std::string line = "Line " + std::to_string(i) + " of the reply ";
    while (static_cast<int>(line.size()) < width) line += static_cast<char>('a' + line.size() % 26);
    body.push_back(line.substr(0, static_cast<std::size_t>(width)));
  }
  return body;
}

// Every line of the personalised reply after the stamp line.
inline std::string PersonalisedAfterStamp(const std::string& date, const std::string& from,
                                          const std::string& to, const std::string& subject,
                                          const std::string& conference,
                                          const std::vector<std::string>& body) {
  const std::string rule(13, '\xCD');
  std::string bytes = CRLF;
  bytes += "       In a Message to " + to + CRLF;
  bytes += "       on " + date + " in Conference " + conference + CRLF;
  bytes += "       regarding " + subject + CRLF;
  bytes += CRLF;
  bytes += "       " + from + " wrote..." + CRLF;
  bytes += " \xC9" + rule + "\xBB" + CRLF;
  for (const std::string& line : body) bytes += " \xB2" + line + CRLF;
  bytes += " \xC8" + rule + "\xBC" + CRLF;
  bytes += CRLF;
  return bytes;
}

inline std::string PersonalisedAfterStamp(const Header& header,
                                          const std::vector<std::string>& body) {
  return PersonalisedAfterStamp(header.date, header.from, header.to, header.subject,
                                header.conference, body);
}

// Whether the bytes are the whole personalised reply of that header and body, the
// stamp's time and date aside: a stamp line of this build, then every line.
inline bool IsPersonalised(const std::string& bytes, const Header& header,
                           const std::vector<std::string>& body) {
  std::size_t end = bytes.find(CRLF);
  return end != std::string::npos && stamp::IsLine(bytes.substr(0, end)) &&
         bytes.substr(end + 2) == PersonalisedAfterStamp(header, body);
}

}  // namespace reply
