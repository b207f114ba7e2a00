// services/text_store.cpp: the arena behind every text made at run time.
#include "services/text_store.h"

#include "platform/platform.h"
#include "services/error_numbers.h"
#include "services/failure.h"

namespace services {
namespace {

struct Store {
  char* base = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  // The growing text starts at `used` and holds `growing` bytes.
  bool growingActive = false;
  std::size_t growing = 0;
  const char* growingPlace = nullptr;
};
Store store;

bool HasRoom(std::size_t count) {
  return store.capacity - store.used - store.growing >= count;
}

}  // namespace

void StartTextStore() {
  platform::MemoryBlock block = platform::ReserveTextStoreMemory();
  store = Store{};
  store.base = block.base;
  store.capacity = block.size;
  if (store.base == nullptr || store.capacity == 0) RaiseFailure(OUT_OF_MEMORY, "StartTextStore");
}

char* StoreReserve(int length) {
  std::size_t size = static_cast<std::size_t>(length);
  if (!HasRoom(size)) RaiseFailure(OUT_OF_STRING_SPACE, "StoreReserve");
  char* target = store.base + store.used;
  store.used += size;
  return target;
}

void* StoreReserveAligned(int size, int alignment) {
  // Alignments are powers of two: the padding is the address's low bits to the next one.
  std::size_t address = reinterpret_cast<std::size_t>(store.base + store.used);
  std::size_t padding = (0 - address) & (static_cast<std::size_t>(alignment) - 1);
  if (!HasRoom(padding + static_cast<std::size_t>(size)))
    RaiseFailure(OUT_OF_STRING_SPACE, "StoreReserve");
  store.used += padding;
  return StoreReserve(size);
}

Text StoreCopy(const char* bytes, int length) {
  if (length == 0) return Text{};
  char* target = StoreReserve(length);
  __builtin_memcpy(target, bytes, static_cast<std::size_t>(length));
  return Text{target, length};
}

Text StoreCopyAsGrown(const char* bytes, int length, const char* place) {
  std::size_t size = static_cast<std::size_t>(length);
  if (!HasRoom(size)) RaiseFailure(OUT_OF_STRING_SPACE, place);
  char* target = store.base + store.used;
  __builtin_memcpy(target, bytes, size);
  store.used += size;
  return Text{target, length};
}

void BeginGrowingText(const char* place) {
  store.growingActive = true;
  store.growing = 0;
  store.growingPlace = place;
}

char* GrowingTextRoom(int count) {
  if (!HasRoom(static_cast<std::size_t>(count)))
    RaiseFailure(OUT_OF_STRING_SPACE, store.growingPlace);
  return store.base + store.used + store.growing;
}

void ExtendGrowingText(int count) {
  store.growing += static_cast<std::size_t>(count);
}

void AppendToGrowingText(char byte) {
  *GrowingTextRoom(1) = byte;
  store.growing += 1;
}

void AppendBytesToGrowingText(const char* bytes, int count) {
  char* room = GrowingTextRoom(count);
  __builtin_memcpy(room, bytes, static_cast<std::size_t>(count));
  store.growing += static_cast<std::size_t>(count);
}

int GrowingTextLength() {
  return static_cast<int>(store.growing);
}
const char* GrowingTextBytes() {
  return store.base + store.used;
}
void TruncateGrowingText(int length) {
  store.growing = static_cast<std::size_t>(length);
}

Text FinishGrowingText() {
  Text text{store.base + store.used, static_cast<int>(store.growing)};
  store.used += store.growing;
  store.growing = 0;
  store.growingActive = false;
  return text;
}

void AbandonGrowingText() {
  store.growing = 0;
  store.growingActive = false;
}

}  // namespace services
