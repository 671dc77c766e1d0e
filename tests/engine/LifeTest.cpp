#include <algorithm>
#include <barrier>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "engine/Probe.hpp"
#include "engine/Step.hpp"
#include "tests/engine/TestSupport.hpp"

namespace {

using namespace EngineTest;
using Lib::Board;
using Lib::Cell;

TEST(KeepCell, IsTheRuleTable) {
  for (std::int64_t n = 0; n <= 10; ++n) {
    EXPECT_EQ(Lib::detail::keepCell(true, n), n == 3 || n == 4) << "live, count " << n;
    EXPECT_EQ(Lib::detail::keepCell(false, n), n == 4) << "dead, count " << n;
  }
}

struct StepCase {
  const char* name;
  Cells board;
  Cells next;
};

const Cells kSquareOf00{{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0},
                        {0, 1},   {1, -1}, {1, 0},  {1, 1}};

const StepCase kStepCases[] = {
    {"empty", {}, {}},
    {"single cell dies", {{0, 0}}, {}},
    {"start board", {{1, 1}, {1, 2}, {1, 3}}, {{1, 2}}},
    {"start board shuffled", {{1, 3}, {1, 1}, {1, 2}}, {{1, 2}}},
    {"one cell left", {{1, 2}}, {}},
    {"block is still", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
    {"L is still, no birth on 3", {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {0, 1}, {1, 0}}},
    {"plus gives birth to its centre",
     {{0, 1}, {1, 0}, {-1, 0}, {0, -1}},
     {{-1, 0}, {0, -1}, {0, 0}, {0, 1}, {1, 0}}},
    {"plus with centre loses it",
     {{-1, 0}, {0, -1}, {0, 0}, {0, 1}, {1, 0}},
     {{-1, 0}, {0, -1}, {0, 1}, {1, 0}}},
    {"row of four", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{1, 0}, {2, 0}}},
    {"two copies", {{0, 0}, {0, 0}}, {}},
    {"three copies survive", {{0, 0}, {0, 0}, {0, 0}}, {{0, 0}}},
    {"four copies fill the square", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, kSquareOf00},
    {"live cell listed twice with one neighbour",
     {{0, 0}, {0, 0}, {5, 5}, {0, 1}},
     {{0, 0}, {0, 1}}},
    {"block across the wrap",
     {{kMax, kMax}, {kMax, kMin}, {kMin, kMax}, {kMin, kMin}},
     {{kMin, kMin}, {kMin, kMax}, {kMax, kMin}, {kMax, kMax}}},
    {"column at the x limit", {{kMax, 0}, {kMax, 1}, {kMax, 2}}, {{kMax, 1}}},
};

TEST(Life, TableOfBoards) {
  for (const auto& c : kStepCases) {
    EXPECT_EQ(Lib::life(Board(c.board)).toVector(), c.next) << c.name;
  }
}

// An independent reference: counts every board entry into the squares around it with a map.
Cells referenceStep(const Cells& board) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> counts;
  std::set<std::pair<std::int64_t, std::int64_t>> live;
  for (const Cell& c : board) {
    live.insert({c.x, c.y});
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto x = static_cast<std::int64_t>(static_cast<std::uint64_t>(c.x) + dx);
        auto y = static_cast<std::int64_t>(static_cast<std::uint64_t>(c.y) + dy);
        ++counts[{x, y}];
      }
    }
  }
  Cells next;
  for (const auto& [cell, n] : counts) {
    const bool isLive = live.count(cell) != 0;
    if (n == 4 || (isLive && n == 3)) next.push_back({cell.first, cell.second});
  }
  return next;
}

// Random boards dense enough to have births and survivals, with duplicates, some placed so that
// their squares cross the limits of the coordinates.
Cells randomBoard(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> sizeDist(0, 60);
  std::uniform_int_distribution<std::int64_t> coord(-4, 4);
  std::uniform_int_distribution<int> corner(0, 4);
  const std::int64_t bases[] = {0, kMax - 2, kMin + 2, kMax, kMin};
  const std::int64_t bx = bases[corner(rng)];
  const std::int64_t by = bases[corner(rng)];
  Cells board;
  const int n = sizeDist(rng);
  for (int i = 0; i < n; ++i) {
    const auto x = static_cast<std::int64_t>(static_cast<std::uint64_t>(bx) + coord(rng));
    const auto y = static_cast<std::int64_t>(static_cast<std::uint64_t>(by) + coord(rng));
    board.push_back({x, y});
    if (i % 7 == 3) board.push_back({x, y});
  }
  return board;
}

TEST(Life, AgreesWithAnIndependentReferenceOnRandomBoards) {
  std::mt19937_64 rng(20261231);
  for (int round = 0; round < 2000; ++round) {
    const Cells board = randomBoard(rng);
    ASSERT_EQ(Lib::life(Board(board)).toVector(), referenceStep(board)) << "round " << round;
  }
}

TEST(Life, FirstCellDoesTheSortAndEachFurtherCellResumesTheLoop) {
  const Board input{{0, 0}, {0, 0}, {0, 0}, {0, 0}};  // nine result cells
  const std::uint64_t builds = Lib::probe::liveSetBuilds();
  const Board next = Lib::life(input);
  EXPECT_TRUE(Lib::probe::isLazy(next));
  EXPECT_EQ(Lib::probe::producedCells(next), 0u);
  EXPECT_EQ(Lib::probe::liveSetBuilds(), builds) << "nothing is done before a cell is asked for";

  auto it = next.begin();
  EXPECT_EQ(*it, (Cell{-1, -1}));
  EXPECT_EQ(Lib::probe::producedCells(next), 1u);
  EXPECT_EQ(Lib::probe::liveSetBuilds(), builds + 1) << "the first test builds the set";
  ++it;
  EXPECT_EQ(Lib::probe::producedCells(next), 2u);
  EXPECT_EQ(next.size(), 9u);
  EXPECT_EQ(Lib::probe::liveSetBuilds(), builds + 1) << "built once per call";
  EXPECT_EQ(next.toVector(), kSquareOf00) << "a second read computes nothing new";
}

TEST(Life, EmptyBoardBuildsNoSet) {
  const std::uint64_t builds = Lib::probe::liveSetBuilds();
  EXPECT_TRUE(Lib::life(Board{}).empty());
  EXPECT_TRUE(Lib::life(Lib::life(Board{{0, 0}})).empty());
  EXPECT_EQ(Lib::probe::liveSetBuilds(), builds + 1) << "only the non-empty board builds one";
}

TEST(Life, ConcurrentReadersOfOneBoardSeeTheSameCells) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::int64_t> coord(0, 40);
  Cells cells;
  for (int i = 0; i < 600; ++i)
    cells.push_back({coord(rng), coord(rng)});
  const Cells expected = referenceStep(cells);
  for (int round = 0; round < 20; ++round) {
    const Board next = Lib::life(Board(cells));
    std::vector<Cells> seen(4);
    std::vector<std::thread> readers;
    for (auto& out : seen) {
      readers.emplace_back([&next, &out] { out = next.toVector(); });
    }
    for (auto& t : readers)
      t.join();
    for (const auto& s : seen)
      ASSERT_EQ(s, expected);
  }
}

TEST(Life, ResultOfALazyBoardIsTheStepOfItsCells) {
  // The input is itself produced on demand and only partly read when the next step starts.
  const Board first = Lib::life(Board{{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  EXPECT_EQ(*first.begin(), (Cell{-1, -1}));
  EXPECT_EQ(Lib::life(first).toVector(), referenceStep(kSquareOf00));
}

const Cells kPlus{{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
const Cells kPlusSorted{{-1, 0}, {0, -1}, {0, 1}, {1, 0}};

// Every unread result needs the whole board before it, so reading the last of a chain reads all
// of them; on a small stack that must not nest one level per result.
TEST(Life, ReadingALongChainOfUnreadResultsRunsInConstantStack) {
  onSmallStack([] {
    Board b(kPlus);  // period 2
    for (int i = 0; i < 1'000'000; ++i)
      b = Lib::life(b);
    EXPECT_EQ(b.toVector(), kPlusSorted);
  });
}

TEST(Life, ChainsOfUnreadResultsBetweenParallelStepsRunInConstantStack) {
  onSmallStack([] {
    Board b(kPlus);
    for (int round = 0; round < 10; ++round) {
      for (int i = 0; i < 100'000; ++i)
        b = Lib::life(b);
      b = Lib::morvent(b);  // reads the whole unread chain below it
      ASSERT_FALSE(Lib::probe::isLazy(b));
      ASSERT_EQ(b.toVector(), round % 2 == 0 ? referenceStep(kPlus) : kPlusSorted) << round;
    }
    for (int i = 0; i < 100'000; ++i)
      b = Lib::life(b);
    EXPECT_EQ(b.toVector(), kPlusSorted) << "an even number of steps in all";
  });
}

// Threads that ask for the first cell of a result another thread is producing wait for it: the
// whole concatenation and sort. They must sleep meanwhile, not burn a core each. Only CPU time
// is compared, never wall time, and the bound leaves a wide margin: sleeping waiters use about a
// thousandth of the producer's time, spinning ones about as much as it each.
TEST(Life, ThreadsWaitingForAResultBeingProducedSleep) {
  constexpr int kThreads = 8;
  const Board input(randomCells(200'000));
  const Board next = Lib::life(input);
  std::barrier start(kThreads);
  std::vector<double> cpu(kThreads);
  std::vector<Cell> first(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      const double before = threadCpuSeconds();
      first[t] = *next.begin();
      cpu[t] = threadCpuSeconds() - before;
    });
  }
  for (auto& t : threads)
    t.join();
  for (const Cell& c : first)
    EXPECT_EQ(c, first[0]);
  std::sort(cpu.begin(), cpu.end());
  const double producer = cpu.back();
  double waiters = 0;
  for (int t = 0; t + 1 < kThreads; ++t)
    waiters += cpu[t];
  EXPECT_LE(waiters, 0.1 * producer)
      << "producer " << producer << " s, waiters " << waiters << " s of CPU";
}

}  // namespace
