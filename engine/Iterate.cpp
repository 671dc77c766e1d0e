// Iteration of a step function from a start board, and the self-check of a step function.

#include "engine/Lib.hpp"

namespace Lib {

namespace {

constexpr Cell kStartCells[] = {{1, 1}, {1, 2}, {1, 3}};
constinit detail::ArrayRep startBoardRep{
    {{detail::kStaticRefs}, detail::RepKind::array, nullptr}, 3, kStartCells};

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

constinit const Board startBoard{&startBoardRep};

const char* EmptySequenceError::what() const noexcept {
  return "std.last: empty list";
}

Board driver(StepFunction step, std::int64_t n) {
  requirePositive(n);
  return iterate(step, n, startBoard);
}

Board testDriver(StepFunction step, std::int64_t n, Board board) {
  requirePositive(n);
  return iterate(step, n, std::move(board));
}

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

}  // namespace Lib
