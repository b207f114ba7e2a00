// services/text_store.h: where the bytes of texts live.
//
// One arena of fixed capacity, taken from the platform at the start of the run.
// Texts are immutable and the run is one pass, so the store only grows; when it is
// full, the operation that needed room fails with 14. One text at a time may grow at
// the top of the store (a line being read, a path being built); a failure abandons it.
#pragma once

#include "services/text.h"

namespace services {

// The store as it stands. Visible for the reservations below, which every line of a
// file passes; changed only by the operations of this file.
struct TextStoreState {
  char* base = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  // The growing text starts at `used` and holds `growing` bytes.
  bool growingActive = false;
  std::size_t growing = 0;
  const char* growingPlace = nullptr;
};
extern TextStoreState textStore;

// 14, for `place`.
[[noreturn]] void StoreFull(const char* place);

inline bool StoreHasRoom(std::size_t count) {
  return textStore.capacity - textStore.used - textStore.growing >= count;
}

// Takes the store's memory from the platform; 7 when the host gives none.
void StartTextStore();

// Room for a new text of `length` bytes, for the caller to fill before it hands the
// text out; 14 when there is no room.
inline char* StoreReserve(int length) {
  std::size_t size = static_cast<std::size_t>(length);
  if (!StoreHasRoom(size)) StoreFull("StoreReserve");
  char* target = textStore.base + textStore.used;
  textStore.used += size;
  return target;
}

// Room for a record of `size` bytes aligned to `alignment`, a power of two; 14 when
// there is none.
inline void* StoreReserveAligned(int size, int alignment) {
  // Alignments are powers of two: the padding is the address's low bits to the next one.
  std::size_t address = reinterpret_cast<std::size_t>(textStore.base + textStore.used);
  std::size_t padding = (0 - address) & (static_cast<std::size_t>(alignment) - 1);
  if (!StoreHasRoom(padding + static_cast<std::size_t>(size))) StoreFull("StoreReserve");
  textStore.used += padding;
  return StoreReserve(size);
}

// A new text holding a copy of the bytes; 14 when there is no room.
Text StoreCopy(const char* bytes, int length);

// The same at the top of the store, as a growing text given the bytes in one step
// would end (no text grows meanwhile); 14 for `place` when there is no room.
inline Text StoreCopyAsGrown(const char* bytes, int length, const char* place) {
  std::size_t size = static_cast<std::size_t>(length);
  if (!StoreHasRoom(size)) StoreFull(place);
  char* target = textStore.base + textStore.used;
  __builtin_memcpy(target, bytes, size);
  textStore.used += size;
  return Text{target, length};
}

// ---- The growing text ----

// `place` names the operation for a failure while the text grows.
void BeginGrowingText(const char* place);
void AppendToGrowingText(char byte);
// The bytes after the text, in one step; 14 when there is no room.
void AppendBytesToGrowingText(const char* bytes, int count);
// Room for `count` more bytes after the text (14 when there is none); the caller
// writes into it and then extends the text by what it wrote.
char* GrowingTextRoom(int count);
void ExtendGrowingText(int count);
int GrowingTextLength();
const char* GrowingTextBytes();
void TruncateGrowingText(int length);
// The text as it stands becomes an ordinary text of the store.
Text FinishGrowingText();
// Gives the room of an unfinished growing text back; nothing when none grows.
void AbandonGrowingText();

}  // namespace services
