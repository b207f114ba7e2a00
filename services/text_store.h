// services/text_store.h: where the bytes of texts live.
//
// One arena of fixed capacity, taken from the platform at the start of the run.
// Texts are immutable and the run is one pass, so the store only grows; when it is
// full, the operation that needed room fails with 14. One text at a time may grow at
// the top of the store (a line being read, a path being built); a failure abandons it.
#pragma once

#include "services/text.h"

namespace services {

// The store, reached through the functions below. Its state is its own; the
// reservations are inline, since every line of a file passes them (with the table's
// entry found last and the inline writes: one device of doc/SPEED.md's table).
// Speed-critical: benchmark any change with bench/compare.
class TextStore {
 public:
  bool HasRoom(std::size_t count) const { return capacity_ - used_ - growing_ >= count; }

  char* Reserve(int length, const char* place) {
    CheckNoTextGrows();
    std::size_t size = static_cast<std::size_t>(length);
    if (!HasRoom(size)) Full(place);
    char* target = base_ + used_;
    used_ += size;
    return target;
  }

  void* ReserveAligned(int size, int alignment) {
    // Alignments are powers of two: the padding is the address's low bits to the next.
    std::size_t address = reinterpret_cast<std::size_t>(base_ + used_);
    std::size_t padding = (0 - address) & (static_cast<std::size_t>(alignment) - 1);
    if (!HasRoom(padding + static_cast<std::size_t>(size))) Full("StoreReserve");
    used_ += padding;
    return Reserve(size, "StoreReserve");
  }

  void Start(char* base, std::size_t capacity);
  [[noreturn]] static void Full(const char* place);

  // The growing text: it starts at the top of the store and holds `growing_` bytes.
  void BeginGrowing(const char* place);
  char* GrowingRoom(int count);
  void Extend(int count) { growing_ += static_cast<std::size_t>(count); }
  int GrowingLength() const { return static_cast<int>(growing_); }
  const char* GrowingBytes() const { return base_ + used_; }
  void Truncate(int length) { growing_ = static_cast<std::size_t>(length); }
  Text FinishGrowing();
  void AbandonGrowing();

 private:
  // One text at a time may grow, at the top of the store: another begun, or a text
  // reserved, while one grows would take its bytes. That is a fault of the program
  // itself, which stops there before the bytes are mixed.
  void CheckNoTextGrows() const {
    if (growingActive_) __builtin_trap();
  }

  char* base_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  bool growingActive_ = false;
  std::size_t growing_ = 0;
  const char* growingPlace_ = nullptr;
};
extern TextStore textStore;

// Takes the store's memory from the platform; 7 when the host gives none.
void StartTextStore();

// Room for a new text of `length` bytes, for the caller to fill before it hands the
// text out; 14 when there is no room.
inline char* StoreReserve(int length) {
  return textStore.Reserve(length, "StoreReserve");
}

// Room for a record of `size` bytes aligned to `alignment`, a power of two; 14 when
// there is none.
inline void* StoreReserveAligned(int size, int alignment) {
  return textStore.ReserveAligned(size, alignment);
}

// A new text holding a copy of the bytes; 14 when there is no room.
Text StoreCopy(const char* bytes, int length);

// The same at the top of the store, as a growing text given the bytes in one step
// would end; 14 for `place` when there is no room.
inline Text StoreCopyAsGrown(const char* bytes, int length, const char* place) {
  char* target = textStore.Reserve(length, place);
  __builtin_memcpy(target, bytes, static_cast<std::size_t>(length));
  return Text{target, length};
}

// ---- The growing text ----

// `place` names the operation for a failure while the text grows.
inline void BeginGrowingText(const char* place) {
  textStore.BeginGrowing(place);
}
void AppendToGrowingText(char byte);
// The bytes after the text, in one step; 14 when there is no room.
void AppendBytesToGrowingText(const char* bytes, int count);
// Room for `count` more bytes after the text (14 when there is none); the caller
// writes into it and then extends the text by what it wrote.
inline char* GrowingTextRoom(int count) {
  return textStore.GrowingRoom(count);
}
inline void ExtendGrowingText(int count) {
  textStore.Extend(count);
}
inline int GrowingTextLength() {
  return textStore.GrowingLength();
}
inline const char* GrowingTextBytes() {
  return textStore.GrowingBytes();
}
inline void TruncateGrowingText(int length) {
  textStore.Truncate(length);
}
// The text as it stands becomes an ordinary text of the store.
inline Text FinishGrowingText() {
  return textStore.FinishGrowing();
}
// Gives the room of an unfinished growing text back; nothing when none grows.
inline void AbandonGrowingText() {
  textStore.AbandonGrowing();
}

}  // namespace services
