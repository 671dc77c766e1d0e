#pragma once

// The random boards that the steps are measured on.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <morvent/Lib.hpp>

namespace PerfSupport {

// n cells uniform in a square of side sqrt(3n), fixed seed.
inline std::vector<Lib::Cell> randomCells(std::int64_t n) {
  std::mt19937_64 rng(42);
  const auto side = static_cast<std::int64_t>(std::sqrt(3.0 * static_cast<double>(n)));
  std::uniform_int_distribution<std::int64_t> coord(0, side - 1);
  std::vector<Lib::Cell> cells(static_cast<std::size_t>(n));
  for (Lib::Cell& c : cells)
    c = {coord(rng), coord(rng)};
  return cells;
}

}  // namespace PerfSupport
