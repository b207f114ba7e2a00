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

// Where the tail's text lies in the first `length` raw bytes: after the leading blanks,
// up to the first CR or NUL. The one reading of the tail's bytes.
struct TailSpan {
  int start;
  int end;
};
TailSpan ScanTail(const char* bytes, int length) {
  int start = 0;
  while (start < length && bytes[start] == ' ') ++start;
  int end = start;
  while (end < length && bytes[end] != '\r' && bytes[end] != '\0') ++end;
  return TailSpan{start, end};
}

// A text holds at most MAX_TEXT_LENGTH bytes; a longer tail is cut there, as DOS cuts
// its own at 126.
int LengthTaken(platform::RawBytes raw) {
  return raw.length < MAX_TEXT_LENGTH ? raw.length : MAX_TEXT_LENGTH;
}

// The tail by the same rules with no letter raised.
Text TypedTail(platform::RawBytes raw) {
  TailSpan span = ScanTail(raw.data, LengthTaken(raw));
  return Text{raw.data + span.start, span.end - span.start};
}

// The whole raw tail, uncut, without its trailing blanks either: what the command line
// asks for.
Text TrimmedRawTail() {
  platform::RawBytes raw = platform::CommandTailBytes();
  TailSpan span = ScanTail(raw.data, raw.length);
  while (span.end > span.start && raw.data[span.end - 1] == ' ') --span.end;
  return Text{raw.data + span.start, span.end - span.start};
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
  TailSpan span = ScanTail(tail, length);
  for (int i = span.start; i < span.end; ++i) target[i - span.start] = Raised(tail[i]);
  return span.end - span.start;
}

Text CommandTail() {
  if (cache.taken) return cache.text;
  platform::RawBytes raw = platform::CommandTailBytes();
  int length = LengthTaken(raw);
  char* target = StoreReserve(length);
  cache.text = Text{target, PrepareCommandTail(raw.data, length, target)};
  cache.typed = TypedTail(platform::CommandTailNameBytes());
  cache.taken = true;
  return cache.text;
}

GivenPath CommandTailPath() {
  Text text = CommandTail();
  return GivenPath{text, cache.typed};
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
  // The closing parts, each ended by LF, in their order.
  Text parts[4] = {};
  int from = 0;
  int part = 0;
  for (int at = 0; at < host.closingParts.length && part < 4; ++at) {
    if (host.closingParts.data[at] != '\n') continue;
    parts[part++] = Text{host.closingParts.data + from, at - from};
    from = at + 1;
  }
  return HostHelp{text(host.command),
                  text(host.examplePath),
                  parts[0],
                  parts[1],
                  parts[2],
                  parts[3],
                  text(host.lineFeedsNote),
                  text(host.windowClosingLine),
                  text(host.textLineEnd)};
}

void StartCommandTail() {
  cache = TailCache{};
}

}  // namespace services
