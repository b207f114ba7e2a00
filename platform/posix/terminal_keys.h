// platform/posix/terminal_keys.h: the bytes a terminal sends for a key, taken back to
// the key as the PC BIOS reports it.
//
// xterm-like terminals, tmux, rxvt and the Linux console send a function, cursor or
// Alt key as an escape sequence; the decoder gives each as character 0 and the BIOS
// scan code (F1: 0/59), an ordinary key as its character (Backspace as 8), and drops
// sequences it does not know, read to their final byte. A lone Esc is known only when
// no further byte comes within a short time: the caller then calls TimeOut().
#pragma once

#include "platform/platform.h"

namespace platform::posix {

struct DecodedKey {
  bool present = false;
  PcKey key{};
};

class TerminalKeyDecoder {
 public:
  // With `utf8`, bytes from 80h on are UTF-8 and a typed character is given as its
  // code page 437 byte (or dropped); otherwise every byte is a character of its own.
  constexpr explicit TerminalKeyDecoder(bool utf8 = false) : utf8_(utf8) {}

  DecodedKey Take(unsigned char byte);

  // No further byte came within the Esc time.
  DecodedKey TimeOut();

  // Inside a sequence: more bytes, or the Esc time, decide what the key is.
  bool AwaitingMore() const { return state_ != State::Ground; }

  void Reset();

 private:
  enum class State { Ground, Escape, Csi, CsiLinuxFunction, Ss3, Utf8 };
  static constexpr int MAX_PARAMETERS = 4;

  DecodedKey TakeInGround(unsigned char byte);
  DecodedKey TakeAfterEscape(unsigned char byte);
  DecodedKey TakeInSequence(unsigned char byte);
  DecodedKey TakeUtf8Continuation(unsigned char byte);
  DecodedKey StartUtf8(unsigned char byte, bool afterEscape);
  void StartSequence(State state);
  void AddDigit(unsigned char digit);
  DecodedKey FinishCsi(unsigned char final);
  DecodedKey FinishSs3(unsigned char final);
  int Parameter(int index, int absent) const;

  bool utf8_;
  State state_ = State::Ground;
  int parameters_[MAX_PARAMETERS] = {};
  int parameterCount_ = 0;
  bool unusable_ = false;  // private marker, odd intermediate or too many parameters
  bool sawAnyByte_ = false;
  unsigned codePoint_ = 0;
  int utf8Remaining_ = 0;
  bool utf8Dropped_ = false;
};

}  // namespace platform::posix
