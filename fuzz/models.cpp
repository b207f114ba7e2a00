// fuzz/models.cpp: what the program must do, worked out anew from the rules.
#include "fuzz/models.h"

#include "riveton_version.h"
#include "tests/support/stamp_line.h"

namespace model {
namespace {

// The length is inclusive: a line of exactly 32,766 kept bytes is read, and one more gives failure
// 5.
constexpr std::size_t LONGEST_LINE = 32766;

// A file read a byte at a time: Ctrl-Z ends it and is never taken; one byte can be
// put back.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  int Take() {
    // Once the end has been met it stays met: every later call gives -1 and leaves at_ where it
    // is.
    if (!more_) return -1;
    if (at_ == bytes_.size() || bytes_[at_] == '\x1a') {
      more_ = false;
      return -1;
    }
    return static_cast<unsigned char>(bytes_[at_++]);
  }
  // Valid only straight after a Take that gave a byte. A Take that gave -1 did not advance, so
  // putting back then would reread an earlier byte, or wrap at_ below zero in an empty file.
  void PutBack() { --at_; }
  bool AtEnd() {
    int byte = Take();
    if (byte < 0) return true;
    PutBack();
    return false;
  }
  // One line as the rules give it; false with `failure` set when it cannot be read.
  bool ReadLine(std::string& line, int& failure) {
    line.clear();
    int byte = Take();
    if (byte < 0) {
      failure = 62;
      return false;
    }
    bool lastWasLineFeed = false;
    for (; byte >= 0; byte = Take()) {
      // A carriage return ends the line, alone or with the line feed after it, unless a line feed
      // came just before. So "a\r\nb" is two lines, while "a\n\rb" is one line of four characters.
      if (byte == '\r' && !lastWasLineFeed) {
        int next = Take();
        if (next >= 0 && next != '\n') PutBack();
        return true;
      }
      // A NUL is dropped and does not count towards the length, but it does break the pairing: in
      // "\n\0\r" the carriage return ends the line.
      if (byte == 0) {
        lastWasLineFeed = false;
        continue;
      }
      if (line.size() == LONGEST_LINE) {
        failure = 5;
        return false;
      }
      line += static_cast<char>(byte);
      lastWasLineFeed = byte == '\n';
    }
    // The end of the file also closes a last line that has no carriage return.
    return true;
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
  bool more_ = true;
};

// Columns count from 1. The first test keeps substr within the line: column 7 of a six-character
// line gives an empty field.
std::string Columns(const std::string& line, std::size_t first, std::size_t count) {
  if (first > line.size()) return "";
  std::string field = line.substr(first - 1, count);
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

}  // namespace

// Failure 62 cannot arise here, since the end is tested before each line. Lines read before a
// failure 5 stay in the result.
LinesRead ReadAllLines(const std::string& bytes) {
  Reader reader(bytes);
  LinesRead read;
  std::string line;
  while (!reader.AtEnd()) {
    if (!reader.ReadLine(line, read.failure)) return read;
    read.lines.push_back(line);
  }
  return read;
}

Job Personalise(const std::string& bytes, const std::string& stampTime,
                const std::string& stampDate) {
  Reader reader(bytes);
  Job job;
  // As a Unix editor saves a personalised reply: told by the file's first bytes, the
  // first transfer's (64 KiB on a host), before any line is read.
  std::size_t lineFeed = bytes.find('\n');
  if (lineFeed != std::string::npos && lineFeed < 65536 &&
      stamp::IsLine(bytes.substr(0, lineFeed), true)) {
    job.end = Job::End::AlreadyPersonalisedInLineFeeds;
    return job;
  }
  std::vector<std::string> header(7);
  for (std::string& line : header) {
    if (!reader.ReadLine(line, job.failure)) return job;
  }
  std::vector<std::string> body;
  std::string line;
  while (!reader.AtEnd()) {
    if (!reader.ReadLine(line, job.failure)) return job;
    body.push_back(line);
  }
  std::size_t blanks = header[1].find_first_not_of(' ');
  std::string second = blanks == std::string::npos ? "" : header[1].substr(blanks);
  if (second.compare(0, 4, "BBS:") != 0 || second.size() < 4) {
    job.end =
        stamp::IsLine(header[0], true) ? Job::End::AlreadyPersonalised : Job::End::MissingHeader;
    return job;
  }
  const std::string crlf = "\r\n";
  const std::string rule(13, '\xCD');
  std::string& out = job.output;
  out = stamp::Line(RIVETON_VERSION_TEXT, stampTime, stampDate) + crlf + crlf;
  out += "       In a Message to " + Columns(header[4], 7, 25) + crlf;
  out += "       on " + Columns(header[2], 7, 16) + " in Conference " + Columns(header[5], 44, 25) +
         crlf;
  out += "       regarding " + Columns(header[5], 7, 25) + crlf + crlf;
  out += "       " + Columns(header[3], 7, 25) + " wrote..." + crlf;
  out += " \xC9" + rule + "\xBB" + crlf;
  for (const std::string& text : body) out += " \xB2" + text + crlf;
  out += " \xC8" + rule + "\xBC" + crlf + crlf;
  job.end = Job::End::Personalised;
  return job;
}

}  // namespace model
