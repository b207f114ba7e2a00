// platform/common/name_digest.h: the digest that a long name's shortened form keeps, so
// that two long names which share their beginning still get provisional names of
// their own. For the back ends whose hosts have long names.
#pragma once

#include <cstdint>

namespace platform::common {

// FNV-1a, 64 bits, of the bytes up to the NUL.
constexpr std::uint64_t NameDigest(const char* name) {
  std::uint64_t digest = 14695981039346656037ull;
  for (; *name != 0; ++name) {
    digest ^= static_cast<unsigned char>(*name);
    digest *= 1099511628211ull;
  }
  return digest;
}

}  // namespace platform::common
