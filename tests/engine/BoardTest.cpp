#include <atomic>
#include <barrier>
#include <thread>

#include "engine/Probe.hpp"
#include "tests/engine/TestSupport.hpp"

namespace {

using namespace EngineTest;
using Lib::Board;
using Lib::Cell;

TEST(Board, EmptyBoardIsTheNullRepresentation) {
  static_assert(sizeof(Board) == sizeof(void*));
  const Board empty;
  EXPECT_EQ(Lib::detail::BoardAccess::rep(empty), nullptr);
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.knownEmpty());
  EXPECT_EQ(Lib::detail::BoardAccess::rep(Board(Cells{})), nullptr)
      << "an empty vector allocates nothing";
  const Board copy = empty;
  EXPECT_EQ(Lib::detail::BoardAccess::rep(copy), nullptr);
}

TEST(Board, CopiesShareOneRepresentationAndIterate) {
  const Cells cells{{2, 1}, {-3, 4}, {2, 1}};
  const Board a(cells);
  const Board b = a;
  EXPECT_EQ(Lib::detail::BoardAccess::rep(a), Lib::detail::BoardAccess::rep(b));
  Cells seen;
  for (const Cell& c : b)
    seen.push_back(c);
  EXPECT_EQ(seen, cells) << "kept in the given order with duplicates";
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a, Board(cells));
  EXPECT_FALSE(a == Board({{2, 1}, {-3, 4}}));
  Board moved = std::move(const_cast<Board&>(b));
  EXPECT_EQ(moved, a);
}

TEST(Board, DroppingALongChainOfUnreadBoardsDoesNotRecurse) {
  // Each unread result holds the board it is computed from; on a small stack a release that
  // recursed down the chain would overflow it.
  onSmallStack([] {
    Board b{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 200'000; ++i)
      b = Lib::life(b);
    EXPECT_TRUE(Lib::probe::isLazy(b));
    b = Board{};
  });
}

TEST(Board, ReadersRacingTheEndOfProductionSeeEveryCell) {
  // Several threads start reading one fresh lazy board at the same moment, so that one of them
  // finishes production while another is between looking at the count of cells and asking for
  // the next one.
  constexpr int kReaders = 4;
  constexpr int kRounds = 20000;
  std::vector<Board> squares;
  for (int round = 0; round < kRounds; ++round)
    squares.push_back(Lib::neighbors({round, -round}));
  std::barrier start(kReaders);
  std::atomic<int> shortReads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&] {
      for (const Board& square : squares) {
        start.arrive_and_wait();
        if (square.size() != 9) shortReads.fetch_add(1);
      }
    });
  }
  for (auto& r : readers)
    r.join();
  EXPECT_EQ(shortReads.load(), 0);
}

TEST(Board, ManyThreadsCopyAndDropOneBoard) {
  const Board shared = Lib::life(Board{{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([shared] {
      for (int i = 0; i < 2000; ++i) {
        Board local = shared;
        ASSERT_EQ(local.size(), 9u);
      }
    });
  }
  for (auto& t : threads)
    t.join();
}

}  // namespace
