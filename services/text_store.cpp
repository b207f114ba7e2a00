// services/text_store.cpp: the arena behind every text made at run time.
#include "services/text_store.h"

#include "platform/platform.h"
#include "services/error_numbers.h"
#include "services/failure.h"

namespace services {

TextStoreState textStore;

void StoreFull(const char* place) {
  RaiseFailure(OUT_OF_STRING_SPACE, place);
}

void StartTextStore() {
  platform::MemoryBlock block = platform::ReserveTextStoreMemory();
  textStore = TextStoreState{};
  textStore.base = block.base;
  textStore.capacity = block.size;
  if (textStore.base == nullptr || textStore.capacity == 0)
    RaiseFailure(OUT_OF_MEMORY, "StartTextStore");
}

Text StoreCopy(const char* bytes, int length) {
  if (length == 0) return Text{};
  char* target = StoreReserve(length);
  __builtin_memcpy(target, bytes, static_cast<std::size_t>(length));
  return Text{target, length};
}

void BeginGrowingText(const char* place) {
  textStore.growingActive = true;
  textStore.growing = 0;
  textStore.growingPlace = place;
}

char* GrowingTextRoom(int count) {
  if (!StoreHasRoom(static_cast<std::size_t>(count)))
    RaiseFailure(OUT_OF_STRING_SPACE, textStore.growingPlace);
  return textStore.base + textStore.used + textStore.growing;
}

void ExtendGrowingText(int count) {
  textStore.growing += static_cast<std::size_t>(count);
}

void AppendToGrowingText(char byte) {
  *GrowingTextRoom(1) = byte;
  textStore.growing += 1;
}

void AppendBytesToGrowingText(const char* bytes, int count) {
  char* room = GrowingTextRoom(count);
  __builtin_memcpy(room, bytes, static_cast<std::size_t>(count));
  textStore.growing += static_cast<std::size_t>(count);
}

int GrowingTextLength() {
  return static_cast<int>(textStore.growing);
}
const char* GrowingTextBytes() {
  return textStore.base + textStore.used;
}
void TruncateGrowingText(int length) {
  textStore.growing = static_cast<std::size_t>(length);
}

Text FinishGrowingText() {
  Text text{textStore.base + textStore.used, static_cast<int>(textStore.growing)};
  textStore.used += textStore.growing;
  textStore.growing = 0;
  textStore.growingActive = false;
  return text;
}

void AbandonGrowingText() {
  textStore.growing = 0;
  textStore.growingActive = false;
}

}  // namespace services
