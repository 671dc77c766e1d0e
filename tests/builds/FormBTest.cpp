// libmorvent-b: the main build with a five-cell start board.

#include <morvent/LibB.hpp>

#include "tests/builds/BuildsSupport.hpp"

namespace {

using namespace BuildsTest;
using Lib::Board;

// (2,2) stands before (2,1), so the cells are not in sorted order. The comparisons through
// toVector depend on order and hold only while the start board keeps this one.
const Cells kFive{{1, 2}, {2, 2}, {2, 1}, {2, 3}, {3, 3}};
const Cells kFixed{{1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 3}};

TEST(FormB, DriverReachesTheFixedPointFromTheFiveCellBoard) {
  EXPECT_EQ(Lib::startBoard.toVector(), kFive);
  struct Case {
    std::int64_t n;
    const Cells& expected;
  };
  // n counts boards, the start board included, so n - 1 steps are made: n = 1 gives kFive
  // untouched, and n = 2 is one step, which drops (2,2) and adds (3,2). That board maps to itself,
  // so the larger counts give the same cells.
  const Case cases[] = {{1, kFive}, {2, kFixed}, {3, kFixed}, {4, kFixed}, {1000, kFixed}};
  for (const Case& c : cases) {
    for (Step step : {&Lib::life, &Lib::morvent}) {
      EXPECT_EQ(Lib::driver(step, c.n).toVector(), c.expected) << "n = " << c.n;
      EXPECT_EQ(Lib::testDriver(step, c.n, Lib::startBoard).toVector(), c.expected);
      EXPECT_TRUE(Lib::testLifeFunc(Lib::startBoard, step, c.n, Board(c.expected)));
    }
  }
  // Equal cells would also pass for a copy; comparing the representations shows that the storage
  // is shared.
  EXPECT_EQ(Lib::detail::BoardAccess::rep(Lib::driver(Lib::life, 1)),
            Lib::detail::BoardAccess::rep(Lib::startBoard))
      << "the start board itself";
  EXPECT_EQ(Lib::life(Board(kFixed)).toVector(), kFixed) << "one step leaves it unchanged";
}

TEST(FormB, CountsOfZeroOrLessFail) {
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, kMin}) {
    int calls = 0;
    // Counts through a reference, so calls made on a copy of the lambda are seen too.
    const auto step = [&](const Board& b) {
      ++calls;
      return Lib::life(b);
    };
    EXPECT_THROW((void)Lib::driver(step, n), Lib::EmptySequenceError);
    EXPECT_THROW((void)Lib::testDriver(step, n, Board{}), Lib::EmptySequenceError);
    EXPECT_THROW((void)Lib::testLifeFunc(Board{}, step, n, Board{}), Lib::EmptySequenceError);
    EXPECT_EQ(calls, 0);
  }
}

TEST(FormB, NeighbourhoodIsThatOfTheMainBuild) {
  const Cells rows{{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  EXPECT_EQ(Lib::originSquare.toVector(), rows);
  EXPECT_EQ(Lib::neighbors({0, 0}).toVector(), rows);
  Cells sorted(rows);
  // The order of the expected cells does not matter to testNeighbors here, but their number does:
  // the last check leaves out (1,-1) and must fail.
  std::sort(sorted.begin(), sorted.end(), Lib::CellLess{});
  EXPECT_TRUE(Lib::testNeighbors({0, 0}, Board(sorted))) << "any order";
  EXPECT_FALSE(Lib::testNeighbors({0, 0}, Board(Cells(rows.begin(), rows.end() - 1))));
}

TEST(FormB, StepsEqualTheMainBuildOnRandomBoards) {
  expectStepsMatchReference(&Lib::life, &Lib::morvent);
}

}  // namespace
