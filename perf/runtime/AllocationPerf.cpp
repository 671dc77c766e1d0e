// What the runtime's replaced allocation functions cost: a new/delete pair of a small block with
// no accounting (the default), with -T, with -M, and with both, on one and on four threads that
// allocate at the same time. The malloc/free pair underneath is the floor.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "bench/runtime/Heap.hpp"

namespace {

enum Accounting { none, stats, limit, both };

void configure(Accounting accounting) {
  const bool collect = accounting == stats || accounting == both;
  const bool limited = accounting == limit || accounting == both;
  Runtime::detail::configureHeap(
      limited ? std::optional<std::size_t>(std::size_t{1} << 40) : std::nullopt, collect);
}

void newDelete(benchmark::State& state) {
  if (state.thread_index() == 0) configure(static_cast<Accounting>(state.range(0)));
  for (auto _ : state) {
    void* block = ::operator new(64);
    benchmark::DoNotOptimize(block);
    ::operator delete(block);
  }
  if (state.thread_index() == 0) configure(none);
  state.SetItemsProcessed(state.iterations());
}

void mallocFree(benchmark::State& state) {
  for (auto _ : state) {
    void* block = std::malloc(64);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(mallocFree)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(newDelete)
    ->ArgName("accounting")
    ->DenseRange(none, both)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
