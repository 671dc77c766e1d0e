/*
 * Checks how cells are ordered and compared, which nine cells make up the square around a cell and
 * in what order, and which boards are accepted as that square. Most tests walk a table of cases
 * and stream a reason with each failure. Several tables use kMin and kMax because a coordinate
 * that steps past one limit must come out at the other. Two tests look inside boards through
 * Lib::probe or BoardAccess; where produced cells are counted, the order of the reads matters,
 * since reading is what produces them.
 */
#include <algorithm>
#include <set>

#include "engine/Probe.hpp"
#include "engine/Step.hpp"
#include "tests/engine/TestSupport.hpp"

namespace {

using namespace EngineTest;
using Lib::Cell;

struct OrderCase {
  Cell a, b;
  std::strong_ordering expected;
  const char* why;
};

TEST(CompareCells, OrdersByXThenYSigned) {
  const OrderCase cases[] = {
      {{1, 5}, {2, -7}, std::strong_ordering::less, "x decides"},
      {{3, -1}, {3, 2}, std::strong_ordering::less, "equal x, y decides"},
      {{3, 2}, {3, -1}, std::strong_ordering::greater, "reverse"},
      {{-1, 0}, {0, 0}, std::strong_ordering::less, "signed, not bit pattern"},
      {{kMin, kMax}, {kMax, kMin}, std::strong_ordering::less, "limits"},
      {{kMax, kMax}, {kMax, kMax}, std::strong_ordering::equal, "same at max"},
      {{kMin, kMin}, {kMin, kMin}, std::strong_ordering::equal, "same at min"},
      {{0, kMin}, {0, kMax}, std::strong_ordering::less, "y limits"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lib::compareCells(c.a, c.b), c.expected) << c.why;
    EXPECT_EQ(Lib::sameCell(c.a, c.b), c.expected == std::strong_ordering::equal) << c.why;
    // With an ordering on its right, 0 <=> v turns the result round: less becomes greater, and
    // equal stays equal. {1, 5} against {2, -7} gives less, so the swapped call must give greater.
    EXPECT_EQ(Lib::compareCells(c.b, c.a), 0 <=> c.expected) << c.why << " (antisymmetry)";
  }
  EXPECT_FALSE(Lib::sameCell({1, 2}, {2, 1}));
  EXPECT_FALSE(Lib::sameCell({1, 2}, {1, 3}));
}

TEST(OriginSquare, HoldsTheNineOffsetsInRowOrder) {
  // Rows run from y = 1 down to y = -1, with x from -1 to 1 in each, which puts (0, 0) at index 4.
  const Cells expected{{-1, 1}, {0, 1},   {1, 1},  {-1, 0}, {0, 0},
                       {1, 0},  {-1, -1}, {0, -1}, {1, -1}};
  EXPECT_EQ(Lib::originSquare.toVector(), expected);
}

struct NeighborhoodCase {
  Cell center;
  Cells expected;
};

TEST(Neighbors, AddsEachOffsetInOrderWrappingAtTheLimits) {
  // At {kMin, kMax} the first offset, (-1, 1), crosses both limits at once: x wraps to kMax and y
  // to kMin.
  const NeighborhoodCase cases[] = {
      {{0, 0}, {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}}},
      {{1, 2}, {{0, 3}, {1, 3}, {2, 3}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {1, 1}, {2, 1}}},
      {{kMax, 0},
       {{kMax - 1, 1},
        {kMax, 1},
        {kMin, 1},
        {kMax - 1, 0},
        {kMax, 0},
        {kMin, 0},
        {kMax - 1, -1},
        {kMax, -1},
        {kMin, -1}}},
      {{kMin, kMax},
       {{kMax, kMin},
        {kMin, kMin},
        {kMin + 1, kMin},
        {kMax, kMax},
        {kMin, kMax},
        {kMin + 1, kMax},
        {kMax, kMax - 1},
        {kMin, kMax - 1},
        {kMin + 1, kMax - 1}}},
  };
  for (const auto& c : cases) {
    const Cells got = Lib::neighbors(c.center).toVector();
    EXPECT_EQ(got, c.expected);
    ASSERT_EQ(got.size(), 9u);
    // Index 4 is the offset (0, 0), so the centre comes back there. The size is asserted first
    // because a shorter vector would make this access undefined.
    EXPECT_EQ(got[4], c.center);
    std::set<std::pair<std::int64_t, std::int64_t>> distinct;
    for (const Cell& n : got)
      distinct.insert({n.x, n.y});
    EXPECT_EQ(distinct.size(), 9u) << "pairwise distinct";
  }
}

TEST(Neighbors, SortedNeighborhoodAtTheLimitStartsWithTheWrappedColumn) {
  Cells got = Lib::neighbors({kMax, 0}).toVector();
  // Cells sort by signed value, not by adjacency, so the column to the right of kMax, wrapped to
  // kMin, moves to the front.
  std::stable_sort(got.begin(), got.end(), Lib::CellLess{});
  const Cells expected{{kMin, -1},    {kMin, 0},  {kMin, 1}, {kMax - 1, -1}, {kMax - 1, 0},
                       {kMax - 1, 1}, {kMax, -1}, {kMax, 0}, {kMax, 1}};
  EXPECT_EQ(got, expected);
}

TEST(Neighbors, ProducesEachElementWhenFirstReached) {
  const Lib::Board square = Lib::neighbors({7, -3});
  auto it = square.begin();
  EXPECT_EQ(*it, (Cell{6, -2}));
  EXPECT_EQ(Lib::probe::producedCells(square), 1u) << "only the first element is produced";
  ++it;
  ++it;
  EXPECT_EQ(Lib::probe::producedCells(square), 3u);
  const Lib::Board copy = square;  // copies share what was produced
  // Taking the size means reaching the end, so asking the copy also raises the count seen through
  // square from three to nine.
  EXPECT_EQ(copy.size(), 9u);
  EXPECT_EQ(Lib::probe::producedCells(square), 9u);
  // The iterator outlives that and still stands on the third offset, (1, 1): 7 + 1 = 8 and -3 + 1
  // = -2.
  EXPECT_EQ(*it, (Cell{8, -2}));
}

TEST(Neighbors, EachCallBuildsItsOwnSequence) {
  const Lib::Board a = Lib::neighbors({0, 0});
  const Lib::Board b = Lib::neighbors({0, 0});
  // Equal cells do not imply shared storage: the representations differ while the boards compare
  // equal.
  EXPECT_NE(Lib::detail::BoardAccess::rep(a), Lib::detail::BoardAccess::rep(b));
  EXPECT_EQ(a, b);
}

// Here expected is the board handed to testNeighbors, and result is the verdict it must return.
struct NeighborCheckCase {
  Cell center;
  Cells expected;
  bool result;
  const char* why;
};

TEST(TestNeighbors, AcceptsExactlyTheNeighborhoodInAnyOrder) {
  const Cells own{{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  Cells ascending = own;
  std::sort(ascending.begin(), ascending.end(), Lib::CellLess{});
  Cells reversed(ascending.rbegin(), ascending.rend());
  Cells withoutCenter = own;
  withoutCenter.erase(withoutCenter.begin() + 4);
  Cells tenWithCenter = own;
  tenWithCenter.push_back({0, 0});
  Cells tenWithOther = own;
  tenWithOther.push_back({2, 2});
  Cells doubledMissing = own;
  // The length stays nine, so a check of the size alone would let this board through.
  doubledMissing[6] = {-1, 0};  // (-1, 0) twice, (-1, -1) missing
  const Cells wrapped{{kMin, 1},     {kMax, -1}, {kMax - 1, 0}, {kMin, -1},    {kMax, 0},
                      {kMax - 1, 1}, {kMin, 0},  {kMax, 1},     {kMax - 1, -1}};
  const NeighborCheckCase cases[] = {
      {{0, 0}, own, true, "own order"},
      {{0, 0}, ascending, true, "ascending"},
      {{0, 0}, reversed, true, "reversed"},
      {{0, 0}, withoutCenter, false, "eight cells"},
      {{0, 0}, tenWithCenter, false, "second copy of the centre"},
      {{0, 0}, tenWithOther, false, "an extra cell"},
      {{0, 0}, doubledMissing, false, "a duplicate in place of a missing cell"},
      {{0, 0}, {}, false, "empty"},
      {{5, -3}, own, false, "positions, not offsets"},
      {{kMax, 0}, wrapped, true, "wrapped at the limit, shuffled"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lib::testNeighbors(c.center, Lib::Board(c.expected)), c.result) << c.why;
  }
}

}  // namespace
