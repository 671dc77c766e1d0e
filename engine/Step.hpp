#pragma once

// The pieces that both generation steps share: the neighbourhood offsets, the rule, the live set
// and the loop over the runs of the sorted concatenation.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <morvent/Board.hpp>
#include <morvent/Cell.hpp>
#include "engine/CellArray.hpp"
#include "engine/LiveSet.hpp"
#include "engine/variants/Form.hpp"
#include "engine/variants/Search.hpp"

namespace Lib::detail {

// The membership test of the rule loop: the ordered set, or a search of the input board in the
// builds without it.
#if MORVENT_LIVE_BY_SEARCH
using LiveTest = BoardSearch;
#else
using LiveTest = LiveSet;
#endif

// Coordinate addition modulo 2^64: unsigned arithmetic wraps by definition, and the conversion
// back to the signed type is modular since C++20.
constexpr std::int64_t wrapAdd(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

constexpr Cell offsetCell(Cell c, Cell d) noexcept {
  return {wrapAdd(c.x, d.x), wrapAdd(c.y, d.y)};
}

// Writes the nine cells of the square around `c`, in neighbourhood order.
inline Cell* writeSquare(Cell* out, Cell c) noexcept {
  for (Cell d : kSquareOffsets)
    *out++ = offsetCell(c, d);
  return out;
}

// The automaton's rule: a live cell stays with a square count of 3 or 4; a dead one is born
// with exactly 4.
constexpr bool keepCell(bool live, std::int64_t squareCount) noexcept {
  if (live) return squareCount == 3 || squareCount == 4;
  return squareCount == 4;
}

// The rule loop over the runs of a sorted concatenation. Each call to `next` resumes where the
// previous one stopped and runs to the next kept cell, without nesting however many runs it
// passes over.
//
// The rule needs liveness only for a count of 3: a count of 4 keeps the cell either way and any
// other count drops it. Both tests are pure, so the loop asks the live set only where the answer
// matters, except on the first run, whose test builds the set as the step's first membership
// test does.
class RuleLoop {
 public:
  RuleLoop(CellArray sorted, Board input) noexcept
      : sorted_(std::move(sorted)), live_(std::move(input)) {
    sorted_.pad();
  }

  bool next(KeptPair& out) {
    const std::size_t n = sorted_.size();
    while (pos_ < n) {
      const Cell c = sorted_[pos_];
      const bool firstRun = pos_ == 0;
      const std::size_t end = runEnd(pos_);
      const auto count = static_cast<std::int64_t>(end - pos_);
      if (firstRun || count == 3) {
        // The run is passed only once the test has answered: the set's build may run out of
        // memory, and the retry of a board produced on demand must examine this run again.
        const bool keep = keepCell(live_.contains(c), count);
        pos_ = end;
        if (keep) {
          out = {c, count};
          return true;
        }
      } else {
        pos_ = end;
        if (count == 4) {
          out = {c, count};
          return true;
        }
      }
    }
    return false;
  }

 private:
  // The end of the run that starts at `pos`: the next place after it where a run starts.
  //
  // Run starts are found 64 places at a time as a bit mask, one independent comparison per
  // place, and a run's end is the next set bit. A scan that stepped cell by cell would make each
  // run's end wait on the loads of the run before it, or pay a mispredicted exit per run.
  std::size_t runEnd(std::size_t pos) noexcept {
    std::size_t i = pos + 1;
    std::size_t block = i / 64;
    std::uint64_t bits = startsIn(block) >> (i % 64);
    while (bits == 0)
      bits = startsIn(++block);
    return std::max(i, block * 64) + static_cast<std::size_t>(std::countr_zero(bits));
  }

  // Bit j: whether a run starts at place 64 * block + j; every place from the end on counts as
  // one, so the end of the last run is the size.
  std::uint64_t startsIn(std::size_t block) noexcept {
    if (block == maskBlock_) return mask_;
    const std::size_t n = sorted_.size();
    const std::size_t base = block * 64;
    const Cell* s = sorted_.begin() + base;
    std::uint64_t m = base == 0 || !sameCell(s[0], s[-1]);
    for (std::size_t j = 1; j < 64; ++j) {
      m |= static_cast<std::uint64_t>(!sameCell(s[j], s[j - 1])) << j;
    }
    if (base + 64 > n) m |= n > base ? ~std::uint64_t{0} << (n - base) : ~std::uint64_t{0};
    maskBlock_ = block;
    mask_ = m;
    return m;
  }

  CellArray sorted_;
  LiveTest live_;
  std::size_t pos_ = 0;
  std::size_t maskBlock_ = SIZE_MAX;
  std::uint64_t mask_ = 0;
};

// The concatenation of the squares of every board entry, in board order, sorted.
inline CellArray sortedSquares(const Board& board) {
  CellArray cells(9 * board.size());
  Cell* out = cells.begin();
  for (const Cell& c : board)
    out = writeSquare(out, c);
  std::stable_sort(cells.begin(), cells.end(), CellLess{});
  return cells;
}

}  // namespace Lib::detail
