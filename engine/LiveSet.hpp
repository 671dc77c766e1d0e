#pragma once

#include <cstdint>
#include <vector>

#include <morvent/Board.hpp>
#include <morvent/Cell.hpp>

namespace Lib::detail {

#ifdef MORVENT_TESTING
// Counts live-set builds on this thread (a probe of the test build; see Probe.hpp).
std::uint64_t& liveSetBuildCounter() noexcept;
#endif

// The distinct cells of a step's input board, an ordered set under the cell order, built in one
// bulk build at the first membership test.
//
// When the board's cells fit in a box whose width and height need at most 64 bits together
// (every board of practical size does), each cell is stored as one key: its x offset from the
// box's left edge above its y offset from the bottom edge. Keys order exactly as the cells do,
// so the set is the sorted distinct keys, built by a radix sort; otherwise it is the sorted
// distinct cells. Membership tests come in ascending cell order (one per run of the sorted
// concatenation), so each search starts where the previous one ended and a whole step walks
// the set once.
class LiveSet {
 public:
  explicit LiveSet(Board board) noexcept : board_(std::move(board)) {}

  bool contains(Cell c) {
    if (!built_) build();
    return packed_ ? containsKey(c) : containsCell(c);
  }

 private:
  void build();
  void fill(const Board& board);
  // The key of the offsets (ux, uy); with a box one cell wide, x takes no bits at all.
  std::uint64_t pack(std::uint64_t ux, std::uint64_t uy) const noexcept {
    return (shift_ < 64 ? ux << shift_ : 0) | uy;
  }
  bool containsKey(Cell c) {
    const std::uint64_t ux = static_cast<std::uint64_t>(c.x) - minX_;
    const std::uint64_t uy = static_cast<std::uint64_t>(c.y) - minY_;
    if (ux > rangeX_ || uy > rangeY_) return false;
    const std::uint64_t key = pack(ux, uy);
    while (next_ < keys_.size() && keys_[next_] < key)
      ++next_;
    return next_ < keys_.size() && keys_[next_] == key;
  }
  bool containsCell(Cell c) {
    CellLess less;
    while (next_ < cells_.size() && less(cells_[next_], c))
      ++next_;
    return next_ < cells_.size() && sameCell(cells_[next_], c);
  }

  Board board_;
  bool built_ = false;
  bool packed_ = false;
  std::uint64_t minX_ = 0, minY_ = 0, rangeX_ = 0, rangeY_ = 0;
  int shift_ = 0;
  std::vector<std::uint64_t> keys_;
  std::vector<Cell> cells_;
  std::size_t next_ = 0;
};

}  // namespace Lib::detail
