#pragma once

// What the tests of every build share: printing, random boards, and the main build's `life`
// loaded beside the build under test as the reference.
//
// A test binary links the one build it tests, as a program using that build would. The main
// build, libmorvent, is loaded with dlopen into a scope of its own; both libraries bind their
// own symbols to themselves, so each step runs entirely inside its library, and boards pass
// between them because the board type is one definition shared by all builds.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <morvent/Board.hpp>
#include <morvent/Cell.hpp>
#include "engine/BoardAccess.hpp"

namespace Lib {
inline void PrintTo(const Cell& c, std::ostream* os) {
  *os << "(" << c.x << ", " << c.y << ")";
}
}  // namespace Lib

namespace BuildsTest {

inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
using Cells = std::vector<Lib::Cell>;
using Step = Lib::Board (*)(const Lib::Board&);

// `life` of libmorvent, from the library at MORVENT_MAIN_LIBRARY.
inline Step referenceLife() {
  static const Step life = [] {
    void* handle = dlopen(MORVENT_MAIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Step{nullptr};
    // Lib::life(Lib::Board const&)
    return reinterpret_cast<Step>(dlsym(handle, "_ZN3Lib4lifeERKNS_5BoardE"));
  }();
  return life;
}

// Random boards with duplicates, around the origin or against the limits of the coordinates,
// where the neighbourhoods wrap.
inline Cells randomBoard(std::mt19937_64& rng, int maxSize) {
  std::uniform_int_distribution<int> sizeDist(0, maxSize);
  std::uniform_int_distribution<std::int64_t> coord(-6, 6);
  std::uniform_int_distribution<int> corner(0, 3);
  const std::int64_t bases[] = {0, kMax, kMin, 1000};
  const std::int64_t bx = bases[corner(rng)];
  const std::int64_t by = bases[corner(rng)];
  Cells board;
  const int n = sizeDist(rng);
  for (int i = 0; i < n; ++i) {
    const Lib::Cell c{static_cast<std::int64_t>(static_cast<std::uint64_t>(bx) + coord(rng)),
                      static_cast<std::int64_t>(static_cast<std::uint64_t>(by) + coord(rng))};
    board.push_back(c);
    if (i % 4 == 1) board.push_back(c);
  }
  return board;
}

// `life` and `morvent` of the build under test against the reference on random boards, and on
// each board's next generations, whose cells come sorted and distinct.
inline void expectStepsMatchReference(Step life, Step morvent) {
  const Step reference = referenceLife();
  ASSERT_NE(reference, nullptr) << "cannot load " << MORVENT_MAIN_LIBRARY << ": " << dlerror();
  std::mt19937_64 rng(20261231);
  for (int round = 0; round < 60; ++round) {
    Lib::Board board(randomBoard(rng, 120));
    for (int generation = 0; generation < 3; ++generation) {
      const Cells expected = reference(board).toVector();
      EXPECT_EQ(life(board).toVector(), expected)
          << "round " << round << ", generation " << generation;
      EXPECT_EQ(morvent(board).toVector(), expected)
          << "round " << round << ", generation " << generation;
      board = reference(board);
    }
  }
}

}  // namespace BuildsTest
