#pragma once

// Liveness by search, for the builds without the ordered set: a cell is live when the input
// board holds an entry equal to it. Each test walks the board from its first entry and stops at
// the first equal one; nothing is built and nothing carries over from one test to the next.

#include <cstddef>

#include <morvent/Board.hpp>
#include <morvent/Cell.hpp>
#include "engine/BoardAccess.hpp"

namespace Lib::detail {

class BoardSearch {
 public:
  explicit BoardSearch(Board board) noexcept : board_(std::move(board)) {}

  // Walks the board's readable windows directly: the board is complete by the time the rule
  // loop asks (the concatenation read it whole), so this is one pass over contiguous cells. Out
  // of line, so that the walk keeps the cell in registers wherever the rule loop is inlined.
  [[gnu::noinline]] bool contains(Cell c) const {
    const Rep* rep = detail::BoardAccess::rep(board_);
    if (rep == nullptr) return false;
    for (std::size_t index = 0;;) {
      const Window w = windowAt(rep, index);
      if (w.first == w.last) return false;
      for (const Cell* p = w.first; p != w.last; ++p) {
        if (sameCell(*p, c)) return true;
      }
      index += static_cast<std::size_t>(w.last - w.first);
    }
  }

 private:
  Board board_;
};

}  // namespace Lib::detail
