// The task-hint facility's costs: an offer on the owner's path, a whole hint (make, offer,
// read), and the CPU that idle workers use. Measured on the delivered objects, which count
// nothing: who computed a hint is read from the slots' states.
//
//   build/release/perf/hints/hints_perf
//

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "engine/hints/Deque.hpp"
#include "engine/hints/Hints.hpp"
#include "engine/hints/Slots.hpp"
#include "engine/hints/Threads.hpp"

namespace {

namespace hints = Lib::hints;
using Lib::Cell;

Cell mix(Cell c) noexcept {
  return {static_cast<std::int64_t>(static_cast<std::uint64_t>(c.x) * 3 + 1), c.y ^ 0x5a5a};
}

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool computed(const hints::Slot& slot) {
  return hints::detail::stateOf(slot.tag.load(std::memory_order_acquire)) == hints::SlotState::done;
}

// The deque's push alone: the floor under an offer.
void push(benchmark::State& state) {
  hints::detail::Deque<hints::Slot*> pool(hints::detail::kPoolCapacity);
  hints::Slot slot;
  std::size_t pushed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pool.push(&slot));
    if (++pushed == hints::detail::kPoolCapacity) {
      state.PauseTiming();
      for (hints::Slot* s = nullptr; pool.take(s);) {
      }
      pushed = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(push);

// `offer` itself, with `threads` threads in the facility (threads - 1 workers). Every timed offer
// is a push of a fresh pending hint: the hints are made, and the pool emptied, outside the
// timing every 4096 offers, so the workers always find work to steal. A round's offers that
// were not dropped are the entries left in the pool plus the slots the workers computed (every
// entry a worker takes is a fresh pending hint, which it computes).
void offer(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  hints::setThreadCount(threads);
  constexpr std::size_t kRound = hints::detail::kPoolCapacity;
  std::unique_ptr<hints::Batch> batch;
  std::vector<hints::Slot*> slots(kRound);
  std::int64_t k = 0;
  std::uint64_t offers = 0, drops = 0, workerRuns = 0;
  std::size_t i = 0;
  // The round's figures, once the pool is empty and no worker is inside it.
  auto account = [&] {
    const std::size_t left = hints::detail::drainOwnPool();
    if (hints::detail::tlsRecord->pool != nullptr) {
      hints::detail::quiesce(*hints::detail::tlsRecord->pool);
    }
    std::size_t ran = 0;
    for (std::size_t j = 0; j < i; ++j)
      ran += computed(*slots[j]) ? 1 : 0;
    offers += i;
    workerRuns += ran;
    drops += i - std::min(i, left + ran);
  };
  auto remake = [&] {
    batch.reset();
    batch = std::make_unique<hints::Batch>();
    for (hints::Slot*& slot : slots)
      slot = batch->make(mix, {++k, 2});
    hints::detail::drainOwnPool();
  };
  remake();
  for (auto _ : state) {
    hints::offer(slots[i]);
    if (++i == kRound) {
      state.PauseTiming();
      account();
      remake();
      i = 0;
      state.ResumeTiming();
    }
  }
  account();
  state.counters["drops_per_offer"] =
      offers == 0 ? 0.0 : static_cast<double>(drops) / static_cast<double>(offers);
  state.counters["worker_runs_per_offer"] =
      offers == 0 ? 0.0 : static_cast<double>(workerRuns) / static_cast<double>(offers);
}
BENCHMARK(offer)->ArgName("threads")->Arg(1)->Arg(4)->Arg(15);

// An offer into a full pool, which drops it: the path of most offers in a large step.
void offerToFullPool(benchmark::State& state) {
  hints::setThreadCount(1);
  hints::Batch batch;
  hints::Slot* slot = batch.make(mix, {1, 2});
  hints::detail::drainOwnPool();
  for (std::size_t i = 0; i < hints::detail::kPoolCapacity; ++i)
    hints::offer(slot);
  for (auto _ : state)
    hints::offer(slot);
  hints::detail::drainOwnPool();
}
BENCHMARK(offerToFullPool);

// One whole hint as a step uses it: make, offer, and read back, in batches of 1024. The workers'
// share is that of the values already computed when read.
void makeOfferRead(benchmark::State& state) {
  hints::setThreadCount(static_cast<int>(state.range(0)));
  constexpr int kBatch = 1024;
  std::int64_t k = 0;
  std::uint64_t byWorkers = 0;
  for (auto _ : state) {
    hints::Batch batch;
    hints::Slot* slots[kBatch];
    for (int i = 0; i < kBatch; ++i) {
      slots[i] = batch.make(mix, {k + i, i});
      hints::offer(slots[i]);
    }
    for (int i = 0; i < kBatch; ++i) {
      byWorkers += computed(*slots[i]) ? 1 : 0;
      benchmark::DoNotOptimize(hints::read(*slots[i]));
    }
    k += kBatch;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  const auto made = static_cast<double>(state.iterations() * kBatch);
  state.counters["worker_share"] = made == 0 ? 0.0 : static_cast<double>(byWorkers) / made;
}
BENCHMARK(makeOfferRead)->ArgName("threads")->Arg(1)->Arg(4)->Arg(15);

// 15 threads, a burst of hints, then 2 s with nothing to do: the process's CPU time over those
// 2 s as a percentage of one core. The workers' last spinning after the burst is included.
void idleCpu(benchmark::State& state) {
  hints::setThreadCount(15);
  {
    hints::Batch batch;
    std::vector<hints::Slot*> slots;
    for (int i = 0; i < 20000; ++i) {
      slots.push_back(batch.make(mix, {i, i}));
      hints::offer(slots.back());
    }
    for (hints::Slot* slot : slots)
      benchmark::DoNotOptimize(hints::read(*slot));
  }
  for (auto _ : state) {
    const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = seconds(CLOCK_MONOTONIC);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu1 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall1 = seconds(CLOCK_MONOTONIC);
    state.counters["cpu_percent_of_one_core"] = 100.0 * (cpu1 - cpu0) / (wall1 - wall0);
  }
}
BENCHMARK(idleCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
