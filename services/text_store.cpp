// services/text_store.cpp: the arena behind every text made at run time.
#include "services/text_store.h"

#include "platform/platform.h"
#include "services/error_numbers.h"
#include "services/failure.h"

namespace services {

// Hands out room from one block by moving `used_` forward. A growing text lies just past `used_`
// and joins the store only when finished, so abandoning it means forgetting its length.
// StartTextStore has to run first: until then the capacity is 0 and a request for even one byte
// fails.
TextStore textStore;

void TextStore::Full(const char* place) {
  RaiseFailure(OUT_OF_STRING_SPACE, place);
}

void TextStore::Start(char* base, std::size_t capacity) {
  *this = TextStore{};
  base_ = base;
  capacity_ = capacity;
}

void TextStore::BeginGrowing(const char* place) {
  CheckNoTextGrows();
  growingActive_ = true;
  growing_ = 0;
  growingPlace_ = place;
}

char* TextStore::GrowingRoom(int count) {
  if (!HasRoom(static_cast<std::size_t>(count))) Full(growingPlace_);
  return base_ + used_ + growing_;
}

Text TextStore::FinishGrowing() {
  // Made before `used_` moves, because the text's bytes begin at the old top.
  Text text{base_ + used_, static_cast<int>(growing_)};
  used_ += growing_;
  growing_ = 0;
  growingActive_ = false;
  return text;
}

void TextStore::AbandonGrowing() {
  growing_ = 0;
  growingActive_ = false;
}

void StartTextStore() {
  platform::MemoryBlock block = platform::ReserveTextStoreMemory();
  textStore.Start(block.base, block.size);
  if (block.base == nullptr || block.size == 0) RaiseFailure(OUT_OF_MEMORY, "StartTextStore");
}

Text StoreCopy(const char* bytes, int length) {
  // An empty text takes no room, so it is given even while another text grows.
  if (length == 0) return Text{};
  char* target = StoreReserve(length);
  __builtin_memcpy(target, bytes, static_cast<std::size_t>(length));
  return Text{target, length};
}

void AppendToGrowingText(char byte) {
  *GrowingTextRoom(1) = byte;
  ExtendGrowingText(1);
}

void AppendBytesToGrowingText(const char* bytes, int count) {
  char* room = GrowingTextRoom(count);
  __builtin_memcpy(room, bytes, static_cast<std::size_t>(count));
  ExtendGrowingText(count);
}

}  // namespace services
