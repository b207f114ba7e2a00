// services/command_tail.cpp: CommandTail.
#include "services/command_tail.h"

#include "platform/platform.h"
#include "services/text_store.h"

namespace services {
namespace {

struct TailCache {
  bool taken = false;
  Text text;
  Text typed;  // the same tail, letters as typed, spelt as the host spells names
};
TailCache cache;

// The raw tail without its leading and trailing blanks, up to the first CR or NUL.
Text TrimmedRawTail() {
  platform::RawBytes raw = platform::CommandTailBytes();
  int start = 0;
  int end = 0;
  while (end < raw.length && raw.data[end] != '\r' && raw.data[end] != '\0') ++end;
  while (start < end && raw.data[start] == ' ') ++start;
  while (end > start && raw.data[end - 1] == ' ') --end;
  return Text{raw.data + start, end - start};
}

// The tail by the same rules with no letter raised: the raw bytes after the leading
// blanks, up to the first CR or NUL.
Text TypedTail(platform::RawBytes raw) {
  int length = raw.length < MAX_TEXT_LENGTH ? raw.length : MAX_TEXT_LENGTH;
  int start = 0;
  while (start < length && raw.data[start] == ' ') ++start;
  int end = start;
  while (end < length && raw.data[end] != '\r' && raw.data[end] != '\0') ++end;
  return Text{raw.data + start, end - start};
}

bool SameBytes(Text a, const char* b) {
  int i = 0;
  for (; i < a.length; ++i) {
    if (b[i] != a.data[i]) return false;
  }
  return b[i] == 0;
}

}  // namespace

int PrepareCommandTail(const char* tail, int length, char* target) {
  int start = 0;
  while (start < length && tail[start] == ' ') ++start;
  int count = 0;
  for (int i = start; i < length; ++i) {
    char byte = tail[i];
    if (byte == '\r' || byte == '\0') break;
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    target[count++] = byte;
  }
  return count;
}

Text CommandTail() {
  if (cache.taken) return cache.text;
  platform::RawBytes raw = platform::CommandTailBytes();
  // A text holds at most MAX_TEXT_LENGTH bytes; a longer tail is cut there, as DOS
  // cuts its own at 126.
  int length = raw.length < MAX_TEXT_LENGTH ? raw.length : MAX_TEXT_LENGTH;
  char* target = StoreReserve(length);
  cache.text = Text{target, PrepareCommandTail(raw.data, length, target)};
  cache.typed = TypedTail(platform::CommandTailNameBytes());
  cache.taken = true;
  return cache.text;
}

Text TypedCommandTail() {
  CommandTail();
  return cache.typed;
}

Text TakenCommandTailAsTyped() {
  return cache.taken ? cache.typed : Text{};
}

CommandRequest RequestedByCommandLine() {
  switch (platform::ReadCommandLine()) {
    case platform::CommandLineAsks::ByTail:
      break;
    case platform::CommandLineAsks::Reply:
      return CommandRequest::Reply;
    case platform::CommandLineAsks::Help:
      return CommandRequest::Help;
    case platform::CommandLineAsks::Version:
      return CommandRequest::Version;
  }
  Text asked = TrimmedRawTail();
  if (SameBytes(asked, "--help") || SameBytes(asked, "-h") || SameBytes(asked, "/?"))
    return CommandRequest::Help;
  if (SameBytes(asked, "--version") || SameBytes(asked, "-V")) return CommandRequest::Version;
  return CommandRequest::Reply;
}

HostHelp HostHelpTexts() {
  platform::HostHelp host = platform::HostHelpTexts();
  auto text = [](platform::RawBytes bytes) { return Text{bytes.data, bytes.length}; };
  return HostHelp{text(host.command), text(host.examplePath), text(host.closingRows),
                  text(host.lineFeedsNote), text(host.windowClosingLine)};
}

void StartCommandTail() {
  cache = TailCache{};
}

}  // namespace services
