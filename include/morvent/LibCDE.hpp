#pragma once

// The life engine in its neighbour form, as libmorvent-c, libmorvent-d and libmorvent-e offer it
// (the three hold the same code).
//
// The steps are those of <morvent/Lib.hpp> with two differences that change no result: the
// square of a cell comes from `neighbours`, whose order is x-major, and whether a cell is live is
// found by searching the input board, so a step takes time proportional to the number of
// distinct cells of its concatenation times the number of board entries.

#include <morvent/GenericDriver.hpp>

namespace Lib {

// The nine offsets of the 3x3 square around the origin in `neighbours` order: (-1, -1), (-1, 0),
// (-1, 1), (0, -1), (0, 0), (0, 1), (1, -1), (1, 0), (1, 1). No operation reads it.
MORVENT_API extern const Board originSquare;

// The nine cells of the square centred on `c`, dx = -1, 0, 1 in the outer loop and dy = -1, 0, 1
// in the inner one: (x - 1, y - 1) first, the cell itself fifth. Sums wrap modulo 2^64. Produced
// on demand: each element is computed when a reader first reaches it.
MORVENT_API Board neighbours(Cell c);

// The sequential step, liveness by search. The result is produced on demand.
MORVENT_API Board life(const Board& board);

// The parallel step: equal to `life` on every board, complete when it returns. The first call
// that offers a task hint starts the worker threads of the library's task-hint facility (see
// <morvent/Threads.hpp>).
MORVENT_API Board morvent(const Board& board);

// Whether one step from `board` gives `expected`, cell for cell in order. A failure of the step
// reaches the caller unchanged.
MORVENT_API bool testLifeFunc(Board board, StepFunction step, Board expected);

// Whether `expected` is `neighbours(c)` cell for cell in this order; neither side is sorted.
MORVENT_API bool testNeighbors(Cell c, Board expected);

}  // namespace Lib
