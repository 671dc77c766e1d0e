#pragma once

// The life engine: pure functions over immutable boards of cells on an unbounded plane.
//
// A generation step lists the 3x3 square of every live cell, sorts the list and counts each cell
// by the length of its run. `life` runs a step in the calling thread and produces its result on
// demand; `morvent` runs the same step while offering small pieces of it to worker threads as
// task hints, and returns its result complete.

#include <compare>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <morvent/Board.hpp>
#include <morvent/Cell.hpp>
#include <morvent/Export.hpp>
#include <morvent/Threads.hpp>

namespace Lib {

// The headers of the other builds include this one for the shared types alone.
#ifndef MORVENT_LIB_TYPES_ONLY

// The nine offsets of the 3x3 square around the origin, rows dy = 1, 0, -1, each with dx = -1,
// 0, 1.
MORVENT_API extern const Board originSquare;

// The start board of `driver`: (1, 1), (1, 2), (1, 3).
MORVENT_API extern const Board startBoard;

// The nine cells of the square centred on `c`, in `originSquare` order; sums wrap modulo 2^64.
// Produced on demand: each element is computed when a reader first reaches it.
MORVENT_API Board neighbors(Cell c);

// The sequential step. The result is produced on demand: its first cell does the whole
// concatenation and sort; each further cell resumes the rule loop.
MORVENT_API Board life(const Board& board);

// The parallel step: equal to `life` on every board, complete when it returns.
// The first call that offers a task hint starts the worker threads of the library's task-hint
// facility: `hints::threadCount()` threads in all (see <morvent/Threads.hpp>), so a program that
// wants another count calls `hints::setThreadCount` before its first `morvent`.
MORVENT_API Board morvent(const Board& board);

#endif  // MORVENT_LIB_TYPES_ONLY

// A non-owning reference to a step function: any callable from `const Board&` to `Board`, such
// as `life`, a function pointer, a lambda (captureless, capturing or generic), a function object
// or a `std::function`. It never allocates. Functions, function pointers and captureless lambdas
// are held as function pointers, so they stay valid however long the reference is kept; any
// other callable is held by address and must outlive the call it is passed to, as a temporary
// argument does.
class StepFunction {
 public:
  using Pointer = Board (*)(const Board&);

  StepFunction(Pointer fn) noexcept : call_(&callPointer), fn_(fn) {}

  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, StepFunction> &&
           std::is_invocable_r_v<Board, F&, const Board&>) StepFunction(F&& f)
  noexcept {
    using Plain = std::remove_cvref_t<F>;
    if constexpr (std::is_convertible_v<F&&, Pointer> &&
                  (std::is_empty_v<Plain> || !std::is_class_v<Plain>)) {
      // A function of this very signature, or a captureless lambda (generic ones included).
      call_ = &callPointer;
      fn_ = static_cast<Pointer>(f);
    } else if constexpr (std::is_function_v<std::remove_pointer_t<std::decay_t<F>>>) {
      // A function of another signature that takes a board and gives one, such as `Board(Board)`.
      using Other = std::decay_t<F>;
      call_ = &callOther<Other>;
      other_ = reinterpret_cast<void (*)()>(static_cast<Other>(f));
    } else {
      call_ = &callObject<std::remove_reference_t<F>>;
      obj_ = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
    }
  }

  Board operator()(const Board& board) const { return call_(*this, board); }

 private:
  static Board callPointer(const StepFunction& self, const Board& board) { return self.fn_(board); }
  template <class P>
  static Board callOther(const StepFunction& self, const Board& board) {
    return reinterpret_cast<P>(self.other_)(board);
  }
  template <class F>
  static Board callObject(const StepFunction& self, const Board& board) {
    return (*static_cast<F*>(self.obj_))(board);
  }

  Board (*call_)(const StepFunction&, const Board&);
  union {
    Pointer fn_;
    void (*other_)();
    void* obj_;
  };
};

// The failure of an iteration count of 0 or less: taking the last element of an empty sequence.
class MORVENT_API EmptySequenceError : public std::exception {
 public:
  const char* what() const noexcept override;
};

#ifndef MORVENT_LIB_TYPES_ONLY

// The board reached after n boards of the sequence start, step(start), ...: the step applied
// n - 1 times to `startBoard`. n <= 0 throws EmptySequenceError before any other work.
MORVENT_API Board driver(StepFunction step, std::int64_t n);

// As `driver`, from the given board; n = 1 returns it unchanged.
MORVENT_API Board testDriver(StepFunction step, std::int64_t n, Board board);

// Whether the board `testDriver(step, n, start)` reaches equals `expected`, cell for cell in
// order. n <= 0 throws EmptySequenceError before any other work.
MORVENT_API bool testLifeFunc(Board start, StepFunction step, std::int64_t n, Board expected);

// Whether `expected`, in any order and counted with its copies, is the neighbourhood of `c`.
MORVENT_API bool testNeighbors(Cell c, Board expected);

#endif  // MORVENT_LIB_TYPES_ONLY

}  // namespace Lib
