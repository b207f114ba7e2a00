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
};
Store store;

}  // namespace

void StartTextStore() {
  platform::MemoryBlock block = platform::ReserveTextStoreMemory();
  store = Store{block.base, block.size, 0};
  if (store.base == nullptr || store.capacity == 0) RaiseFailure(OUT_OF_MEMORY, "StartTextStore");
}

char* StoreReserve(int length) {
  std::size_t size = static_cast<std::size_t>(length);
  if (store.capacity - store.used < size) RaiseFailure(OUT_OF_STRING_SPACE, "StoreReserve");
  char* target = store.base + store.used;
  store.used += size;
  return target;
}

Text StoreCopy(const char* bytes, int length) {
  if (length == 0) return Text{};
  char* target = StoreReserve(length);
  __builtin_memcpy(target, bytes, static_cast<std::size_t>(length));
  return Text{target, length};
}

}  // namespace services
