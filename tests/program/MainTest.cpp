// Module Main on its own, linked from the relocatable object that morvent-bench links in: the
// step loop observed through steps that count and check their calls, the batch bodies, the
// benchmark list and the hand-over to the driver.

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Main.hpp"
#include "engine/hints/Testing.hpp"
#include "tests/engine/TestSupport.hpp"

namespace ProgramTest {
namespace {

using Lib::Board;
using Lib::Cell;

constexpr std::int64_t kMinCount = std::numeric_limits<std::int64_t>::min();

// A step that counts its calls and checks that each one gets the board the call before it
// returned: call i returns [(i, -i)], a board no earlier call produced.
struct ChainStep {
  std::int64_t calls = 0;
  std::int64_t brokenLinks = 0;
  Board expected = Lib::startBoard;

  Board operator()(const Board& board) {
    if (!(board == expected)) ++brokenLinks;
    ++calls;
    expected = Board{Cell{calls, -calls}};
    return expected;
  }
};

// Fails unless `body` throws the empty-sequence failure with its message.
template <class Body>
void expectEmptySequence(Body body) {
  try {
    body();
    ADD_FAILURE() << "nothing was thrown";
  } catch (const Lib::EmptySequenceError& error) {
    EXPECT_STREQ(error.what(), "std.last: empty list");
  } catch (...) {
    ADD_FAILURE() << "another exception was thrown";
  }
}

TEST(RunGenerations, CallsTheStepNMinusOneTimesEachOnThePreviousResult) {
  struct Row {
    std::int64_t n;
    Board result;
  };
  const std::vector<Row> rows = {
      {1, Lib::startBoard},
      {2, Board{Cell{1, -1}}},
      {3, Board{Cell{2, -2}}},
      {1000, Board{Cell{999, -999}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    ChainStep step;
    const Board result = Main::runGenerationsWith(step, row.n);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(step.calls, row.n - 1);
    EXPECT_EQ(step.brokenLinks, 0);
  }
}

TEST(RunGenerations, OneGenerationIsTheStartBoardItself) {
  ChainStep step;
  const Board result = Main::runGenerationsWith(step, 1);
  EXPECT_EQ(Lib::detail::BoardAccess::rep(result), Lib::detail::BoardAccess::rep(Lib::startBoard));
  EXPECT_EQ(result.toVector(), (std::vector<Cell>{{1, 1}, {1, 2}, {1, 3}}));
}

TEST(RunGenerations, BothStepsFromTheStartBoard) {
  const std::vector<std::pair<const char*, Lib::StepFunction::Pointer>> steps = {
      {"life", &Lib::life}, {"morvent", &Lib::morvent}};
  struct Row {
    std::int64_t n;
    Board result;
  };
  const std::vector<Row> rows = {
      {1, Lib::startBoard}, {2, Board{Cell{1, 2}}}, {3, Board{}}, {4, Board{}}, {1000, Board{}}};
  for (const auto& [name, step] : steps) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(name) + " n=" + std::to_string(row.n));
      EXPECT_EQ(Main::runGenerations(step, row.n), row.result);
      std::int64_t calls = 0;
      const auto counted = [&, step = step](const Board& board) {
        ++calls;
        return step(board);
      };
      EXPECT_EQ(Main::runGenerationsWith(counted, row.n), row.result);
      EXPECT_EQ(calls, row.n - 1);
    }
  }
}

TEST(RunGenerations, CountsBelowOneFailBeforeAnyCall) {
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, kMinCount}) {
    SCOPED_TRACE(n);
    ChainStep step;
    expectEmptySequence([&] { (void)Main::runGenerationsWith(step, n); });
    EXPECT_EQ(step.calls, 0);
    expectEmptySequence([&] { (void)Main::runGenerations(&Lib::life, n); });
    expectEmptySequence([&] { (void)Main::runGenerations(&Lib::morvent, n); });
  }
}

// A plain step function for the batch body, which takes a function pointer.
std::int64_t countedCalls = 0;
Board countingStep(const Board& board) {
  ++countedCalls;
  return Lib::life(board);
}

TEST(RunBatch, RunsEveryIterationInFull) {
  struct Row {
    std::int64_t k;
    std::int64_t calls;
  };
  const std::vector<Row> rows = {
      {kMinCount, 0},
      {-1, 0},
      {0, 0},
      {1, Main::kGenerationCount - 1},
      // Nothing of the first iteration is reused by the second.
      {2, 2 * (Main::kGenerationCount - 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.k);
    countedCalls = 0;
    Main::runBatch(&countingStep, row.k);
    EXPECT_EQ(countedCalls, row.calls);
  }
}

TEST(BenchmarkList, TheTwoBenchmarksInOrder) {
  const auto& list = Main::benchmarkList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Sequential 100,000,000");
  EXPECT_EQ(list[1].name, "Parallel 100,000,000");
  EXPECT_EQ(&list, &Main::benchmarkList());  // built once
  for (const auto& benchmark : list) {
    SCOPED_TRACE(benchmark.name);
    EXPECT_FALSE(benchmark.perRun);
    ASSERT_TRUE(benchmark.setUp && benchmark.batch && benchmark.tearDown);
    const Bench::Environment environment = benchmark.setUp(1);
    benchmark.tearDown(1, environment);
  }
}

// Each body runs its own step: from the start board, one iteration of `morvent` offers one hint
// per entry of the boards it reads (3, then 1) and one per cell it keeps (1, then none); `life`
// offers none.
TEST(BenchmarkList, EachBodyRunsItsOwnStep) {
  const auto& list = Main::benchmarkList();
  ASSERT_EQ(list.size(), 2u);
  struct Row {
    std::size_t index;
    std::int64_t k;
    std::uint64_t offers;
  };
  const std::vector<Row> rows = {{0, 1, 0}, {1, 0, 0}, {1, -5, 0}, {1, 1, 5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(list[row.index].name + " k=" + std::to_string(row.k));
    const Bench::Environment environment = list[row.index].setUp(row.k);
    Lib::hints::testing::resetCounters();
    list[row.index].batch(environment, row.k);
    EXPECT_EQ(Lib::hints::testing::counters().offers, row.offers);
  }
}

// Captures std::cout and std::cerr while the main action runs.
struct Captured {
  std::ostringstream out, err;
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  ~Captured() {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
  }
};

TEST(MainAction, HandsTheListToTheDriver) {
  {
    Captured captured;
    Main::main({"--list"}, "some-name");
    EXPECT_EQ(captured.out.str(), "Parallel 100,000,000\nSequential 100,000,000\n");
    EXPECT_EQ(captured.err.str(), "");
  }
  {
    Captured captured;
    Main::main({"--iters", "0"}, "some-name");
    EXPECT_EQ(captured.out.str(),
              "benchmarking Sequential 100,000,000\nbenchmarking Parallel 100,000,000\n");
  }
}

TEST(MainAction, DriverExitRequestsCarryTheProgramName) {
  Captured captured;
  try {
    Main::main({"--iters", "0", "seq"}, "some-name");
    ADD_FAILURE() << "no exit request";
  } catch (const Bench::ExitRequest& request) {
    EXPECT_EQ(request.status(), 64);
  }
  EXPECT_EQ(captured.out.str(), "");
  EXPECT_EQ(captured.err.str(),
            "Error: none of the specified names matches a benchmark\n"
            "Run \"some-name --help\" for usage information\n");
}

}  // namespace
}  // namespace ProgramTest
