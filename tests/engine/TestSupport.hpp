#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include <morvent/Lib.hpp>

namespace Lib {
inline void PrintTo(const Cell& c, std::ostream* os) {
  *os << "(" << c.x << ", " << c.y << ")";
}
inline void PrintTo(const Board& b, std::ostream* os) {
  *os << "[";
  const char* sep = "";
  for (const Cell& c : b) {
    *os << sep;
    PrintTo(c, os);
    sep = ", ";
  }
  *os << "]";
}
}  // namespace Lib

namespace testcells {
inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
using Cells = std::vector<Lib::Cell>;
}  // namespace testcells
