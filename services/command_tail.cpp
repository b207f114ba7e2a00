// services/command_tail.cpp: CommandTail.
#include "services/command_tail.h"

#include "platform/platform.h"
#include "services/text_store.h"

namespace services {
namespace {

struct TailCache {
  bool taken = false;
  Text text;
};
TailCache cache;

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
  cache.taken = true;
  return cache.text;
}

void StartCommandTail() {
  cache = TailCache{};
}

}  // namespace services
