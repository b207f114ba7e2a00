// platform/dos/memory_functions.cpp: the memory functions the compiler calls, since
// there is no C library: copies and fills with the string instructions (ES = DS).
#include <cstddef>

extern "C" {

// Copies and fills use string instructions, comparison and search plain loops; memmove relies on
// memcpy running upwards.
void* memcpy(void* target, const void* source, std::size_t count) {
  void* start = target;
  asm volatile("cld\n\trep movsb" : "+D"(target), "+S"(source), "+c"(count) : : "memory");
  return start;
}

void* memmove(void* target, const void* source, std::size_t count) {
  // Going upwards, each source byte is read before the copy overwrites it.
  if (target <= source) return memcpy(target, source, count);
  // Downwards otherwise: 4 bytes from 100 to 102 begin with 103 to 105, so 102 and 103 are read
  // before they change.
  char* to = static_cast<char*>(target) + count - 1;
  const char* from = static_cast<const char*>(source) + count - 1;
  // Compiled code expects the direction flag clear, hence the closing cld.
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  return target;
}

void* memset(void* target, int value, std::size_t count) {
  void* start = target;
  // Only AL, the low byte of value, is stored.
  asm volatile("cld\n\trep stosb" : "+D"(target), "+c"(count) : "a"(value) : "memory");
  return start;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  // Unsigned, so 80h ranks above 7Fh.
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* bytes, int value, std::size_t count) {
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    // The cast lets -1 match FFh.
    if (at[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(at + i);
  }
  return nullptr;
}
}
