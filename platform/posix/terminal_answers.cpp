// platform/posix/terminal_answers.cpp: the terminal's answers picked out of the bytes
// it sends, the keys left in their place.
#include "platform/posix/terminal_answers.h"

namespace platform::posix {
namespace {

// Scans a buffer of terminal input once and compacts it in place: the bytes of a recognised answer
// are skipped and the rest move down over the gap. TakeAnswers hands each ESC [ to ParseAnswer,
// which only looks ahead; the scan jumps forward only over a complete answer. Once the cursor
// report is found, what follows is copied unexamined.
constexpr int LARGEST_PARAMETER = 100000;

enum class Parsed : unsigned char { Answer, NoAnswer, CutOff };

struct Sequence {
  bool modeReport = false;  // else a cursor report
  int first = 0;
  int second = 0;
  int end = 0;  // one past its last byte
};

// The control sequence that starts at bytes[start] (ESC [), if it is an answer.
Parsed ParseAnswer(const char* bytes, int length, int start, Sequence& sequence) {
  int at = start + 2;
  bool privateMarker = at < length && bytes[at] == '?';
  if (privateMarker) ++at;
  int numbers[2] = {0, 0};
  int count = 0;
  bool digits = false;
  for (; at < length; ++at) {
    char byte = bytes[at];
    if (byte >= '0' && byte <= '9') {
      // The limit is tested before multiplying, so 99999 can still become 999999, but then further
      // digits are read and dropped and the int cannot overflow.
      if (count < 2 && numbers[count] < LARGEST_PARAMETER)
        numbers[count] = numbers[count] * 10 + (byte - '0');
      digits = true;
    } else if (byte == ';') {
      if (!digits) return Parsed::NoAnswer;
      ++count;
      digits = false;
    } else {
      break;
    }
  }
  if (at >= length) return Parsed::CutOff;
  // One semicolon with digits on both sides is required, so ESC [ R and ESC [ 1;2;3 R stay in the
  // input.
  if (!digits || count != 1) return Parsed::NoAnswer;
  if (privateMarker) {
    if (bytes[at] != '$') return Parsed::NoAnswer;
    if (++at >= length) return Parsed::CutOff;
    if (bytes[at] != 'y') return Parsed::NoAnswer;
    sequence.modeReport = true;
  } else if (bytes[at] != 'R') {
    return Parsed::NoAnswer;
  }
  sequence.first = numbers[0];
  sequence.second = numbers[1];
  sequence.end = at + 1;
  return Parsed::Answer;
}

ModeState StateOf(int number) {
  return number >= 0 && number <= 4 ? static_cast<ModeState>(number) : ModeState::Unknown;
}

}  // namespace

int TakeAnswers(char* bytes, int length, TerminalAnswers& answers) {
  int kept = 0;
  int at = 0;
  while (at < length && !answers.cursorReported) {
    // A lone ESC as the last byte may be the start of an answer, so it counts as cut off.
    if (bytes[at] == '\033' && (at + 1 == length || bytes[at + 1] == '[')) {
      Sequence sequence;
      Parsed parsed = at + 1 == length ? Parsed::CutOff : ParseAnswer(bytes, length, at, sequence);
      // Leaves `at` on the ESC, so the copying loop below keeps the whole unfinished sequence.
      if (parsed == Parsed::CutOff) break;
      if (parsed == Parsed::Answer) {
        if (!sequence.modeReport) {
          answers.cursorReported = true;
          answers.cursor = ScreenPosition{sequence.first, sequence.second};
        } else if (sequence.first == 7) {
          answers.autoWrap = StateOf(sequence.second);
        } else if (sequence.first == 1036) {
          answers.metaSendsEscape = StateOf(sequence.second);
        }
        at = sequence.end;
        continue;
      }
    }
    // After NoAnswer only the ESC is copied here and the scan goes on at the [. `kept` never
    // passes `at`, so no unread byte is overwritten.
    bytes[kept++] = bytes[at++];
  }
  while (at < length) bytes[kept++] = bytes[at++];
  return kept;
}

}  // namespace platform::posix
