// The steps when memory runs out part way: every allocation of the engine may fail, and a board
// produced on demand that failed once must still yield its exact cells when read again.
//
// This binary replaces the global allocation functions, so that the k-th allocation made by the
// test thread after arming throws std::bad_alloc. Sweeping k over every allocation a step makes
// puts a failure at each point of its production in turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include <morvent/Lib.hpp>

#include "bench/allocation/ReplacedAllocation.hpp"
#include "tests/engine/TestSupport.hpp"

namespace {

// Allocations the test thread may still make before one fails; negative when none is to fail.
thread_local long allocationsBeforeFailure = -1;
// Whether the armed failure has happened.
thread_local bool failed = false;

void* allocate(std::size_t size, std::size_t alignment) {
  if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  if (size == 0) size = 1;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// The replaced allocation functions (bench/allocation/) sit on these two.
void* ReplacedAllocation::allocate(std::size_t size, std::size_t alignment) {
  return ::allocate(size, alignment);
}
void ReplacedAllocation::release(void* block) noexcept {
  std::free(block);
}

#include "bench/allocation/ReplacementFunctions.hpp"

namespace {

using namespace EngineTest;
using Lib::Board;
using Lib::Cell;

struct OomCase {
  const char* name;
  Cells board;
};

void PrintTo(const OomCase& c, std::ostream* os) {
  *os << c.name;
}

// Cells in a 20 x 20 square in random order (enough for the live set's radix sort), and four
// copies of a cell left of all of them, so that the very first run of the step is kept.
Cells scatteredWithKeptFirstRun() {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::int64_t> coord(0, 19);
  Cells cells;
  for (int i = 0; i < 150; ++i)
    cells.push_back({coord(rng), coord(rng)});
  for (int i = 0; i < 4; ++i)
    cells.push_back({-10, 5});
  std::shuffle(cells.begin(), cells.end(), rng);
  return cells;
}

const OomCase kCases[] = {
    {"FourCopiesOfOneCell", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {"StartBoard", {{1, 1}, {1, 2}, {1, 3}}},
    {"ScatteredWithKeptFirstRun", scatteredWithKeptFirstRun()},
};

class OutOfMemory : public ::testing::TestWithParam<OomCase> {};

// `life`'s result is produced on demand: a read that runs out of memory throws, and the next
// read resumes production where it stopped, without losing or repeating a cell.
TEST_P(OutOfMemory, ALifeBoardReadAgainAfterAFailedReadHasEveryCell) {
  const Board input(GetParam().board);
  const Cells expected = Lib::life(input).toVector();
  for (long k = 0;; ++k) {
    SCOPED_TRACE(k);
    const Board next = Lib::life(input);
    failed = false;
    allocationsBeforeFailure = k;
    try {
      for (const Cell& c : next)
        (void)c;
    } catch (const std::bad_alloc&) {
    }
    allocationsBeforeFailure = -1;
    EXPECT_EQ(next.toVector(), expected);
    if (!failed) break;
  }
}

// `morvent` either fails as a whole or returns its complete, correct result; a failure leaves
// nothing behind that spoils the next call.
TEST_P(OutOfMemory, MorventFailsWholeOrReturnsTheRightBoard) {
  const Board input(GetParam().board);
  const Cells expected = Lib::life(input).toVector();
  for (long k = 0;; ++k) {
    SCOPED_TRACE(k);
    failed = false;
    allocationsBeforeFailure = k;
    Board next;
    bool threw = false;
    try {
      next = Lib::morvent(input);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    allocationsBeforeFailure = -1;
    // A failure may also be absorbed (an offer that cannot attach its pool is dropped).
    if (!threw) {
      EXPECT_EQ(next.toVector(), expected);
    }
    EXPECT_EQ(Lib::morvent(input).toVector(), expected) << "the call after a failure";
    if (!failed) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, OutOfMemory, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
