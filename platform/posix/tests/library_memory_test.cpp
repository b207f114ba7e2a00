// The memory the C library asks for, from the program's arena: this test program is
// linked with it, so that everything here (the test framework and the C++ library
// included) takes its memory from it, as the C library does in the program.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool OWN_ALLOCATOR = false;  // the sanitizer's stands in for it
#else
constexpr bool OWN_ALLOCATOR = true;
#endif

class LibraryMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OWN_ALLOCATOR) GTEST_SKIP() << "under a sanitizer its allocator stands in";
  }
};

bool AlignedTo(const void* block, size_t alignment) {
  return reinterpret_cast<uintptr_t>(block) % alignment == 0;
}

// Blocks of every size that the arena holds and that it does not, alive together:
// each keeps its own bytes, whatever is taken and given back around it.
TEST_F(LibraryMemory, BlocksKeepTheirBytesWhileOthersComeAndGo) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 472, 4096, 5000, 40000, 70000, 300000};
  std::vector<unsigned char*> blocks;
  for (int round = 0; round < 3; ++round) {
    for (size_t size : sizes) {
      auto block = static_cast<unsigned char*>(malloc(size));
      ASSERT_NE(block, nullptr) << size;
      EXPECT_TRUE(AlignedTo(block, 16)) << size;
      EXPECT_GE(malloc_usable_size(block), size);
      memset(block, static_cast<int>(blocks.size() & 0xFF), size);
      blocks.push_back(block);
    }
    // Every other block given back, the last first.
    for (size_t i = blocks.size(); i-- > 0;) {
      if (i % 2 == 1) {
        free(blocks[i]);
        blocks[i] = nullptr;
      }
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] == nullptr) continue;
    size_t size = sizes[i % (sizeof sizes / sizeof sizes[0])];
    for (size_t at = 0; at < size; ++at)
      ASSERT_EQ(blocks[i][at], static_cast<unsigned char>(i & 0xFF)) << i << " at " << at;
    free(blocks[i]);
  }
}

TEST_F(LibraryMemory, GrowingABlockKeepsItsBytes) {
  for (size_t step : {size_t{8}, size_t{1000}, size_t{50000}}) {
    SCOPED_TRACE(step);
    char* block = nullptr;
    std::string expected;
    for (int i = 0; i < 12; ++i) {
      block = static_cast<char*>(realloc(block, expected.size() + step));
      ASSERT_NE(block, nullptr);
      ASSERT_EQ(std::memcmp(block, expected.data(), expected.size()), 0);
      for (size_t at = 0; at < step; ++at) {
        char byte = static_cast<char>('a' + (i + at) % 26);
        block[expected.size()] = byte;
        expected += byte;
      }
    }
    block = static_cast<char*>(realloc(block, 3));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 3), expected.substr(0, 3));
    EXPECT_EQ(realloc(block, 0), nullptr);  // given back
  }
}

// Room given back and taken again reads as zeros through calloc.
TEST_F(LibraryMemory, ClearedBlocksAreZeroAfterReuse) {
  for (size_t size : {size_t{64}, size_t{3000}, size_t{100000}}) {
    void* used = malloc(size);
    ASSERT_NE(used, nullptr);
    memset(used, 0xAB, size);
    free(used);
    auto cleared = static_cast<unsigned char*>(calloc(size / 8, 8));
    ASSERT_NE(cleared, nullptr);
    for (size_t at = 0; at < size; ++at) ASSERT_EQ(cleared[at], 0) << size << " at " << at;
    free(cleared);
  }
  volatile size_t many = SIZE_MAX / 2;  // a count whose size overflows
  errno = 0;
  EXPECT_EQ(calloc(many, 4), nullptr);
  EXPECT_EQ(errno, ENOMEM);
}

TEST_F(LibraryMemory, AlignedBlocks) {
  for (size_t alignment : {size_t{16}, size_t{64}, size_t{256}, size_t{4096}}) {
    for (size_t size : {size_t{1}, size_t{5000}, size_t{90000}}) {
      SCOPED_TRACE(std::to_string(alignment) + " " + std::to_string(size));
      void* block = aligned_alloc(alignment, size);
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(AlignedTo(block, alignment));
      memset(block, 1, size);
      void* other = nullptr;
      ASSERT_EQ(posix_memalign(&other, alignment, size), 0);
      EXPECT_TRUE(AlignedTo(other, alignment));
      free(other);
      free(block);
    }
  }
  void* block = nullptr;
  volatile size_t notAPowerOfTwo = 24;  // a value the compiler does not refuse itself
  EXPECT_EQ(posix_memalign(&block, notAPowerOfTwo, 10), EINVAL);
  EXPECT_EQ(aligned_alloc(notAPowerOfTwo / 8, 10), nullptr);
}

// A block that the C library's own allocator gave is none of the arena's to take back.
TEST_F(LibraryMemory, AForeignBlockIsLeftAlone) {
  auto foreign = static_cast<char*>(__libc_malloc(100));
  ASSERT_NE(foreign, nullptr);
  strcpy(foreign, "the C library's own");
  void (*volatile release)(void*) = free;  // the compiler takes no block for freed
  release(foreign);
  void* taken = malloc(100);
  EXPECT_STREQ(foreign, "the C library's own");
  free(taken);
  __libc_free(foreign);
}

// The zone read with the arena's memory gives the zone's time: its offset from UTC.
TEST_F(LibraryMemory, TheZoneIsReadWithIt) {
  struct Case {
    const char* zone;
    long offset;  // seconds east of UTC on 15 January 2026
  };
  const Case cases[] = {{"UTC", 0},
                        {"Asia/Kathmandu", 20700},
                        {"America/St_Johns", -12600},
                        {"EST5EDT,M3.2.0,M11.1.0", -18000},
                        {"<+0530>-5:30", 19800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    setenv("TZ", c.zone, 1);
    tzset();
    time_t moment = 1768478400;  // 2026-01-15 12:00 UTC
    tm local{};
    ASSERT_NE(localtime_r(&moment, &local), nullptr);
    if (std::strcmp(local.tm_zone, "UTC") == 0 && c.offset != 0) continue;  // zone missing
    EXPECT_EQ(local.tm_gmtoff, c.offset);
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
