#pragma once

// Liveness by search, for the builds without the ordered set: a cell is live when the input
// board holds an entry equal to it. Each test walks the board from its first entry and stops at
// the first equal one; nothing is built and nothing carries over from one test to the next.

#include <morvent/Board.hpp>
#include <morvent/Cell.hpp>

namespace Lib::detail {

class BoardSearch {
 public:
  explicit BoardSearch(Board board) noexcept : board_(std::move(board)) {}

  bool contains(Cell c) const {
    for (const Cell& entry : board_) {
      if (sameCell(entry, c)) return true;
    }
    return false;
  }

 private:
  Board board_;
};

}  // namespace Lib::detail
