#pragma once

#include <compare>
#include <cstdint>

namespace Lib {

// One cell of the unbounded plane. Every pair of values is a valid cell.
struct Cell {
  std::int64_t x;
  std::int64_t y;

  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// The order of cells: x first, then y only when the x values are equal; both signed.
constexpr std::strong_ordering compareCells(Cell a, Cell b) noexcept {
  if (a.x < b.x) return std::strong_ordering::less;
  if (a.x != b.x) return std::strong_ordering::greater;
  return a.y <=> b.y;
}

// Equality of cells: x equal and y equal; y is read only when x matches.
constexpr bool sameCell(Cell a, Cell b) noexcept {
  return a.x == b.x && a.y == b.y;
}

// `compareCells(a, b) < 0` as a strict weak order for the sorting facilities.
struct CellLess {
  constexpr bool operator()(Cell a, Cell b) const noexcept {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  }
};

}  // namespace Lib
