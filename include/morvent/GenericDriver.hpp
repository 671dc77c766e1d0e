#pragma once

// The generic `driver` of the neighbour-form builds (libmorvent-c to libmorvent-f): the
// iteration of a step function from a twelve-cell start board whose coordinates are of any
// integer-like types X and Y.
//
// Boards of cells of other coordinate types are represented as std::vector<BasicCell<X, Y>>, and
// their step functions as std::function<BoardOf<X, Y>(const BoardOf<X, Y>&)>. With both types
// std::int64_t the cell is `Cell`, the board `Board` and the step a `StepFunction`, so `life` and
// `morvent` fit: that instance is compiled into the library.
//
// X and Y need a conversion from std::int64_t (`X(std::int64_t{7})`), copying and moving; the
// step function is the only one that reads the coordinates.

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#define MORVENT_LIB_TYPES_ONLY
#include <morvent/Lib.hpp>
#undef MORVENT_LIB_TYPES_ONLY

namespace Lib {

// A cell whose x is of type X and whose y is of type Y.
template <class X, class Y>
struct BasicCell {
  X x;
  Y y;
};

namespace detail {

template <class X, class Y>
struct Coordinates {
  using CellType = BasicCell<X, Y>;
  using BoardType = std::vector<CellType>;
  using StepType = std::function<BoardType(const BoardType&)>;
};

template <>
struct Coordinates<std::int64_t, std::int64_t> {
  using CellType = Cell;
  using BoardType = Board;
  using StepType = StepFunction;
};

// The twelve cells of the start board in their stored order, made afresh on every call, each
// coordinate converted from its integer constant.
template <class C, class X, class Y>
std::vector<C> twelveCells() {
  auto cell = [](std::int64_t x, std::int64_t y) { return C{X(x), Y(y)}; };
  return {cell(2, 0), cell(7, 0), cell(0, 1), cell(1, 1), cell(3, 1), cell(4, 1),
          cell(5, 1), cell(6, 1), cell(8, 1), cell(9, 1), cell(2, 2), cell(7, 2)};
}

}  // namespace detail

template <class X, class Y>
using BoardOf = typename detail::Coordinates<X, Y>::BoardType;
template <class X, class Y>
using StepOf = typename detail::Coordinates<X, Y>::StepType;

// The board reached after n boards of the sequence start, step(start), ...: the step applied
// n - 1 times to the twelve-cell start board (2, 0), (7, 0), (0, 1), (1, 1), (3, 1), (4, 1),
// (5, 1), (6, 1), (8, 1), (9, 1), (2, 2), (7, 2), built afresh by every call. n <= 0 throws
// EmptySequenceError before the board is built or the step called; n = 1 returns the board
// itself. Each board is computed before the next step, so memory and stack stay constant however
// large n is. Call it as `driver<std::int64_t, std::int64_t>(life, n)`.
template <class X, class Y>
BoardOf<X, Y> driver(StepOf<X, Y> step, std::int64_t n) {
  if (n <= 0) throw EmptySequenceError{};
  BoardOf<X, Y> acc(detail::twelveCells<BasicCell<X, Y>, X, Y>());
  for (std::int64_t pending = n - 1; pending > 0; --pending) {
    acc = step(acc);
  }
  return acc;
}

// The instance of `life` and `morvent`, compiled into the library.
template <>
MORVENT_API Board driver<std::int64_t, std::int64_t>(StepFunction step, std::int64_t n);

}  // namespace Lib
