#pragma once

// Work functions for the facility's tests: known pure functions of the input, different enough
// that a value computed with one hint's work and another hint's input shows.

#include <cstdint>

#include <morvent/Cell.hpp>

namespace HintsTest {

inline std::int64_t wrap(std::uint64_t v) {
  return static_cast<std::int64_t>(v);
}
inline std::uint64_t bits(std::int64_t v) {
  return static_cast<std::uint64_t>(v);
}

inline Lib::Cell mix(Lib::Cell c) noexcept {
  return {wrap(bits(c.x) * 3 + 1), wrap(bits(c.y) ^ 0x5a5a5a5a5a5a5a5aull)};
}

inline Lib::Cell swapNegate(Lib::Cell c) noexcept {
  return {wrap(0 - bits(c.y)), wrap(bits(c.x) + 7)};
}

// Long enough that workers are often mid-run when the owner comes back to the slot.
inline Lib::Cell slowMix(Lib::Cell c) noexcept {
  std::uint64_t x = bits(c.x), y = bits(c.y);
  for (int i = 0; i < 64; ++i) {
    x = x * 6364136223846793005ull + y;
    y ^= x >> 29;
  }
  return {wrap(x), wrap(y)};
}

}  // namespace HintsTest
