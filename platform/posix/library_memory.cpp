// platform/posix/library_memory.cpp: the memory the C library asks for. The program
// itself allocates nothing; the C library does, for itself: a few small blocks to read
// the time zone (its file's stream, buffer and rules), a directory's buffer while a
// wildcard is listed. They come from an arena in the program's own memory, a block too
// large for what is left of it from a mapping of its own, so that a run never sets up
// the C library's heap (its random key, the break moved twice, its first pages). The
// functions take the C library's names, and so its callers, in the program alone.
// Under a sanitizer, the sanitizer's allocator stands in instead.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "platform/posix/large_arrays.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

constexpr size_t ARENA_BYTES = 64 * 1024;
constexpr size_t PAGE_BYTES = 4096;
constexpr size_t ALIGNMENT = 16;  // as the C library's own blocks are aligned

// Before each block: the room the caller may use, and for a block mapped apart the
// length of its mapping (0 for one in the arena). A pointer from anywhere else is left
// alone by free.
struct BlockHeader {
  size_t room;
  size_t mapping;
};
static_assert(sizeof(BlockHeader) == ALIGNMENT);

LARGE_ARRAY alignas(PAGE_BYTES) unsigned char arena[ARENA_BYTES];
size_t arenaUsed = 0;

BlockHeader* HeaderOf(void* block) {
  return static_cast<BlockHeader*>(block) - 1;
}

bool InArena(const void* block) {
  auto at = static_cast<const unsigned char*>(block);
  return at > arena && at <= arena + ARENA_BYTES;
}

bool RoundUp(size_t size, size_t unit, size_t& rounded) {
  if (size > SIZE_MAX - unit) return false;
  rounded = (size + unit - 1) & ~(unit - 1);
  return true;
}

// A block of `size` bytes at a multiple of `alignment` (a power of two, at most a page).
void* Take(size_t size, size_t alignment) {
  size_t room = 0;
  if (!RoundUp(size == 0 ? 1 : size, ALIGNMENT, room)) {
    errno = ENOMEM;
    return nullptr;
  }
  size_t start = 0;
  if (RoundUp(arenaUsed + sizeof(BlockHeader), alignment, start) && start <= ARENA_BYTES &&
      room <= ARENA_BYTES - start) {
    auto block = static_cast<void*>(arena + start);
    *HeaderOf(block) = BlockHeader{room, 0};
    arenaUsed = start + room;
    return block;
  }
  size_t offset = alignment > ALIGNMENT ? alignment : ALIGNMENT;
  size_t mapping = 0;
  if (room > SIZE_MAX - offset || !RoundUp(room + offset, PAGE_BYTES, mapping)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* mapped = mmap(nullptr, mapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    errno = ENOMEM;
    return nullptr;
  }
  auto block = static_cast<void*>(static_cast<unsigned char*>(mapped) + offset);
  *HeaderOf(block) = BlockHeader{room, mapping};
  return block;
}

bool ValidAlignment(size_t alignment) {
  return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment <= PAGE_BYTES;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
  return Take(size, ALIGNMENT);
}

// The arena's last block gives its room back; a mapped block its mapping. The rest of
// the arena is used once.
void free(void* block) noexcept {
  if (block == nullptr) return;
  BlockHeader* header = HeaderOf(block);
  if (InArena(block)) {
    auto at = static_cast<unsigned char*>(block);
    if (at + header->room == arena + arenaUsed)
      arenaUsed = static_cast<size_t>(reinterpret_cast<unsigned char*>(header) - arena);
    return;
  }
  auto mapped = reinterpret_cast<uintptr_t>(block) & ~uintptr_t{PAGE_BYTES - 1};
  size_t offset = reinterpret_cast<uintptr_t>(block) - mapped;
  if (header->mapping == 0 || header->mapping % PAGE_BYTES != 0 || offset < ALIGNMENT ||
      header->room > header->mapping - offset)
    return;
  munmap(reinterpret_cast<void*>(mapped), header->mapping);
}

void* calloc(size_t count, size_t size) noexcept {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = Take(count * size, ALIGNMENT);
  if (block != nullptr) memset(block, 0, count * size);  // the arena's room may be used again
  return block;
}

void* realloc(void* block, size_t size) noexcept {
  if (block == nullptr) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  BlockHeader* header = HeaderOf(block);
  if (size <= header->room) return block;
  auto at = static_cast<unsigned char*>(block);
  size_t room = 0;
  if (InArena(block) && at + header->room == arena + arenaUsed && RoundUp(size, ALIGNMENT, room) &&
      room <= static_cast<size_t>(arena + ARENA_BYTES - at)) {
    header->room = room;
    arenaUsed = static_cast<size_t>(at - arena) + room;
    return block;
  }
  void* moved = Take(size, ALIGNMENT);
  if (moved == nullptr) return nullptr;
  memcpy(moved, block, header->room);
  free(block);
  return moved;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  if (!ValidAlignment(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  return Take(size, alignment);
}

void* memalign(size_t alignment, size_t size) noexcept {
  return aligned_alloc(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
  if (!ValidAlignment(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* taken = Take(size, alignment);
  if (taken == nullptr) return ENOMEM;
  *block = taken;
  return 0;
}

void* valloc(size_t size) noexcept {
  return Take(size, PAGE_BYTES);
}

void* pvalloc(size_t size) noexcept {
  size_t pages = 0;
  if (!RoundUp(size, PAGE_BYTES, pages)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Take(pages, PAGE_BYTES);
}

size_t malloc_usable_size(void* block) noexcept {
  return block == nullptr ? 0 : HeaderOf(block)->room;
}

}  // extern "C"

#endif
