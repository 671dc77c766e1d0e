/*
 * Checks the functions that apply a step repeatedly, and the StepFunction type through which they
 * receive it. A count n names the n-th board of the sequence, the given board being the first, so
 * reaching it takes n - 1 calls. The tests compare the cells reached, the number of calls made and
 * the failure for counts below one. The last part settles, partly at compile time, which callables
 * convert to a StepFunction.
 */
#include <functional>
#include <limits>
#include <type_traits>

#include "tests/engine/TestSupport.hpp"

namespace {

using namespace EngineTest;
using Lib::Board;
using Lib::Cell;

// A step that counts its calls and records the board it was first given.
struct CountingStep {
  std::int64_t calls = 0;
  Cells firstInput;
  // Not const, since it updates its own counters. The tests read those from the object they passed
  // in, so the call has to reach that object and not a copy.
  Board operator()(const Board& b) {
    // The increment is postfix: the first call still sees 0 and records its board, and later calls
    // leave the record alone.
    if (calls++ == 0) firstInput = b.toVector();
    return Lib::life(b);
  }
};

const Cells kStart{{1, 1}, {1, 2}, {1, 3}};

TEST(StartBoard, IsTheColumnOfThree) {
  EXPECT_EQ(Lib::startBoard.toVector(), kStart);
}

// For each n, the board to be reached and the number of steps it may take: n = 2 gives {{1, 2}}
// after one call, n = 1000 the empty board after 999.
struct DriverCase {
  std::int64_t n;
  Cells expected;
  std::int64_t calls;
};

TEST(Driver, CountsBoardsFromTheStartBoard) {
  const DriverCase cases[] = {
      {1, kStart, 0}, {2, {{1, 2}}, 1}, {3, {}, 2}, {4, {}, 3}, {1000, {}, 999}};
  for (const auto& c : cases) {
    for (Lib::StepFunction::Pointer step : {&Lib::life, &Lib::morvent}) {
      EXPECT_EQ(Lib::driver(step, c.n).toVector(), c.expected) << "n = " << c.n;
    }
    // A fresh counter for each case, because the calls would otherwise add up from one n to the
    // next.
    CountingStep counting;
    EXPECT_EQ(Lib::driver(counting, c.n).toVector(), c.expected);
    EXPECT_EQ(counting.calls, c.calls) << "n = " << c.n;
    if (c.n == 2) {
      EXPECT_EQ(counting.firstInput, kStart) << "the one call gets the start board";
    }
  }
  // Comparing representations is stricter than comparing cells: with n = 1 the result has to share
  // the start board's storage.
  EXPECT_EQ(Lib::detail::BoardAccess::rep(Lib::driver(Lib::life, 1)),
            Lib::detail::BoardAccess::rep(Lib::startBoard))
      << "the start board itself";
}

TEST(Driver, CountsOfZeroOrLessFailBeforeAnyStep) {
  // kMin is the count for which computing n - 1 would itself overflow, so the range has to be
  // checked before any subtraction.
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, kMin}) {
    CountingStep counting;
    try {
      (void)Lib::driver(counting, n);
      ADD_FAILURE() << "no failure for n = " << n;
    } catch (const Lib::EmptySequenceError& e) {
      EXPECT_STREQ(e.what(), "std.last: empty list");
    }
    EXPECT_THROW((void)Lib::testDriver(counting, n, Board{{3, 3}}), Lib::EmptySequenceError);
    EXPECT_THROW((void)Lib::testLifeFunc(Board{}, counting, n, Board{}), Lib::EmptySequenceError);
    // The same counter went through all three functions above, so zero here shows that none of
    // them ran a step before failing.
    EXPECT_EQ(counting.calls, 0) << "n = " << n;
  }
  static_assert(std::is_base_of_v<std::exception, Lib::EmptySequenceError>);
}

TEST(TestDriver, StartsFromTheGivenBoard) {
  // The duplicate is what makes this telling: one step would leave nothing, as the cell would
  // count only 2 and a live cell needs 3 or 4.
  const Board dup{{3, 3}, {3, 3}};
  EXPECT_EQ(Lib::testDriver(Lib::life, 1, dup).toVector(), (Cells{{3, 3}, {3, 3}}))
      << "n = 1 returns the board unchanged";
  const Board plus{{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
  EXPECT_EQ(Lib::testDriver(Lib::life, 2, plus), Lib::life(plus));
  // Two steps: the first adds the centre, the second removes it again. The cells return sorted by
  // x and then y, not in the order plus lists them.
  EXPECT_EQ(Lib::testDriver(Lib::life, 3, plus).toVector(),
            (Cells{{-1, 0}, {0, -1}, {0, 1}, {1, 0}}));
  for (std::int64_t n = 1; n <= 5; ++n) {
    EXPECT_EQ(Lib::testDriver(Lib::life, n, Lib::startBoard), Lib::driver(Lib::life, n));
  }
}

TEST(Driver, LongChainsRunInConstantStack) {
  // Ten million pending applications would nest ten million deep if computed recursively.
  EXPECT_TRUE(Lib::driver(Lib::life, 10'000'000).empty());
  // The start column is empty from the third board on, so the check above mostly steps empty
  // boards. The plus keeps its cells alive; 100'001 boards mean 100'000 steps, an even number.
  const Board plus{{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
  EXPECT_EQ(Lib::testDriver(Lib::life, 100'001, plus).toVector(),
            (Cells{{-1, 0}, {0, -1}, {0, 1}, {1, 0}}))
      << "period 2: an odd count gives back the plus, sorted";
}

// The board reached from start after n - 1 steps is compared with expected, and result says
// whether they must match.
struct LifeFuncCase {
  Cells start;
  std::int64_t n;
  Cells expected;
  bool result;
  const char* why;
};

TEST(TestLifeFunc, ComparesTheReachedBoardInOrder) {
  const Cells block{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const Cells reversed{{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  // Order and duplicates are part of the comparison. The reversed block fails against the block at
  // n = 1, where no step runs, but matches at n = 2, because a step returns its cells sorted.
  const LifeFuncCase cases[] = {
      {kStart, 1, kStart, true, "n = 1 compares the start board"},
      {kStart, 2, {{1, 2}}, true, "one step"},
      {kStart, 2, {}, false, "one step is not empty"},
      {kStart, 3, {}, true, "two steps"},
      {kStart, 50, {}, true, "many steps"},
      {{}, 1, {}, true, "empty against empty"},
      {{}, 4, {}, true, "empty stays empty"},
      {{}, 4, {{0, 0}}, false, "empty against a cell"},
      {block, 1, block, true, "block as given"},
      {block, 5, block, true, "block is still"},
      {block, 3, reversed, false, "order counts"},
      {reversed, 1, block, false, "n = 1 does not sort"},
      {reversed, 2, block, true, "a step sorts"},
      {block, 2, {{0, 0}, {0, 1}, {1, 0}}, false, "a proper prefix"},
      {block, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 2}}, false, "one cell more"},
      {{{3, 3}, {3, 3}}, 1, {{3, 3}}, false, "duplicates count"},
      {{{3, 3}, {3, 3}}, 1, {{3, 3}, {3, 3}}, true, "duplicates in place"},
      {{{1, 2}}, 1, {{1, 3}}, false, "equal x, other y"},
      {{{1, 2}}, 1, {{2, 2}}, false, "equal y, other x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lib::testLifeFunc(Board(c.start), Lib::life, c.n, Board(c.expected)), c.result)
        << c.why;
    EXPECT_EQ(Lib::testLifeFunc(Board(c.start), Lib::morvent, c.n, Board(c.expected)), c.result)
        << c.why << " (morvent)";
  }
}

TEST(TestLifeFunc, OneBoardCountNeverCallsTheStep) {
  CountingStep counting;
  // Unsorted and with a duplicate, so a step or a sort in between would make the comparison fail.
  const Board dup{{3, 3}, {3, 3}, {-1, 5}};
  EXPECT_TRUE(Lib::testLifeFunc(dup, counting, 1, dup));
  EXPECT_EQ(counting.calls, 0);
}

TEST(StepFunction, ForwardsToCapturingCallables) {
  int calls = 0;
  const auto step = [&calls](const Board& b) {
    ++calls;
    return Lib::life(b);
  };
  EXPECT_EQ(Lib::driver(step, 3).toVector(), Cells{});
  // Three boards need two steps, and both must arrive at the captured counter.
  EXPECT_EQ(calls, 2);
  const Lib::StepFunction ref = Lib::life;
  EXPECT_EQ(ref(Lib::startBoard).toVector(), (Cells{{1, 2}}));
}

// Every form of callable from board to board is a step function.
Board lifeByValue(Board b) {
  return Lib::life(b);
}
struct LifeObject {
  Board operator()(const Board& b) const { return Lib::life(b); }
};

constexpr auto kCaptureless = [](const Board& b) { return Lib::life(b); };
// The generic lambdas have no fixed parameter type: it is deduced from the board they are called
// with.
constexpr auto kGeneric = [](const auto& b) { return Lib::life(b); };
constexpr auto kGenericByValue = [](auto b) { return Lib::morvent(b); };
constexpr auto kNotAStep = [](int x) { return x; };

static_assert(std::is_convertible_v<decltype(kCaptureless), Lib::StepFunction>);
static_assert(std::is_convertible_v<decltype(kGeneric), Lib::StepFunction>);
static_assert(std::is_convertible_v<decltype(kGenericByValue), Lib::StepFunction>);
static_assert(std::is_convertible_v<std::function<Board(const Board&)>, Lib::StepFunction>);
static_assert(std::is_convertible_v<LifeObject, Lib::StepFunction>);
static_assert(std::is_convertible_v<decltype(&lifeByValue), Lib::StepFunction>);
// A function type, unlike the pointer type one line up, so a function can be passed by its bare
// name.
static_assert(std::is_convertible_v<decltype(lifeByValue), Lib::StepFunction>);
// Whatever cannot be called with a board, or does not give one back, is refused.
static_assert(!std::is_constructible_v<Lib::StepFunction, int>);
static_assert(!std::is_constructible_v<Lib::StepFunction, Board>);
static_assert(!std::is_constructible_v<Lib::StepFunction, decltype(kNotAStep)>);
static_assert(!std::is_constructible_v<Lib::StepFunction, int (*)(int)>);
// This one does accept a board; it is refused for returning nothing.
static_assert(!std::is_constructible_v<Lib::StepFunction, void (*)(const Board&)>);

TEST(StepFunction, AcceptsEveryFormOfCallable) {
  const Cells once{{1, 2}};
  EXPECT_EQ(Lib::driver([](const Board& b) { return Lib::life(b); }, 2).toVector(), once);
  EXPECT_EQ(Lib::driver([](const auto& b) { return Lib::morvent(b); }, 2).toVector(), once);
  EXPECT_EQ(Lib::driver([](const Board& b) noexcept { return Lib::life(b); }, 2).toVector(), once);
  EXPECT_EQ(Lib::driver(kGenericByValue, 2).toVector(), once);
  int calls = 0;
  // The lambda is a temporary, but it lives until the end of the full expression, which includes
  // the driver call and toVector.
  EXPECT_EQ(Lib::driver(
                [&calls](const auto& b) {
                  ++calls;
                  return Lib::life(b);
                },
                2)
                .toVector(),
            once);
  EXPECT_EQ(calls, 1);
  const std::function<Board(const Board&)> function = Lib::morvent;
  EXPECT_EQ(Lib::driver(function, 2).toVector(), once);
  EXPECT_EQ(Lib::driver(LifeObject{}, 2).toVector(), once);
  // A const object can only be called through a const operator(), which LifeObject has and
  // CountingStep lacks.
  const LifeObject constObject;
  EXPECT_EQ(Lib::testDriver(constObject, 2, Lib::startBoard).toVector(), once);
  EXPECT_EQ(Lib::driver(lifeByValue, 2).toVector(), once);
  EXPECT_EQ(Lib::driver(&lifeByValue, 2).toVector(), once);
  Board (*pointer)(const Board&) = &Lib::morvent;
  EXPECT_TRUE(Lib::testLifeFunc(Lib::startBoard, pointer, 2, Board(once)));
  // Held as a function pointer: it stays valid after the lambda it came from is gone.
  const Lib::StepFunction kept = [](const Board& b) { return Lib::life(b); };
  EXPECT_EQ(Lib::driver(kept, 2).toVector(), once);
}

}  // namespace
