// The neighbour form, run against each of libmorvent-c, -d, -e and -f (MORVENT_TEST_FORM_F for
// the last, which offers only the steps and the generic driver).

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/LazyRep.hpp"
#include "tests/builds/BuildsSupport.hpp"

#ifdef MORVENT_TEST_FORM_F
#include <morvent/LibF.hpp>
#else
#include <morvent/LibCDE.hpp>
#endif

namespace {

using namespace BuildsTest;
using Lib::Board;
using Lib::Cell;

// Listed row by row, y first and then x, while the boards that a step returns are sorted by x and
// then y. A result for n = 1 therefore shows whether the driver left the start board's order
// alone.
const Cells kTwelve{{2, 0}, {7, 0}, {0, 1}, {1, 1}, {3, 1}, {4, 1},
                    {5, 1}, {6, 1}, {8, 1}, {9, 1}, {2, 2}, {7, 2}};
const Cells kSecond{{1, 1}, {2, 0}, {2, 1}, {2, 2}, {3, 1}, {4, 1},
                    {5, 1}, {6, 1}, {7, 0}, {7, 1}, {7, 2}, {8, 1}};
// A step maps this board to itself, so the expected result is the same for n = 3 as for any larger
// count.
const Cells kCycle{{1, 1}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {4, 1},
                   {5, 1}, {6, 0}, {6, 2}, {7, 0}, {7, 2}, {8, 1}};

// A step that counts its calls.
struct CountingStep {
  // The count lives in the object, not in shared state, so a copy would count for itself.
  Step step;
  std::int64_t calls = 0;
  Board operator()(const Board& b) {
    ++calls;
    return step(b);
  }
};

// Fixes both coordinate types to the engine's own, for which the generic driver returns a Board.
// The tests read the count from the object they passed in, which works only because StepFunction
// refers to that object and does not copy it.
Board driver(Lib::StepFunction step, std::int64_t n) {
  return Lib::driver<std::int64_t, std::int64_t>(step, n);
}

TEST(NeighbourFormDriver, IteratesFromTheTwelveCellBoard) {
  struct Case {
    std::int64_t n;
    const Cells& expected;
  };
  // n boards need n - 1 steps, so 1001 must make exactly 1000 calls: the driver may not stop early
  // when the board no longer changes.
  const Case cases[] = {{1, kTwelve}, {2, kSecond}, {3, kCycle}, {4, kCycle}, {1001, kCycle}};
  for (const Case& c : cases) {
    for (Step step : {&Lib::life, &Lib::morvent}) {
      CountingStep counting{step};
      EXPECT_EQ(driver(counting, c.n).toVector(), c.expected) << "n = " << c.n;
      EXPECT_EQ(counting.calls, c.n - 1) << "n = " << c.n;
    }
  }
  // Both boards live until the comparison is done, so different addresses mean two separate
  // representations and not one address used twice.
  EXPECT_NE(Lib::detail::BoardAccess::rep(driver(Lib::life, 1)),
            Lib::detail::BoardAccess::rep(driver(Lib::life, 1)))
      << "a board per call";
}

TEST(NeighbourFormDriver, CountsOfZeroOrLessFailBeforeAnyStep) {
  // kMin is the extreme case: n - 1 does not fit in 64 bits there, so a count has to be rejected
  // before it is reduced.
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, kMin}) {
    for (Step step : {&Lib::life, &Lib::morvent}) {
      CountingStep counting{step};
      try {
        (void)driver(counting, n);
        ADD_FAILURE() << "no failure for n = " << n;
      } catch (const Lib::EmptySequenceError& e) {
        EXPECT_STREQ(e.what(), "std.last: empty list");
      }
      EXPECT_EQ(counting.calls, 0);
    }
  }
}

// A coordinate type of the test's own: it counts its conversions from integers.
struct Counted {
  // Shared by all instances and raised only by the constructor from an integer; copies and moves
  // leave it alone. The constructor is explicit, so each conversion is visible where it is
  // written.
  static inline int conversions = 0;
  explicit Counted(std::int64_t v) : value(v) { ++conversions; }
  std::int64_t value;
};

using SmallCell = Lib::BasicCell<std::int32_t, Counted>;
using SmallBoard = Lib::BoardOf<std::int32_t, Counted>;

// `life` over boards of small cells, through the engine's own cells.
SmallBoard smallLife(const SmallBoard& board) {
  Cells cells;
  for (const SmallCell& c : board)
    cells.push_back({c.x, c.y.value});
  SmallBoard next;
  // Converting back raises Counted::conversions as well, so that counter says something about the
  // driver alone only before the first step. Narrowing x loses nothing here, as the boards used
  // stay within small coordinates.
  for (const Cell& c : Lib::life(Board(cells)))
    next.push_back({static_cast<std::int32_t>(c.x), Counted(c.y)});
  return next;
}

Cells cellsOf(const SmallBoard& board) {
  Cells cells;
  for (const SmallCell& c : board)
    cells.push_back({c.x, c.y.value});
  return cells;
}

TEST(NeighbourFormDriver, TakesAnyIntegerLikeCoordinateTypes) {
  // For other coordinate types a board is a plain vector, which is why smallLife can build its
  // result with push_back.
  static_assert(std::is_same_v<SmallBoard, std::vector<SmallCell>>);
  int calls = 0;
  const Lib::StepOf<std::int32_t, Counted> step = [&](const SmallBoard& b) {
    ++calls;
    return smallLife(b);
  };

  Counted::conversions = 0;
  EXPECT_THROW(((void)Lib::driver<std::int32_t, Counted>(step, 0)), Lib::EmptySequenceError);
  EXPECT_EQ(Counted::conversions, 0) << "no board is built for a failing count";
  EXPECT_EQ(calls, 0);

  const SmallBoard first = Lib::driver<std::int32_t, Counted>(step, 1);
  // Only y has the counting type, so twelve cells give 12 conversions; a second call with n = 1
  // brings the total to 24. Both checks must come before the calls that run a step.
  EXPECT_EQ(Counted::conversions, 12) << "one conversion per y";
  EXPECT_EQ(cellsOf(first), kTwelve);
  (void)Lib::driver<std::int32_t, Counted>(step, 1);
  EXPECT_EQ(Counted::conversions, 24) << "the board is built afresh by every call";

  EXPECT_EQ(cellsOf(Lib::driver<std::int32_t, Counted>(step, 2)), kSecond);
  EXPECT_EQ(cellsOf(Lib::driver<std::int32_t, Counted>(step, 5)), kCycle);
  // calls is not reset on the way: the failing count and both calls with n = 1 add nothing, n = 2
  // adds one and n = 5 adds four.
  EXPECT_EQ(calls, 1 + 4);
}

TEST(NeighbourFormSteps, EqualTheMainBuildOnRandomBoards) {
  expectStepsMatchReference(&Lib::life, &Lib::morvent);
}

#ifndef MORVENT_TEST_FORM_F

TEST(Neighbours, AreListedXMajor) {
  struct Case {
    Cell c;
    Cells expected;
  };
  // The order is that of the offsets, x outside and y inside, each from -1 to 1, and not that of
  // the resulting values. Around (kMax, kMin), x + 1 wraps to kMin and y - 1 wraps to kMax, so the
  // cells with the smallest x come last.
  const Case cases[] = {
      {{0, 0}, {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}},
      {{kMax, kMin},
       {{kMax - 1, kMax},
        {kMax - 1, kMin},
        {kMax - 1, kMin + 1},
        {kMax, kMax},
        {kMax, kMin},
        {kMax, kMin + 1},
        {kMin, kMax},
        {kMin, kMin},
        {kMin, kMin + 1}}},
      {{kMin, kMax},
       {{kMax, kMax - 1},
        {kMax, kMax},
        {kMax, kMin},
        {kMin, kMax - 1},
        {kMin, kMax},
        {kMin, kMin},
        {kMin + 1, kMax - 1},
        {kMin + 1, kMax},
        {kMin + 1, kMin}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lib::neighbours(c.c).toVector(), c.expected);
    EXPECT_TRUE(Lib::testNeighbors(c.c, Board(c.expected)));
  }
}

TEST(Neighbours, FirstElementAloneProducesNothingMore) {
  const Board square = Lib::neighbours({5, -3});
  // A fatal check, because the cast below would let a null pointer through to produced().
  ASSERT_NE(Lib::detail::BoardAccess::rep(square), nullptr);
  // The cast is not checked at run time: it is valid only while neighbours returns a board with a
  // lazy representation.
  const auto* lazy =
      static_cast<const Lib::detail::LazyRep*>(Lib::detail::BoardAccess::rep(square));
  EXPECT_EQ(lazy->produced(), 0u);
  // Reading the first cell, (5 - 1, -3 - 1), produces that one alone; size() then has to produce
  // the other eight. The checks on produced() depend on this order.
  EXPECT_EQ(*square.begin(), (Cell{4, -4}));
  EXPECT_EQ(lazy->produced(), 1u);
  EXPECT_EQ(square.size(), 9u);
  EXPECT_EQ(lazy->produced(), 9u);
}

TEST(Neighbours, OriginSquareHoldsTheOffsetsInNeighboursOrder) {
  EXPECT_EQ(Lib::originSquare.toVector(), Lib::neighbours({0, 0}).toVector());
}

// Unlike the forms that accept the nine cells in any order, this one compares position by
// position, so the same cells by rows or reversed do not match.
TEST(TestNeighbors, ComparesInNeighboursOrderOnly) {
  const Cells xMajor{{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
  const Cells rows{{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  Cells reversed(xMajor.rbegin(), xMajor.rend());
  Cells eight(xMajor.begin(), xMajor.end() - 1);
  Cells ten = xMajor;
  // Repeats the last cell, so the set of cells is still right and only the length gives the
  // difference away.
  ten.push_back({1, 1});
  struct Case {
    const char* name;
    Cell c;
    Cells expected;
    bool result;
  };
  const Case cases[] = {
      {"x-major", {0, 0}, xMajor, true},
      {"rows of the main build", {0, 0}, rows, false},
      {"reversed", {0, 0}, reversed, false},
      {"eight", {0, 0}, eight, false},
      {"ten", {0, 0}, ten, false},
      {"empty", {0, 0}, {}, false},
      {"other centre", {5, -3}, xMajor, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lib::testNeighbors(c.c, Board(c.expected)), c.result) << c.name;
  }
}

TEST(TestLifeFunc, AppliesExactlyOneStep) {
  const Board column{{1, 1}, {1, 2}, {1, 3}};
  for (Step step : {&Lib::life, &Lib::morvent}) {
    CountingStep counting{step};
    EXPECT_TRUE(Lib::testLifeFunc(column, counting, Board{{1, 2}}));
    // Even when the expected board equals the start, the step is applied first: the column becomes
    // (1,2) alone, so the answer is false.
    EXPECT_FALSE(Lib::testLifeFunc(column, counting, column)) << "one step is always applied";
    EXPECT_FALSE(Lib::testLifeFunc(column, counting, Board{}));
    EXPECT_EQ(counting.calls, 3);
  }
  EXPECT_TRUE(Lib::testLifeFunc(Board(kTwelve), Lib::life, Board(kSecond)));
}

TEST(TestLifeFunc, AFailingStepReachesTheCaller) {
  const auto failing = [](const Board&) -> Board { throw std::runtime_error("step failed"); };
  try {
    (void)Lib::testLifeFunc(Board{{1, 1}}, +failing, Board{});
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "step failed");
  }
}

#endif

}  // namespace
