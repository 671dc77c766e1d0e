// The bounded work-stealing deque: against a reference model on one thread, and with thieves.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "engine/hints/Deque.hpp"

namespace {

using Lib::hints::detail::Deque;
using Lib::hints::detail::Steal;

TEST(Deque, RejectsACapacityThatIsNotAPowerOfTwo) {
  for (std::size_t capacity : {0, 1, 3, 12, 4095}) {
    EXPECT_THROW(Deque<std::uint64_t>{capacity}, std::invalid_argument) << capacity;
  }
  EXPECT_EQ(Deque<std::uint64_t>{4096}.capacity(), 4096u);
}

// Random owner operations (push, take, now and then clear) and steals from the same thread,
// mirrored on a std::deque: push at the back, take from the back, steal from the front. Phases that
// favour pushing fill the deque (drops), phases that favour taking empty it; the indices run far
// past the capacity, so every cell is reused many times.
class DequeModel : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DequeModel, MatchesAReferenceModel) {
  const std::size_t capacity = GetParam();
  Deque<std::uint64_t> deque(capacity);
  std::deque<std::uint64_t> model;
  std::mt19937_64 rng(12345 + capacity);
  std::uint64_t nextItem = 1;
  int drops = 0, emptyTakes = 0, emptySteals = 0, clears = 0;

  for (int op = 0; op < 40000; ++op) {
    const bool fillPhase = (op / 97) % 2 == 0;
    const unsigned roll = rng() % 100;
    const unsigned pushShare = fillPhase ? 70 : 30;
    if (op % 5000 == 4999) {
      deque.clear();  // the owner drops everything: later steals and takes find none of it
      model.clear();
      ++clears;
    } else if (roll < pushShare) {
      const bool pushed = deque.push(nextItem);
      ASSERT_EQ(pushed, model.size() < capacity) << "op " << op;
      if (pushed) {
        model.push_back(nextItem);
      } else {
        ++drops;
      }
      ++nextItem;
    } else if (roll < pushShare + (100 - pushShare) / 2) {
      std::uint64_t item = 0;
      const bool taken = deque.take(item);
      ASSERT_EQ(taken, !model.empty()) << "op " << op;
      if (taken) {
        ASSERT_EQ(item, model.back()) << "op " << op;
        model.pop_back();
      } else {
        ++emptyTakes;
      }
    } else {
      std::uint64_t item = 0;
      const Steal result = deque.steal(item);
      ASSERT_NE(result, Steal::lost) << "nobody else steals";
      ASSERT_EQ(result == Steal::taken, !model.empty()) << "op " << op;
      if (result == Steal::taken) {
        ASSERT_EQ(item, model.front()) << "op " << op;
        model.pop_front();
      } else {
        ++emptySteals;
      }
    }
    ASSERT_EQ(deque.looksEmpty(), model.empty()) << "op " << op;
  }
  // The run must have reached the interesting states, or it proves little.
  EXPECT_GT(drops, 0);
  EXPECT_GT(emptyTakes, 0);
  EXPECT_GT(emptySteals, 0);
  EXPECT_GT(clears, 0);
}

INSTANTIATE_TEST_SUITE_P(Capacities, DequeModel, ::testing::Values(2, 16, 128),
                         [](const auto& info) { return "capacity" + std::to_string(info.param); });

// One owner pushes items (dropping those that do not fit) and takes some back while N thieves
// steal: every pushed item is taken exactly once, every dropped one never.
class DequeThieves : public ::testing::TestWithParam<int> {};

TEST_P(DequeThieves, TakeEveryPushedItemExactlyOnce) {
  const int thieves = GetParam();
  constexpr std::uint64_t kItems = 400000;
  Deque<std::uint64_t> deque(64);
  std::vector<std::atomic<int>> takenCount(kItems);
  std::vector<char> dropped(kItems, 0);
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> outOfRange{0};

  auto record = [&](std::uint64_t item) {
    if (item >= kItems) {
      outOfRange.fetch_add(1, std::memory_order_relaxed);
    } else {
      takenCount[item].fetch_add(1, std::memory_order_relaxed);
    }
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < thieves; ++i) {
    threads.emplace_back([&] {
      std::uint64_t item = 0;
      while (!done.load(std::memory_order_acquire)) {
        if (deque.steal(item) == Steal::taken) record(item);
      }
    });
  }

  std::mt19937 rng(777 + thieves);
  for (std::uint64_t item = 0; item < kItems; ++item) {
    if (!deque.push(item)) dropped[item] = 1;
    // Phases of bursts (the deque fills and drops) alternate with phases where the owner takes
    // right after each push, racing the thieves for what is often the last item.
    const bool racePhase = (item / 512) % 2 == 1;
    if (racePhase || rng() % 8 == 0) {
      std::uint64_t taken = 0;
      if (deque.take(taken)) record(taken);
    }
  }
  // An unsuccessful take means the deque is empty: the last item, if any, went to a thief.
  for (std::uint64_t taken = 0; deque.take(taken);)
    record(taken);
  done.store(true, std::memory_order_release);
  for (std::thread& t : threads)
    t.join();

  EXPECT_EQ(outOfRange.load(), 0u);
  std::uint64_t wrong = 0, drops = 0;
  for (std::uint64_t item = 0; item < kItems; ++item) {
    const int expected = dropped[item] ? 0 : 1;
    drops += dropped[item];
    if (takenCount[item].load() != expected) {
      if (++wrong <= 5) {
        ADD_FAILURE() << "item " << item << " taken " << takenCount[item].load()
                      << " times, expected " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_LT(drops, kItems);
}

INSTANTIATE_TEST_SUITE_P(ThiefCounts, DequeThieves, ::testing::Values(1, 2, 4, 8),
                         [](const auto& info) { return std::to_string(info.param) + "thieves"; });

}  // namespace
