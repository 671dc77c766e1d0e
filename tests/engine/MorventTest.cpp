/*
 * Checks that the parallel step morvent gives the same board as the sequential life, whatever the
 * hint workers do. The tests set the worker mode and thread count, run both steps on fixed, random
 * and chained boards, and compare the results. Others count the offered hints, the runs by workers
 * and readers and the live sets built, or measure the memory left in use. Mode, thread count and
 * counters live outside the test objects, so fixtures put the first two back and tests reset the
 * counters before relying on them.
 */
#include <random>
#include <thread>

#include "engine/Probe.hpp"
#include "engine/hints/Hints.hpp"
#include "engine/hints/Testing.hpp"
#include "tests/engine/TestSupport.hpp"

namespace {

using namespace EngineTest;
using Lib::Board;
using Lib::Cell;
namespace hints = Lib::hints;

// Random boards with duplicates, some of them against the limits of the coordinates.
Cells randomBoard(std::mt19937_64& rng, int maxSize) {
  // The limit applies to the draws, not to the board: with 80 draws, the 16 repeats added below
  // bring it to 96 cells.
  std::uniform_int_distribution<int> sizeDist(0, maxSize);
  std::uniform_int_distribution<std::int64_t> coord(-5, 5);
  std::uniform_int_distribution<int> corner(0, 3);
  const std::int64_t bases[] = {0, kMax - 1, kMin + 1, 1000};
  // One base per axis for the whole board keeps its cells within an 11 by 11 square, close enough
  // together for births and survivals.
  const std::int64_t bx = bases[corner(rng)];
  const std::int64_t by = bases[corner(rng)];
  Cells board;
  const int n = sizeDist(rng);
  for (int i = 0; i < n; ++i) {
    // The sum is taken in unsigned arithmetic, where passing a limit wraps; kMax - 1 plus 5 would
    // overflow as a signed sum, which is undefined.
    const Cell c{static_cast<std::int64_t>(static_cast<std::uint64_t>(bx) + coord(rng)),
                 static_cast<std::int64_t>(static_cast<std::uint64_t>(by) + coord(rng))};
    board.push_back(c);
    if (i % 5 == 2) board.push_back(c);
  }
  return board;
}

class Morvent : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a test that stops early does not hand its mode or thread
  // count to the next one.
  void TearDown() override {
    hints::testing::setMode(hints::testing::Mode::normal);
    hints::setThreadCount(4);
  }
};

struct CountCase {
  const char* name;
  Cells board;
  std::size_t resultCells;
};

TEST_F(Morvent, OffersOneHintPerEntryAndOnePerResultCell) {
  const CountCase cases[] = {
      {"empty", {}, 0},
      {"start board", {{1, 1}, {1, 2}, {1, 3}}, 1},
      {"one cell", {{1, 2}}, 0},
      {"L", {{0, 0}, {0, 1}, {1, 0}}, 3},
      {"block", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, 4},
      {"two copies", {{0, 0}, {0, 0}}, 0},
      {"three copies", {{0, 0}, {0, 0}, {0, 0}}, 1},
      {"four copies", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 9},
  };
  hints::testing::setMode(hints::testing::Mode::workersIdle);
  for (const auto& c : cases) {
    hints::testing::resetCounters();
    // The build count is a running total, so only the difference across the call means anything.
    const std::uint64_t builds = Lib::probe::liveSetBuilds();
    const Board next = Lib::morvent(Board(c.board));
    // Taken before the comparison below, because life builds a live set of its own once its result
    // is read.
    const std::uint64_t built = Lib::probe::liveSetBuilds() - builds;
    EXPECT_FALSE(Lib::probe::isLazy(next)) << c.name << ": complete at return";
    EXPECT_EQ(next.size(), c.resultCells) << c.name;
    EXPECT_EQ(next, Lib::life(Board(c.board))) << c.name;
    const auto counters = hints::testing::counters();
    // Four copies of one cell give 4 entries and 9 result cells, so 13 offers. life has run since
    // the reset as well, so the equality also requires that it offers none.
    EXPECT_EQ(counters.offers, c.board.size() + c.resultCells) << c.name;
    EXPECT_EQ(built, c.board.empty() ? 0u : 1u)
        << c.name << ": the set is built once, never for the empty board";
  }
}

TEST_F(Morvent, ReadersComputeEveryValueWhenWorkersTakeNothing) {
  hints::testing::setMode(hints::testing::Mode::workersIdle);
  hints::testing::resetCounters();
  const Board board{{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(Lib::morvent(board).size(), 9u);
  const auto counters = hints::testing::counters();
  EXPECT_EQ(counters.workerRuns, 0u);
  // Four entries give four reader runs; the nine result cells add none to this count.
  EXPECT_EQ(counters.readerRuns, 4u) << "each pass-1 value is read once, by the join";
}

// The parallel step equals the sequential one whatever the workers do.
class MorventEqualsLife : public ::testing::TestWithParam<std::pair<int, hints::testing::Mode>> {
 protected:
  void SetUp() override {
    // The parameter holds the thread count first and the worker mode second.
    hints::setThreadCount(GetParam().first);
    hints::testing::setMode(GetParam().second);
  }
  void TearDown() override {
    hints::testing::setMode(hints::testing::Mode::normal);
    hints::setThreadCount(4);
  }
};

TEST_P(MorventEqualsLife, OnRandomBoards) {
  // A fixed seed repeats the same boards on each run, so a reported round number can be replayed.
  std::mt19937_64 rng(99);
  for (int round = 0; round < 1500; ++round) {
    const Board board(randomBoard(rng, 80));
    ASSERT_EQ(Lib::morvent(board), Lib::life(board)) << "round " << round;
  }
  // Chains of steps feed each result, complete, to the next step.
  Board b{{0, 1}, {1, 0}, {-1, 0}, {0, -1}, {5, 5}, {5, 6}, {6, 5}, {6, 6}};
  // The block at (5, 5) stays still and the plus alternates with period 2, too far apart to affect
  // each other. The board therefore never dies out, and each round has cells to work on.
  for (int i = 0; i < 200; ++i) {
    const Board next = Lib::morvent(b);
    ASSERT_EQ(next, Lib::life(b));
    b = next;
  }
  EXPECT_EQ(Lib::driver(Lib::morvent, 5000), Lib::driver(Lib::life, 5000));
}

// Dropped hints and idle workers are the extremes: in both, the result must not depend on a worker
// having computed anything.
INSTANTIATE_TEST_SUITE_P(ThreadsAndModes, MorventEqualsLife,
                         ::testing::Values(std::pair{1, hints::testing::Mode::normal},
                                           std::pair{4, hints::testing::Mode::normal},
                                           std::pair{4, hints::testing::Mode::dropAll},
                                           std::pair{4, hints::testing::Mode::workersIdle},
                                           std::pair{9, hints::testing::Mode::normal}));

TEST_F(Morvent, ManyCallersAtOnceAgreeWithLife) {
  hints::setThreadCount(9);
  std::vector<std::thread> callers;
  // Sized before the threads start, and each caller writes only its own element, so no lock is
  // needed; the counts are read after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([t, &failures] {
      std::mt19937_64 rng(1000 + t);
      for (int round = 0; round < 300; ++round) {
        const Board board(randomBoard(rng, 200));
        if (!(Lib::morvent(board) == Lib::life(board))) ++failures[t];
      }
    });
  }
  for (auto& c : callers)
    c.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(failures[t], 0) << "caller " << t;
}

// The hint storage of a step is given back once the step has returned, and a thread's storage
// when the thread exits: after a large step, and after eight threads ran one each at once and
// exited, the process holds about what it held before.
TEST_F(Morvent, GivesItsHintStorageBackAfterTheStepAndAtThreadExit) {
  if (kSanitized) GTEST_SKIP() << "resident memory is the sanitizer runtime's";
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  constexpr std::int64_t kAllowed = 16 * kMiB;
  // Made before the first measurement, so that the input's own memory is not charged to the step.
  const Board input(randomCells(1'000'000));
  const std::int64_t before = residentBytes();
  // A reading of zero or less would make the differences below meaningless.
  ASSERT_GT(before, 0);
  // The result is a temporary, destroyed at the end of this statement and so gone before memory is
  // measured again.
  EXPECT_GT(Lib::morvent(input).size(), 0u);
  EXPECT_LE(residentBytes() - before, kAllowed)
      << "after one step: " << (residentBytes() - before) / kMiB << " MiB more";
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&input] { EXPECT_GT(Lib::morvent(input).size(), 0u); });
  // Storage is given back at thread exit, so the measurement has to wait for all eight joins. It
  // uses the same starting value as the first, so growth from both parts adds up.
  for (auto& t : threads)
    t.join();
  EXPECT_LE(residentBytes() - before, kAllowed)
      << "after eight threads: " << (residentBytes() - before) / kMiB << " MiB more";
}

}  // namespace
