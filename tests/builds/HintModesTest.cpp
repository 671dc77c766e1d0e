// The parallel step of the neighbour forms under every mode of the task-hint facility, run
// against the test build of the cde objects and of the f objects (MORVENT_TEST_FORM_F): the
// switches exist only there.

#include <random>

#include "engine/hints/Testing.hpp"
#include "tests/builds/BuildsSupport.hpp"

#ifdef MORVENT_TEST_FORM_F
#include <morvent/LibF.hpp>
#else
#include <morvent/LibCDE.hpp>
#endif

namespace {

using namespace BuildsTest;
using Lib::Board;

// The parallel step's records carry the count first; its second pass reads their cells, so the
// result is the same whether the workers, the reader or nobody computes the hints.
TEST(NeighbourFormSteps, ParallelResultIsTheSameWhoeverComputesTheHints) {
  namespace testing = Lib::hints::testing;
  std::mt19937_64 rng(7);
  for (testing::Mode mode :
       {testing::Mode::normal, testing::Mode::dropAll, testing::Mode::workersIdle}) {
    testing::setMode(mode);
    for (int round = 0; round < 10; ++round) {
      const Board board(randomBoard(rng, 200));
      EXPECT_EQ(Lib::morvent(board).toVector(), Lib::life(board).toVector());
    }
  }
  testing::setMode(testing::Mode::normal);
}

}  // namespace
