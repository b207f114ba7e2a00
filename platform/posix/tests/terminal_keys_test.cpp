// The terminal key decoder against the key table: the bytes that xterm, VTE, tmux,
// rxvt and the Linux console send, and the BIOS key each stands for.
#include "platform/posix/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::PcKey;
using platform::posix::DecodedKey;
using platform::posix::TerminalKeyDecoder;

// Feeds byte strings to a fresh TerminalKeyDecoder and compares the keys that come out, in order,
// with an expected list. Decode turns bytes into a vector of Key, and Check runs a table of Rows
// through it; tests that need a pause or UTF-8 input call Decode themselves. An expected Key is
// either a character with scan 0 or an extended key with character 0. An empty list expects the
// bytes to be swallowed. Cases share no decoder, so rows can be added or reordered freely.
struct Key {
  int character;
  int scan;
  bool operator==(const Key&) const = default;
};
// The scan of 0 is compared too, so Enter has to arrive as {13,0} and not as 13 with a scan code
// beside it.
Key Ch(int character) {
  return Key{character, 0};
}
// Character 0 marks an extended key, which keeps Ex(3), the key for Ctrl-2, apart from Ch(3),
// which is Ctrl-C.
Key Ex(int scan) {
  return Key{0, scan};
}

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints {0,59} instead
// of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Key& key) {
  return out << "{" << key.character << "," << key.scan << "}";
}

// Feeds the bytes; with `thenPause`, no further byte comes within the Esc time.
std::vector<Key> Decode(const std::string& bytes, bool thenPause = false, bool utf8 = false) {
  // Made anew for each call, so a sequence that one case leaves unfinished can't run into the
  // next.
  TerminalKeyDecoder decoder(utf8);
  std::vector<Key> keys;
  auto keep = [&](DecodedKey decoded) {
    if (decoded.present) keys.push_back(Key{decoded.key.character, decoded.key.scanCode});
  };
  // The cast keeps the value within 0 to 255 even where char is signed: \x82 is passed as 130, not
  // -126.
  for (char byte : bytes) keep(decoder.Take(static_cast<unsigned char>(byte)));
  // One timeout is enough even for two Esc bytes: the second byte releases the first Esc, and the
  // timeout releases the second.
  if (thenPause && decoder.AwaitingMore()) keep(decoder.TimeOut());
  return keys;
}

// The bytes are a std::string so that a row can hold a zero byte, as Ctrl-2 does by giving the
// length explicitly; a plain literal would end there.
struct Row {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

// Uses Decode's defaults, no pause and no UTF-8, so a sequence still unfinished at the end of a
// row yields nothing here. A mismatch doesn't stop the loop, and the trace names the row it came
// from.
void Check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Decode(row.bytes), row.keys);
  }
}

const std::string CSI = "\x1b[";
const std::string SS3 = "\x1bO";

// Scans count up from 59 for F1, 84 for Shift-F1, 94 for Ctrl-F1 and 104 for Alt-F1. The second
// parameter is 1 plus the modifier bits Shift 1, Alt 2 and Ctrl 4: in 1;5Q, 5 - 1 = 4 is Ctrl, and
// Q is F2, so the scan is 94 + 1 = 95.
TEST(TerminalKeys, FunctionKeysF1ToF4) {
  Check({
      {"F1 SS3", SS3 + "P", {Ex(59)}},
      {"F2 SS3", SS3 + "Q", {Ex(60)}},
      {"F3 SS3", SS3 + "R", {Ex(61)}},
      {"F4 SS3", SS3 + "S", {Ex(62)}},
      {"Shift-F1", CSI + "1;2P", {Ex(84)}},
      {"Shift-F4", CSI + "1;2S", {Ex(87)}},
      {"Ctrl-F2", CSI + "1;5Q", {Ex(95)}},
      {"Ctrl-F3", CSI + "1;5R", {Ex(96)}},
      {"Alt-F3", CSI + "1;3R", {Ex(106)}},
      {"Alt-F4", CSI + "1;3S", {Ex(107)}},
      {"Linux F1", CSI + "[A", {Ex(59)}},
      {"Linux F4", CSI + "[D", {Ex(62)}},
      {"old xterm Shift-F1", SS3 + "2P", {Ex(84)}},
      {"rxvt F1", CSI + "11~", {Ex(59)}},
      {"rxvt F4", CSI + "14~", {Ex(62)}},
  });
}

// The numbers before ~ have gaps: 16 is missing between F5 and F6, and 22 between F10 and F11. The
// scans jump too, as F11 and F12 take 133 to 140 in pairs. The Linux console sends shifted keys as
// numbers of their own without a modifier, so 28~ is Shift-F3, 86.
TEST(TerminalKeys, FunctionKeysF5ToF12) {
  Check({
      {"F5", CSI + "15~", {Ex(63)}},
      {"Shift-F5", CSI + "15;2~", {Ex(88)}},
      {"Ctrl-F5", CSI + "15;5~", {Ex(98)}},
      {"Alt-F5", CSI + "15;3~", {Ex(108)}},
      {"Linux F5", CSI + "[E", {Ex(63)}},
      {"F6", CSI + "17~", {Ex(64)}},
      {"F7", CSI + "18~", {Ex(65)}},
      {"F8", CSI + "19~", {Ex(66)}},
      {"F9", CSI + "20~", {Ex(67)}},
      {"F10", CSI + "21~", {Ex(68)}},
      {"Shift-F6", CSI + "17;2~", {Ex(89)}},
      {"Shift-F10", CSI + "21;2~", {Ex(93)}},
      {"Ctrl-F6", CSI + "17;5~", {Ex(99)}},
      {"Ctrl-F10", CSI + "21;5~", {Ex(103)}},
      {"Alt-F6", CSI + "17;3~", {Ex(109)}},
      {"Alt-F10", CSI + "21;3~", {Ex(113)}},
      {"F11", CSI + "23~", {Ex(133)}},
      {"F12", CSI + "24~", {Ex(134)}},
      {"Shift-F11", CSI + "23;2~", {Ex(135)}},
      {"Shift-F12", CSI + "24;2~", {Ex(136)}},
      {"Ctrl-F11", CSI + "23;5~", {Ex(137)}},
      {"Ctrl-F12", CSI + "24;5~", {Ex(138)}},
      {"Alt-F11", CSI + "23;3~", {Ex(139)}},
      {"Alt-F12", CSI + "24;3~", {Ex(140)}},
      {"Linux Shift-F1", CSI + "25~", {Ex(84)}},
      {"Linux Shift-F2", CSI + "26~", {Ex(85)}},
      {"Linux Shift-F3", CSI + "28~", {Ex(86)}},
      {"Linux Shift-F4", CSI + "29~", {Ex(87)}},
      {"Linux Shift-F5", CSI + "31~", {Ex(88)}},
      {"Linux Shift-F6", CSI + "32~", {Ex(89)}},
      {"Linux Shift-F7", CSI + "33~", {Ex(90)}},
      {"Linux Shift-F8", CSI + "34~", {Ex(91)}},
  });
}

TEST(TerminalKeys, CursorKeysPlainShiftCtrlAlt) {
  struct Cursor {
    const char* name;
    std::string final;  // what follows CSI 1;m for the modified forms
    std::string plain;  // the plain form
    int scan[3];        // plain (and Shift), Ctrl, Alt
  };
  const Cursor keys[] = {
      {"Up", "A", CSI + "A", {72, 141, 152}},    {"Down", "B", CSI + "B", {80, 145, 160}},
      {"Right", "C", CSI + "C", {77, 116, 157}}, {"Left", "D", CSI + "D", {75, 115, 155}},
      {"Home", "H", CSI + "H", {71, 119, 151}},  {"End", "F", CSI + "F", {79, 117, 159}},
  };
  for (const Cursor& key : keys) {
    SCOPED_TRACE(key.name);
    EXPECT_EQ(Decode(key.plain), std::vector<Key>{Ex(key.scan[0])});
    EXPECT_EQ(Decode(SS3 + key.final), std::vector<Key>{Ex(key.scan[0])});  // application mode
    // Shift alone doesn't change a cursor key, hence the plain scan: 1;2A gives 72 as A does,
    // while 1;5A gives 141.
    EXPECT_EQ(Decode(CSI + "1;2" + key.final), std::vector<Key>{Ex(key.scan[0])});
    EXPECT_EQ(Decode(CSI + "1;5" + key.final), std::vector<Key>{Ex(key.scan[1])});
    EXPECT_EQ(Decode(CSI + "1;3" + key.final), std::vector<Key>{Ex(key.scan[2])});
  }
  // Here `final` holds the number before ~, and `plain` stays empty because the loop below builds
  // each form from that number.
  const Cursor numbered[] = {
      {"Home", "1", "", {71, 119, 151}}, {"End", "4", "", {79, 117, 159}},
      {"PgUp", "5", "", {73, 132, 153}}, {"PgDn", "6", "", {81, 118, 161}},
      {"Ins", "2", "", {82, 146, 162}},  {"Del", "3", "", {83, 147, 163}},
  };
  for (const Cursor& key : numbered) {
    SCOPED_TRACE(key.name);
    EXPECT_EQ(Decode(CSI + key.final + "~"), std::vector<Key>{Ex(key.scan[0])});
    EXPECT_EQ(Decode(CSI + key.final + ";2~"), std::vector<Key>{Ex(key.scan[0])});
    EXPECT_EQ(Decode(CSI + key.final + ";5~"), std::vector<Key>{Ex(key.scan[1])});
    EXPECT_EQ(Decode(CSI + key.final + ";3~"), std::vector<Key>{Ex(key.scan[2])});
  }
  // rxvt puts the modifier in the last byte instead of a parameter: $ is Shift, ^ is Ctrl and @ is
  // both. With both, Ctrl wins, so Del gives 147.
  Check({
      {"rxvt Home", CSI + "7~", {Ex(71)}},
      {"rxvt End", CSI + "8~", {Ex(79)}},
      {"rxvt Shift-Ins", CSI + "2$", {Ex(82)}},
      {"rxvt Ctrl-PgUp", CSI + "5^", {Ex(132)}},
      {"rxvt Ctrl-Shift-Del", CSI + "3@", {Ex(147)}},
  });
}

// One key press gives one scan, so the strongest modifier decides. For 1;8P, 8 - 1 = 7 sets all
// three bits and Alt wins: 104. For 1;6A, 6 - 1 = 5 is Shift with Ctrl, and Ctrl wins: 141.
TEST(TerminalKeys, SeveralModifiersTakeAltThenCtrlThenShift) {
  Check({
      {"Shift-Ctrl-Up is Ctrl-Up", CSI + "1;6A", {Ex(141)}},
      {"Ctrl-Alt-Left is Alt-Left", CSI + "1;7D", {Ex(155)}},
      {"Shift-Alt-Ctrl-F1 is Alt-F1", CSI + "1;8P", {Ex(104)}},
      {"Shift-Ctrl-F5 is Ctrl-F5", CSI + "15;6~", {Ex(98)}},
      {"Shift-Alt-F12 is Alt-F12", CSI + "24;4~", {Ex(140)}},
  });
}

TEST(TerminalKeys, CharactersAndControlKeys) {
  std::vector<Row> rows = {
      {"Enter", "\r", {Ch(13)}},
      {"Tab", "\t", {Ch(9)}},
      {"Backspace", "\x7f", {Ch(8)}},
      {"Ctrl-H", "\x08", {Ch(8)}},
      {"Ctrl-C", "\x03", {Ch(3)}},
      {"Ctrl-2", std::string(1, '\0'), {Ex(3)}},
      {"Shift-Tab", CSI + "Z", {Ex(15)}},
      {"letters and marks", "aZ~ ", {Ch('a'), Ch('Z'), Ch('~'), Ch(' ')}},
      {"a byte from 80h on an 8-bit terminal", "\x82", {Ch(0x82)}},
  };
  for (int letter = 1; letter <= 26; ++letter) {
    // These three already have rows above as Ctrl-H, Tab and Enter.
    if (letter == 8 || letter == 9 || letter == 13) continue;
    rows.push_back({"Ctrl with a letter", std::string(1, static_cast<char>(letter)), {Ch(letter)}});
  }
  Check(rows);
}

TEST(TerminalKeys, AltWithLettersDigitsMinusAndEquals) {
  const std::string rowsOfLetters[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const int firstScan[3] = {16, 30, 44};
  for (int row = 0; row < 3; ++row) {
    for (std::size_t i = 0; i < rowsOfLetters[row].size(); ++i) {
      // Scans follow the key's place on the keyboard, not the alphabet: x is at index 1 of the
      // third row, so 44 + 1 = 45.
      int scan = firstScan[row] + static_cast<int>(i);
      char letter = rowsOfLetters[row][i];
      SCOPED_TRACE(letter);
      EXPECT_EQ(Decode(std::string("\x1b") + letter), std::vector<Key>{Ex(scan)});
      // ESC O also begins SS3: as Alt-Shift-O it is known only when nothing follows.
      EXPECT_EQ(Decode(std::string("\x1b") + static_cast<char>(letter - 32), true),
                std::vector<Key>{Ex(scan)});
    }
  }
  // The literals are split because a digit right after \x1b would be read as part of the hex
  // escape. The digits follow the keyboard too, so 0 comes after 9, at 129.
  Check({
      {"Alt-1",
       "\x1b"
       "1",
       {Ex(120)}},
      {"Alt-9",
       "\x1b"
       "9",
       {Ex(128)}},
      {"Alt-0",
       "\x1b"
       "0",
       {Ex(129)}},
      {"Alt-minus", "\x1b-", {Ex(130)}},
      {"Alt-equals", "\x1b=", {Ex(131)}},
      {"Alt with a punctuation key gives nothing", "\x1b;", {}},
      {"Alt-Enter gives nothing", "\x1b\r", {}},
  });
}

TEST(TerminalKeys, LoneEscAndSequencesCutShort) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"Esc alone", "\x1b", {Ch(27)}},
      {"Esc Esc: Esc, then a second Esc", "\x1b\x1b", {Ch(27), Ch(27)}},
      {"Esc Esc then a letter: Esc, then Alt with it", "\x1b\x1bx", {Ch(27), Ex(45)}},
      {"ESC [ alone would be Alt-[", "\x1b[", {}},
      {"ESC O alone is Alt-O", "\x1bO", {Ex(24)}},
      {"a sequence cut short is dropped", "\x1b[1;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, true), c.keys);
  }
  // The same byte as the first case, but without the pause: TimeOut isn't called, so the held Esc
  // must not come out.
  EXPECT_EQ(Decode("\x1b"), std::vector<Key>{}) << "no key before the Esc time has passed";
}

// The letter after a sequence shows where the decoder took it to end: stopping early would let
// parameter bytes out as characters, and reading too far would swallow the letter. A control byte
// or a new escape ends the sequence at once and is itself decoded.
TEST(TerminalKeys, SequencesThatAreNoKeysAreReadToTheirEndAndDropped) {
  Check({
      {"SGR mouse report", CSI + "<0;10;5M" + "a", {Ch('a')}},
      {"focus in", CSI + "I" + "b", {Ch('b')}},
      {"device attributes", CSI + "?1;2c" + "c", {Ch('c')}},
      {"keypad 5 (begin)", CSI + "E" + "d", {Ch('d')}},
      {"unknown numbered key", CSI + "99~" + "e", {Ch('e')}},
      {"too many parameters", CSI + "1;2;3;4;5A" + "f", {Ch('f')}},
      {"a huge parameter", CSI + "123456789A" + "g", {Ch('g')}},
      {"a control byte cuts the sequence", CSI + "1\r", {Ch(13)}},
      {"an escape starts again", CSI + "1" + "\x1b" + "OP", {Ex(59)}},
      {"two keys in one read", CSI + "A" + SS3 + "P", {Ex(72), Ex(59)}},
  });
}

// A character comes out only with its last byte: C3 A9 is U+00E9, which is 82h in code page 437.
// When a character breaks off, its lead byte is dropped but the byte that broke it still counts,
// so C3 followed by a gives a.
TEST(TerminalKeys, Utf8CharactersBecomeTheirCodePage437Bytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"e acute", "\xc3\xa9", {Ch(0x82)}},
      {"box corner", "\xe2\x95\x94", {Ch(0xC9)}},
      {"no such glyph", "\xe2\x98\x83", {}},
      {"Alt with a non-ASCII character", "\x1b\xc3\xa9", {}},
      {"a broken character",
       "\xc3"
       "a",
       {Ch('a')}},
      {"not a lead byte",
       "\xff"
       "b",
       {Ch('b')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, false, true), c.keys);
  }
}

}  // namespace
