// platform/common/name_digest.h: the digest that a long name's shortened form keeps, so
// that two long names which share their beginning still get provisional names of
// their own. For the back ends whose hosts have long names, in the units the host
// spells them in (bytes on Linux, UTF-16 on Windows).
#pragma once

#include <cstdint>
#include <type_traits>

namespace platform::common {

// FNV-1a, 64 bits, of the units up to the terminating 0, each taken as unsigned.
template <typename Unit>
constexpr std::uint64_t NameDigest(const Unit* name) {
  std::uint64_t digest = 14695981039346656037ull;
  for (; *name != 0; ++name) {
    digest ^= static_cast<std::make_unsigned_t<Unit>>(*name);
    digest *= 1099511628211ull;
  }
  return digest;
}

}  // namespace platform::common
