// The task-hint facility: counting, modes, the slot protocol, and many batches on many threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "engine/hints/Hints.hpp"
#include "engine/hints/Slots.hpp"
#include "engine/hints/Testing.hpp"
#include "engine/hints/Threads.hpp"
#include "tests/hints/Works.hpp"

namespace {

namespace hints = Lib::hints;
using hints::Batch;
using hints::Slot;
using hints::SlotState;
using hints::testing::Counters;
using hints::testing::Mode;
using HintsTest::mix;
using HintsTest::slowMix;
using HintsTest::swapNegate;
using Lib::Cell;

SlotState stateOf(const Slot& slot) {
  return hints::detail::stateOf(slot.tag.load());
}

// Polls until `done` holds; false after a generous deadline (a hang is a failure, not a wait).
template <class Predicate>
bool eventually(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class HintFacility : public ::testing::Test {
 protected:
  void SetUp() override { hints::testing::setMode(Mode::normal); }
  void TearDown() override { hints::testing::setMode(Mode::normal); }

  // The facility with `threads` threads, this thread's pool empty and the counters at zero.
  static void start(int threads) {
    hints::setThreadCount(threads);
    hints::detail::drainOwnPool();
    hints::testing::resetCounters();
  }
};

TEST_F(HintFacility, SetsAndReportsTheThreadCountAndRejectsBadCounts) {
  for (int n : {1, 8, 15, 4}) {
    hints::setThreadCount(n);
    EXPECT_EQ(hints::threadCount(), n);
  }
  for (int bad : {0, -1, 513}) {
    try {
      hints::setThreadCount(bad);
      ADD_FAILURE() << bad << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(),
                   ("hints::setThreadCount: the thread count must be between 1 and 512, not " +
                    std::to_string(bad))
                       .c_str());
    }
    EXPECT_EQ(hints::threadCount(), 4) << "a rejected count changes nothing";
  }
}

TEST_F(HintFacility, MakeRejectsANullWork) {
  Batch batch;
  EXPECT_THROW(batch.make(nullptr, {0, 0}), std::invalid_argument);
}

TEST_F(HintFacility, ReadOfASlotNoBatchMadeAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Slot slot;
        hints::read(slot);
      },
      "no open batch made");
}

// What each mode leaves to workers and readers. Every case offers `hints` hints from one
// batch, gives the workers a moment, and reads them all.
struct ModeCase {
  const char* name;
  int threads;
  Mode mode;
  std::uint64_t hints;
  std::uint64_t drops;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class HintModes : public HintFacility, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(HintModes, CountOffersDropsAndRunsAndReadCorrectValues) {
  const ModeCase& c = GetParam();
  start(c.threads);
  hints::testing::setMode(c.mode);
  Batch batch;
  std::vector<Slot*> slots;
  for (std::uint64_t i = 0; i < c.hints; ++i) {
    slots.push_back(batch.make(mix, {static_cast<std::int64_t>(i), -static_cast<std::int64_t>(i)}));
    hints::offer(slots.back());
  }
  // Long enough for a worker that wrongly takes hints to take some.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (Slot* slot : slots)
    ASSERT_EQ(stateOf(*slot), SlotState::pending) << "no worker ran it";
  for (std::uint64_t i = 0; i < c.hints; ++i) {
    const Cell input{static_cast<std::int64_t>(i), -static_cast<std::int64_t>(i)};
    ASSERT_EQ(hints::read(*slots[i]), mix(input)) << i;
  }
  const Counters n = hints::testing::counters();
  EXPECT_EQ(n.offers, c.hints);
  EXPECT_EQ(n.drops, c.drops);
  EXPECT_EQ(n.workerRuns, 0u);
  EXPECT_EQ(n.readerRuns, c.hints);
}

INSTANTIATE_TEST_SUITE_P(Modes, HintModes,
                         ::testing::Values(
                             // No worker: the pool fills up and drops the rest.
                             ModeCase{"OneThreadDropsWhatDoesNotFitThePool", 1, Mode::normal, 5000,
                                      5000 - hints::detail::kPoolCapacity},
                             ModeCase{"DropAllDropsEveryOffer", 4, Mode::dropAll, 3000, 3000},
                             ModeCase{"IdleWorkersLeaveEveryHintToItsReader", 8, Mode::workersIdle,
                                      3000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class HintWorkers : public HintFacility, public ::testing::WithParamInterface<int> {};

TEST_P(HintWorkers, ComputeOfferedHintsAndReadersUseTheStoredValues) {
  start(GetParam());
  constexpr std::uint64_t kHints = 2000;  // fits the pool: nothing is dropped
  Batch batch;
  std::vector<Slot*> slots;
  for (std::uint64_t i = 0; i < kHints; ++i) {
    slots.push_back(batch.make(swapNegate, {static_cast<std::int64_t>(i), 3}));
    hints::offer(slots.back());
  }
  ASSERT_TRUE(eventually([&] {
    return std::all_of(slots.begin(), slots.end(),
                       [](Slot* s) { return stateOf(*s) == SlotState::done; });
  })) << "workers never computed every hint";
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint64_t i = 0; i < kHints; ++i) {
      ASSERT_EQ(hints::read(*slots[i]), swapNegate({static_cast<std::int64_t>(i), 3})) << i;
    }
  }
  const Counters n = hints::testing::counters();
  EXPECT_EQ(n.offers, kHints);
  EXPECT_EQ(n.drops, 0u);
  EXPECT_GE(n.workerRuns, kHints);
  EXPECT_EQ(n.readerRuns, 0u) << "a stored value is not computed again";
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, HintWorkers, ::testing::Values(2, 8, 15),
                         [](const auto& info) { return std::to_string(info.param) + "threads"; });

// read() on one slot in each state a reader can meet, the state forced by hand as a worker
// would leave it. The stored value is a sentinel that no work computes.
struct ReadCase {
  const char* name;
  SlotState met;
  bool returnsStored;
  SlotState after;
  std::uint64_t readerRuns;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class HintRead : public HintFacility, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(HintRead, ReturnsTheStoredValueOrComputesWithoutWaiting) {
  const ReadCase& c = GetParam();
  start(1);
  Batch batch;
  const Cell input{5, 9};
  const Cell sentinel{111, 222};
  Slot* slot = batch.make(mix, input);
  const std::uint64_t generation = slot->tag.load() & ~std::uint64_t{3};
  slot->outX.store(sentinel.x);
  slot->outY.store(sentinel.y);
  slot->tag.store(generation | static_cast<std::uint64_t>(c.met));

  EXPECT_EQ(hints::read(*slot), c.returnsStored ? sentinel : mix(input));
  EXPECT_EQ(slot->tag.load(), generation | static_cast<std::uint64_t>(c.after));
  const Cell stored{slot->outX.load(), slot->outY.load()};
  EXPECT_EQ(stored, c.after == SlotState::computing ? sentinel : hints::read(*slot))
      << "a reader that meets a computing slot stores nothing";
  EXPECT_EQ(hints::testing::counters().readerRuns, c.readerRuns);
  slot->tag.store(generation | static_cast<std::uint64_t>(SlotState::done));
}

INSTANTIATE_TEST_SUITE_P(States, HintRead,
                         ::testing::Values(ReadCase{"PendingIsComputedAndStored",
                                                    SlotState::pending, false, SlotState::done, 1},
                                           ReadCase{"ComputingIsComputedHereAsWell",
                                                    SlotState::computing, false,
                                                    SlotState::computing, 1},
                                           ReadCase{"DoneReturnsTheStoredValue", SlotState::done,
                                                    true, SlotState::done, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HintFacility, ABatchRecyclesTheSlotsOfThePreviousOneExceptThoseBeingComputed) {
  start(1);
  std::vector<Slot*> first;
  {
    Batch batch;
    for (int i = 0; i < 3; ++i)
      first.push_back(batch.make(mix, {i, i}));
    hints::read(*first[0]);  // done; first[2] stays pending, never read
    first[1]->tag.store(hints::detail::withState(first[1]->tag.load(), SlotState::computing));
  }
  const std::uint64_t oldTag2 = first[2]->tag.load();
  {
    Batch batch;
    Slot* a = batch.make(swapNegate, {10, 20});
    Slot* b = batch.make(slowMix, {30, 40});
    Slot* c = batch.make(mix, {50, 60});
    EXPECT_EQ(a, first[0]);
    EXPECT_EQ(b, first[2]) << "the computing slot is skipped, the unread pending one reused";
    EXPECT_NE(c, first[1]);
    EXPECT_EQ(b->tag.load(), hints::detail::withState(oldTag2 + 4, SlotState::pending))
        << "one generation on";
    EXPECT_EQ(hints::read(*a), swapNegate({10, 20}));
    EXPECT_EQ(hints::read(*b), slowMix({30, 40}));
    EXPECT_EQ(hints::read(*c), mix({50, 60}));
    // Nested: the inner batch continues after the outer's slots and recycles none of them.
    {
      Batch inner;
      Slot* d = inner.make(mix, {70, 80});
      EXPECT_TRUE(d != a && d != b && d != c);
    }
    EXPECT_EQ(hints::read(*a), swapNegate({10, 20}));
  }
  // The worker finishes: the slot is free to reuse again.
  first[1]->tag.store(hints::detail::withState(first[1]->tag.load(), SlotState::done));
  Batch batch;
  EXPECT_EQ(batch.make(mix, {0, 0}), first[0]);
  EXPECT_EQ(batch.make(mix, {0, 0}), first[1]);
}

// A push that finds the pool full starts a window of offers dropped without a look; after it
// offers go to the pool again as soon as thieves have made room.
TEST_F(HintFacility, AFullPoolDropsAWindowOfOffersThenTakesHintsAgain) {
  start(1);
  constexpr std::uint64_t kCapacity = hints::detail::kPoolCapacity;
  constexpr std::uint64_t kWindow = 1024;
  Batch batch;
  Slot* slot = batch.make(mix, {1, 1});
  for (std::uint64_t i = 0; i < kCapacity + 1 + kWindow; ++i)
    hints::offer(slot);
  EXPECT_EQ(hints::testing::counters().drops, 1 + kWindow);
  hints::detail::Pool& pool = *hints::detail::currentRecord().pool;
  for (int i = 0; i < 10; ++i) {
    Slot* taken = nullptr;
    ASSERT_EQ(pool.deque.steal(taken), hints::detail::Steal::taken);
  }
  for (int i = 0; i < 10; ++i)
    hints::offer(slot);
  EXPECT_EQ(hints::testing::counters().drops, 1 + kWindow) << "room again: these were pushed";
  hints::offer(slot);
  EXPECT_EQ(hints::testing::counters().drops, 2 + kWindow);
  hints::read(*slot);
}

// A thief inside the pool when the owner's batch ends holds up the freeing of the batch's slot
// storage until it leaves: the slot it took stays valid while it runs the hint. The slot lies in
// a block beyond those a thread keeps, so an owner that did not wait would unmap it under the
// thief, which then faults.
TEST_F(HintFacility, SlotStorageIsFreedOnlyAfterTheThiefInsideThePoolLeaves) {
  start(1);  // no workers: the test thread is the only thief
  namespace detail = hints::detail;
  constexpr std::size_t kSlots = (detail::kKeptBlocks + 1) * detail::kSlotsPerBlock;
  std::atomic<detail::Pool*> pool{nullptr};
  std::atomic<bool> stolen{false};
  std::atomic<bool> ended{false};
  std::thread owner([&] {
    {
      Batch batch;
      Slot* last = nullptr;
      for (std::size_t i = 0; i < kSlots; ++i)
        last = batch.make(mix, {static_cast<std::int64_t>(i), 1});
      hints::offer(last);  // the pool's only entry
      pool.store(detail::currentRecord().pool);
      while (!stolen.load())
        std::this_thread::yield();
    }
    ended.store(true);
  });
  while (pool.load() == nullptr)
    std::this_thread::yield();
  detail::Pool& p = *pool.load();
  ASSERT_FALSE(p.thief.exchange(true, std::memory_order_acquire));
  Slot* slot = nullptr;
  ASSERT_EQ(p.deque.steal(slot), detail::Steal::taken);
  stolen.store(true);
  // Time for an owner that does not wait to end its batch and unmap the slot's block.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(ended.load()) << "the batch ended while a thief was inside its pool";
  EXPECT_TRUE(detail::runHint(*slot));
  const std::int64_t last = static_cast<std::int64_t>(kSlots - 1);
  EXPECT_EQ((Cell{slot->outX.load(), slot->outY.load()}), mix({last, 1}));
  p.thief.store(false, std::memory_order_release);
  owner.join();
  EXPECT_TRUE(ended.load());
}

TEST_F(HintFacility, CountersKeepTheTotalsOfExitedThreads) {
  start(1);
  auto offerAndRead = [](int hintsToOffer) {
    Batch batch;
    for (int i = 0; i < hintsToOffer; ++i) {
      Slot* slot = batch.make(mix, {i, i});
      hints::offer(slot);
      hints::read(*slot);
    }
  };
  std::thread(offerAndRead, 100).join();
  std::thread(offerAndRead, 50).join();  // may reuse the first thread's record and pool
  const Counters n = hints::testing::counters();
  EXPECT_EQ(n.offers, 150u);
  EXPECT_EQ(n.readerRuns, 150u);
  hints::testing::resetCounters();
  EXPECT_EQ(hints::testing::counters().offers, 0u);
}

// Many short batches on several offering threads, some hints never read (so their slots are
// reused while still pending) and works that take a while (so hints are often mid-run when the
// owner comes back): every value read must be the work of its own input. The facility's workers
// visit pools at a gentle pace, so the test adds thieves of its own that steal from every pool
// as fast as they can and run what they take as a worker does.
struct StressCase {
  int threads;
  int offeringThreads;
  int fastThieves;
};

void PrintTo(const StressCase& c, std::ostream* os) {
  *os << c.threads << " threads, " << c.offeringThreads << " offering, " << c.fastThieves
      << " fast thieves";
}

class HintStress : public HintFacility, public ::testing::WithParamInterface<StressCase> {};

struct OffererTotals {
  std::uint64_t offers = 0;
  std::uint64_t reads = 0;
  std::uint64_t wrong = 0;
};

void offerBatches(unsigned seed, OffererTotals& totals) {
  struct Made {
    Slot* slot;
    hints::Work work;
    Cell input;
  };
  const hints::Work works[] = {mix, swapNegate, slowMix};
  std::mt19937_64 rng(seed);
  std::vector<Made> made;
  auto check = [&](const Made& m) {
    ++totals.reads;
    if (hints::read(*m.slot) != m.work(m.input)) ++totals.wrong;
  };
  for (int b = 0; b < 1500; ++b) {
    Batch batch;
    made.clear();
    // Now and then a batch larger than a block and than the pool, and rarely one larger than
    // the storage a thread keeps, whose end frees blocks while thieves are at work.
    constexpr std::size_t kBlock = hints::detail::kSlotsPerBlock;
    constexpr std::size_t kKept = hints::detail::kKeptBlocks * kBlock;
    const std::size_t n = rng() % 150 == 0  ? kKept + 5000
                          : rng() % 40 == 0 ? kBlock + 5000
                                            : rng() % 300;
    const bool alternate = rng() % 2 == 0;  // read each hint right after offering the next
    for (std::size_t i = 0; i < n; ++i) {
      const hints::Work work = works[rng() % 3];
      const Cell input{static_cast<std::int64_t>(rng()), static_cast<std::int64_t>(rng())};
      made.push_back({batch.make(work, input), work, input});
      hints::offer(made.back().slot);
      ++totals.offers;
      if (alternate && i > 0) check(made[i - 1]);
    }
    if (alternate) {
      if (n > 0) check(made.back());
    } else {
      std::shuffle(made.begin(), made.end(), rng);
      const std::size_t reads = rng() % 4 == 0 ? n : n * (rng() % 100) / 100;
      for (std::size_t i = 0; i < reads; ++i)
        check(made[i]);
    }
  }
}

// Steals from every pool until told to stop, holding the pool's thief flag as a worker does;
// returns how many values it computed.
std::uint64_t stealFast(const std::atomic<bool>& stop) {
  namespace detail = hints::detail;
  std::uint64_t runs = 0;
  while (!stop.load(std::memory_order_acquire)) {
    for (int i = 0; i < detail::poolCount(); ++i) {
      detail::Pool& pool = *detail::poolAt(i);
      if (pool.thief.exchange(true, std::memory_order_acquire)) continue;
      Slot* slot = nullptr;
      if (pool.deque.steal(slot) == detail::Steal::taken) runs += detail::runHint(*slot);
      pool.thief.store(false, std::memory_order_release);
    }
  }
  return runs;
}

TEST_P(HintStress, StaleHintsNeverCorruptANewerBatch) {
  const StressCase& c = GetParam();
  start(c.threads);
  std::atomic<bool> stop{false};
  std::vector<std::uint64_t> thiefRuns(static_cast<std::size_t>(c.fastThieves));
  std::vector<std::thread> thieves;
  for (int t = 0; t < c.fastThieves; ++t) {
    thieves.emplace_back([&stop, &runs = thiefRuns[t]] { runs = stealFast(stop); });
  }
  std::vector<OffererTotals> totals(static_cast<std::size_t>(c.offeringThreads));
  std::vector<std::thread> offerers;
  for (int t = 0; t < c.offeringThreads; ++t) {
    offerers.emplace_back(offerBatches, 1000u + static_cast<unsigned>(t), std::ref(totals[t]));
  }
  for (std::thread& t : offerers)
    t.join();
  stop.store(true, std::memory_order_release);
  for (std::thread& t : thieves)
    t.join();
  std::uint64_t fastRuns = 0;
  for (std::uint64_t r : thiefRuns)
    fastRuns += r;

  OffererTotals sum;
  for (const OffererTotals& t : totals) {
    sum.offers += t.offers;
    sum.reads += t.reads;
    sum.wrong += t.wrong;
  }
  EXPECT_EQ(sum.wrong, 0u);
  const Counters n = hints::testing::counters();
  EXPECT_EQ(n.offers, sum.offers);
  EXPECT_LE(n.drops, n.offers);
  EXPECT_LE(n.readerRuns, sum.reads) << "a read computes at most once";
  EXPECT_GE(n.readerRuns + n.workerRuns + fastRuns, sum.reads) << "every value read was computed";
  EXPECT_GT(n.workerRuns, 0u) << "the workers took part";
  if (c.fastThieves > 0) {
    EXPECT_GT(fastRuns, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, HintStress,
                         ::testing::Values(StressCase{8, 1, 3}, StressCase{8, 4, 4},
                                           StressCase{15, 3, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.threads) + "threads" +
                                  std::to_string(info.param.offeringThreads) + "offerers" +
                                  std::to_string(info.param.fastThieves) + "fastThieves";
                         });

}  // namespace
