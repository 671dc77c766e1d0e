// Iteration of a step function from a start board, and the self-check of a step function.

#include <iterator>

#include "engine/BoardAccess.hpp"
#include "engine/variants/Api.hpp"

namespace Lib {

namespace {

#if defined(MORVENT_FORM_B)
constexpr Cell kStartCells[] = {{1, 2}, {2, 2}, {2, 1}, {2, 3}, {3, 3}};
#define MORVENT_HAS_START_BOARD 1
#elif !defined(MORVENT_FORM_G) && !MORVENT_NEIGHBOUR_FORM
constexpr Cell kStartCells[] = {{1, 1}, {1, 2}, {1, 3}};
#define MORVENT_HAS_START_BOARD 1
#endif
#ifdef MORVENT_HAS_START_BOARD
constinit detail::ArrayRep startBoardRep{
    {{detail::kStaticRefs}, detail::RepKind::array, nullptr}, std::size(kStartCells), kStartCells};
#endif

// The board after n - 1 applications of `step` to `start`.
//
// The n - 1 pending applications form a chain in which each one needs only the board before
// it, so the chain is held as what remains of it, a count, and computed from the start board
// outwards: each application runs once, on the board the previous one produced, which is first
// computed as far as its first cell. Only the current board and the one it was computed from are
// alive at any time, and the call depth stays constant however long the chain is.
Board iterate(StepFunction step, std::int64_t n, Board start) {
  Board acc = std::move(start);
  for (std::int64_t pending = n - 1; pending > 0; --pending) {
    acc = step(acc);
    (void)acc.empty();
  }
  return acc;
}

void requirePositive(std::int64_t n) {
  if (n <= 0) throw EmptySequenceError{};
}

}  // namespace

#ifdef MORVENT_HAS_START_BOARD
constinit const Board startBoard = detail::BoardAccess::adopt(&startBoardRep);
#endif

const char* EmptySequenceError::what() const noexcept {
  return "std.last: empty list";
}

#ifdef MORVENT_HAS_START_BOARD
Board driver(StepFunction step, std::int64_t n) {
  requirePositive(n);
  return iterate(step, n, startBoard);
}

Board testDriver(StepFunction step, std::int64_t n, Board board) {
  requirePositive(n);
  return iterate(step, n, std::move(board));
}
#endif

#ifdef MORVENT_FORM_G
// The iteration from a given board, under the name `driver`.
Board driver(StepFunction step, std::int64_t n, Board board) {
  requirePositive(n);
  return iterate(step, n, std::move(board));
}
#endif

#if MORVENT_NEIGHBOUR_FORM
// The generic driver's instance for the cells of `Board`: the twelve cells are built once the
// count has passed, then iterated like every other start board.
template <>
Board driver<std::int64_t, std::int64_t>(StepFunction step, std::int64_t n) {
  requirePositive(n);
  return iterate(step, n, Board(detail::twelveCells<Cell, std::int64_t, std::int64_t>()));
}
#endif

#if MORVENT_NEIGHBOUR_FORM && !defined(MORVENT_FORM_F)
// One step, then the comparison of the full self-check.
bool testLifeFunc(Board board, StepFunction step, Board expected) {
  const Board final = step(board);
  return final == expected;
}
#endif

#if !MORVENT_NEIGHBOUR_FORM
bool testLifeFunc(Board start, StepFunction step, std::int64_t n, Board expected) {
  requirePositive(n);
  const Board final = iterate(step, n, std::move(start));
  auto f = final.begin();
  auto e = expected.begin();
  for (;; ++f, ++e) {
    if (f == final.end()) return e == expected.end();
    if (e == expected.end() || !sameCell(*f, *e)) return false;
  }
}
#endif

}  // namespace Lib
