#pragma once

// The engine's access to a board's representation: making a board of one of its own
// representations, and reading the one a board points at. Only the engine's sources (and its
// tests) include this; the public header keeps both private.

#include <morvent/Board.hpp>

namespace Lib::detail {

struct BoardAccess {
  // A board adopting one reference to `rep`; null gives the empty board.
  static constexpr Board adopt(Rep* rep) noexcept { return Board(rep); }
  // The board's representation, null for the empty board.
  static const Rep* rep(const Board& board) noexcept { return board.rep_; }
};

}  // namespace Lib::detail
