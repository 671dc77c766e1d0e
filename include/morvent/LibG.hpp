#pragma once

// The life engine without the ordered set and without a start board of its own, as
// libmorvent-g offers it: `driver` takes its start board.
//
// The steps are those of <morvent/Lib.hpp>, except that whether a cell is live is found by
// searching the input board, so a step takes time proportional to the number of distinct cells
// of its concatenation times the number of board entries. The results are the same.

#define MORVENT_LIB_TYPES_ONLY
#include <morvent/Lib.hpp>
#undef MORVENT_LIB_TYPES_ONLY

namespace Lib {

// The nine offsets of the 3x3 square around the origin, rows dy = 1, 0, -1, each with dx = -1,
// 0, 1.
MORVENT_API extern const Board originSquare;

// The nine cells of the square centred on `c`, in `originSquare` order; sums wrap modulo 2^64.
// Produced on demand: each element is computed when a reader first reaches it.
MORVENT_API Board neighbors(Cell c);

// The sequential step, liveness by search. The result is produced on demand.
MORVENT_API Board life(const Board& board);

// The parallel step: equal to `life` on every board, complete when it returns. The first call
// that offers a task hint starts the worker threads of the library's task-hint facility (see
// <morvent/Threads.hpp>).
MORVENT_API Board morvent(const Board& board);

// The board reached after n boards of the sequence board, step(board), ...; n = 1 returns the
// given board unchanged. n <= 0 throws EmptySequenceError before any other work.
MORVENT_API Board driver(StepFunction step, std::int64_t n, Board board);

// Whether the board `driver(step, n, start)` reaches equals `expected`, cell for cell in order.
// n <= 0 throws EmptySequenceError before any other work.
MORVENT_API bool testLifeFunc(Board start, StepFunction step, std::int64_t n, Board expected);

// Whether `expected`, in any order and counted with its copies, is the neighbourhood of `c`.
MORVENT_API bool testNeighbors(Cell c, Board expected);

}  // namespace Lib
