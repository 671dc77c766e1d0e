// Liveness by search against the ordered set, and the record layout of the neighbour form.

#include <random>

#include "engine/LiveSet.hpp"
#include "engine/variants/Search.hpp"
#include "tests/builds/BuildsSupport.hpp"

namespace {

using namespace BuildsTest;
using Lib::Board;
using Lib::Cell;

// Every cell of the boards' squares, asked in ascending order as the rule loop asks, and some
// cells far away.
TEST(BoardSearch, AnswersAsTheOrderedSet) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 80; ++round) {
    const Cells cells = randomBoard(rng, 60);
    Cells probes = cells;
    for (const Cell& c : cells) {
      for (std::int64_t d : {-1, 1})
        probes.push_back({static_cast<std::int64_t>(static_cast<std::uint64_t>(c.x) + d), c.y});
    }
    probes.push_back({kMin, kMin});
    probes.push_back({kMax, kMax});
    std::sort(probes.begin(), probes.end(), Lib::CellLess{});
    probes.erase(std::unique(probes.begin(), probes.end()), probes.end());

    Lib::detail::LiveSet set{Board(cells)};
    const Lib::detail::BoardSearch search{Board(cells)};
    for (const Cell& c : probes) {
      EXPECT_EQ(search.contains(c), set.contains(c)) << "round " << round;
    }
  }
}

}  // namespace
