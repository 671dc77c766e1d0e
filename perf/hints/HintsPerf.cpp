// The task-hint facility's costs: an offer on the owner's path, a whole hint (make, offer,
// read), and the CPU that idle workers use.
//
//   build/release/perf/hints/hints_perf
//

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "engine/hints/Deque.hpp"
#include "engine/hints/Hints.hpp"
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

// The deque's push and the owner's counter increment alone: the floor under an offer.
void pushAndCount(benchmark::State& state) {
  hints::detail::Deque<hints::Slot*> pool(hints::detail::kPoolCapacity);
  hints::detail::OwnCounter counter;
  hints::Slot slot;
  std::size_t pushed = 0;
  for (auto _ : state) {
    counter.add();
    benchmark::DoNotOptimize(pool.push(&slot));
    if (++pushed == hints::detail::kPoolCapacity) {
      state.PauseTiming();
      for (hints::Slot* s = nullptr; pool.take(s);) {
      }
      pushed = 0;
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(counter.get());
}
BENCHMARK(pushAndCount);

// `offer` itself, with `threads` threads in the facility (threads - 1 workers). Every timed offer
// is a push of a fresh pending hint: the hints are made, and the pool emptied, outside the
// timing every 4096 offers, so the workers always find work to steal.
void offer(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  hints::setThreadCount(threads);
  constexpr std::size_t kRound = hints::detail::kPoolCapacity;
  std::unique_ptr<hints::Batch> batch;
  std::vector<hints::Slot*> slots(kRound);
  std::int64_t k = 0;
  auto remake = [&] {
    batch.reset();
    batch = std::make_unique<hints::Batch>();
    for (hints::Slot*& slot : slots)
      slot = batch->make(mix, {++k, 2});
    hints::detail::drainOwnPool();
  };
  remake();
  hints::testing::resetCounters();
  std::size_t i = 0;
  for (auto _ : state) {
    hints::offer(slots[i]);
    if (++i == kRound) {
      state.PauseTiming();
      remake();
      i = 0;
      state.ResumeTiming();
    }
  }
  const hints::testing::Counters n = hints::testing::counters();
  state.counters["drops_per_offer"] =
      n.offers == 0 ? 0.0 : static_cast<double>(n.drops) / static_cast<double>(n.offers);
  state.counters["worker_runs_per_offer"] =
      n.offers == 0 ? 0.0 : static_cast<double>(n.workerRuns) / static_cast<double>(n.offers);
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

// One whole hint as a step uses it: make, offer, and read back, in batches of 1024.
void makeOfferRead(benchmark::State& state) {
  hints::setThreadCount(static_cast<int>(state.range(0)));
  hints::testing::resetCounters();
  constexpr int kBatch = 1024;
  std::int64_t k = 0;
  for (auto _ : state) {
    hints::Batch batch;
    hints::Slot* slots[kBatch];
    for (int i = 0; i < kBatch; ++i) {
      slots[i] = batch.make(mix, {k + i, i});
      hints::offer(slots[i]);
    }
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(hints::read(*slots[i]));
    k += kBatch;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  const hints::testing::Counters n = hints::testing::counters();
  state.counters["worker_share"] =
      n.offers == 0 ? 0.0 : static_cast<double>(n.workerRuns) / static_cast<double>(n.offers);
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
