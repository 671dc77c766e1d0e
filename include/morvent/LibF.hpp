#pragma once

// The life engine in its neighbour form with only the steps and the generic `driver` offered, as
// libmorvent-f offers it.
//
// The steps are those of <morvent/Lib.hpp> with two differences that change no result: the
// square of a cell is listed x-major, and whether a cell is live is found by searching the input
// board, so a step takes time proportional to the number of distinct cells of its concatenation
// times the number of board entries.

#include <morvent/GenericDriver.hpp>

namespace Lib {

// The sequential step, liveness by search. The result is produced on demand.
MORVENT_API Board life(const Board& board);

// The parallel step: equal to `life` on every board, complete when it returns. The first call
// that offers a task hint starts the worker threads of the library's task-hint facility (see
// <morvent/Threads.hpp>).
MORVENT_API Board morvent(const Board& board);

}  // namespace Lib
