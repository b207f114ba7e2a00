// fuzz/key_decoder_fuzzer.cpp: any bytes from a terminal decode into keys of the PC's
// shape (a character, or NUL and a scan code), and the decoder always comes to rest.
// The byte FEh stands for the Esc time passing with no byte; the first byte chooses
// UTF-8.
#include <cstdint>

#include "platform/posix/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  platform::posix::TerminalKeyDecoder decoder((data[0] & 1) != 0);
  std::size_t keys = 0;
  auto check = [&](platform::posix::DecodedKey decoded) {
    if (!decoded.present) return;
    ++keys;
    bool character = decoded.key.character != 0 && decoded.key.scanCode == 0;
    bool extended = decoded.key.character == 0 && decoded.key.scanCode != 0;
    if (!character && !extended) __builtin_trap();
  };
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFE) {
      if (decoder.AwaitingMore()) check(decoder.TimeOut());
      continue;
    }
    check(decoder.Take(data[i]));
  }
  if (decoder.AwaitingMore()) check(decoder.TimeOut());
  if (decoder.AwaitingMore()) __builtin_trap();
  if (keys > size * 2) __builtin_trap();
  return 0;
}
