// libmorvent-g: liveness by search, and a driver that takes its start board.

#include <morvent/LibG.hpp>

#include "tests/builds/BuildsSupport.hpp"

namespace {

using namespace BuildsTest;
using Lib::Board;

TEST(FormG, DriverStartsFromTheGivenBoard) {
  const Cells column{{1, 1}, {1, 2}, {1, 3}};
  // Out of order and with (3,3) twice: for n = 1 it must come back exactly so, neither sorted nor
  // stripped of the duplicate.
  const Cells unsorted{{3, 3}, {3, 3}, {0, 1}};
  struct Case {
    Cells start;
    std::int64_t n;
    Cells expected;
  };
  // The column keeps only its middle cell after one step (n = 2) and is empty after two (n = 3).
  // The empty board stays empty over the four steps of n = 5.
  const Case cases[] = {
      {column, 1, column}, {unsorted, 1, unsorted}, {column, 2, {{1, 2}}}, {column, 3, {}},
      {{}, 5, {}},
  };
  for (const Case& c : cases) {
    for (Step step : {&Lib::life, &Lib::morvent}) {
      const Board start(c.start);
      const Board result = Lib::driver(step, c.n, start);
      EXPECT_EQ(result.toVector(), c.expected) << "n = " << c.n;
      EXPECT_TRUE(Lib::testLifeFunc(start, step, c.n, Board(c.expected)));
      // With n = 1 no step is made, so the result must share the representation of the start
      // board, not merely hold equal cells.
      if (c.n == 1) {
        EXPECT_EQ(Lib::detail::BoardAccess::rep(result), Lib::detail::BoardAccess::rep(start))
            << "the given board itself";
      }
    }
  }
}

TEST(FormG, CountsOfZeroOrLessFailBeforeAnyStep) {
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, kMin}) {
    int calls = 0;
    const auto step = [&](const Board& b) {
      ++calls;
      return Lib::life(b);
    };
    // Caught by hand because the message is checked as well; EXPECT_THROW looks only at the type.
    try {
      (void)Lib::driver(step, n, Board{{1, 1}});
      ADD_FAILURE() << "no failure for n = " << n;
    } catch (const Lib::EmptySequenceError& e) {
      EXPECT_STREQ(e.what(), "std.last: empty list");
    }
    EXPECT_THROW((void)Lib::testLifeFunc(Board{}, step, n, Board{}), Lib::EmptySequenceError);
    EXPECT_EQ(calls, 0);
  }
}

TEST(FormG, NeighbourhoodIsThatOfTheMainBuild) {
  const Cells rows{{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  EXPECT_EQ(Lib::originSquare.toVector(), rows);
  EXPECT_EQ(Lib::neighbors({0, 0}).toVector(), rows);
  // The nine cells backwards still match, so this build's testNeighbors does not depend on their
  // order.
  EXPECT_TRUE(Lib::testNeighbors({0, 0}, Board(Cells(rows.rbegin(), rows.rend()))));
}

TEST(FormG, StepsEqualTheMainBuildOnRandomBoards) {
  expectStepsMatchReference(&Lib::life, &Lib::morvent);
}

}  // namespace
