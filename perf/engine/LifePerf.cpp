// The sequential step against its floors: an empty call for the empty board, and the stable
// sort of the same 9n cells for random boards.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include <morvent/Lib.hpp>

#include "bench/allocation/ReplacedAllocation.hpp"
#include "engine/BoardAccess.hpp"
#include "engine/hints/Hints.hpp"
#include "perf/engine/Floor.hpp"
#include "perf/engine/RandomCells.hpp"

// Live heap bytes and their peak, counted in the replaced allocation functions below so that a
// benchmark can report the transient storage of a step.
namespace heap {
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
void* allocate(std::size_t n, std::size_t align) {
  void* p = align <= alignof(std::max_align_t)
                ? std::malloc(n)
                : std::aligned_alloc(align, (n + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  const std::int64_t now = live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                           static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}
void release(void* p) noexcept {
  if (p == nullptr) return;
  live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace heap

// The replaced allocation functions (bench/allocation/) sit on these two.
void* ReplacedAllocation::allocate(std::size_t n, std::size_t align) {
  return heap::allocate(n, align);
}
void ReplacedAllocation::release(void* p) noexcept {
  heap::release(p);
}

#include "bench/allocation/ReplacementFunctions.hpp"

namespace {

using Lib::Board;
using Lib::Cell;

// Function pointers the optimiser cannot see through.
FloorValue (*volatile floorStep)(FloorValue) = &morventFloorStep;
Board (*volatile lifeStep)(const Board&) = &Lib::life;
Board (*volatile morventStep)(const Board&) = &Lib::morvent;

// Each loop feeds every result to the next call, as the benchmark program's step loop does.
void BM_FloorEmptyCall(benchmark::State& state) {
  auto step = floorStep;
  FloorValue v{0, 0};
  for (auto _ : state) {
    v = step(v);
    benchmark::DoNotOptimize(v.a);
    benchmark::DoNotOptimize(v.b);
  }
}
BENCHMARK(BM_FloorEmptyCall);

void emptyBoardStep(benchmark::State& state, Board (*volatile const& which)(const Board&)) {
  auto step = which;
  Board b;
  for (auto _ : state) {
    Board next = step(b);
    b.swap(next);
    benchmark::DoNotOptimize(Lib::detail::BoardAccess::rep(b));
  }
}
void BM_LifeEmptyBoard(benchmark::State& state) {
  emptyBoardStep(state, lifeStep);
}
void BM_MorventEmptyBoard(benchmark::State& state) {
  emptyBoardStep(state, morventStep);
}
BENCHMARK(BM_LifeEmptyBoard);
BENCHMARK(BM_MorventEmptyBoard);

using PerfSupport::randomCells;

std::vector<Cell> squares(const std::vector<Cell>& board) {
  std::vector<Cell> out;
  out.reserve(9 * board.size());
  for (const Cell& c : board) {
    for (std::int64_t dy : {1, 0, -1}) {
      for (std::int64_t dx : {-1, 0, 1})
        out.push_back({c.x + dx, c.y + dy});
    }
  }
  return out;
}

void BM_StableSortOfSquares(benchmark::State& state) {
  const std::vector<Cell> concat = squares(randomCells(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Cell> copy = concat;
    state.ResumeTiming();
    std::stable_sort(copy.begin(), copy.end(), Lib::CellLess{});
    benchmark::DoNotOptimize(copy.data());
  }
}

void randomBoardStep(benchmark::State& state, Board (*volatile const& which)(const Board&)) {
  const Board board(randomCells(state.range(0)));
  auto step = which;
  std::size_t cells = 0;
  std::int64_t transient = 0;
  for (auto _ : state) {
    const std::int64_t before = heap::live.load();
    heap::peak.store(before);
    const Board next = step(board);
    cells = next.size();  // the whole result
    benchmark::DoNotOptimize(cells);
    transient = std::max(transient, heap::peak.load() - before);
  }
  state.counters["resultCells"] = static_cast<double>(cells);
  // Peak storage during the step, result included, in units of the 9n cells of the
  // concatenation: at most about 2.
  state.counters["peakPer9nCells"] =
      static_cast<double>(transient) / (16.0 * 9.0 * static_cast<double>(state.range(0)));
}

// A chain of 99,999,999 applications, as the benchmark program runs it.
void BM_DriverLifeHundredMillion(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Lib::driver(Lib::life, 100'000'000).empty());
  state.counters["heapBytesAfter"] = static_cast<double>(heap::live.load());
}
BENCHMARK(BM_DriverLifeHundredMillion)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_LifeRandomBoard(benchmark::State& state) {
  randomBoardStep(state, lifeStep);
}
void BM_MorventRandomBoard(benchmark::State& state) {
  randomBoardStep(state, morventStep);
}

// Eight threads ask at once for the first cell of one unread `life` result of a random board:
// one produces it (the whole concatenation and sort), the others wait. Reported: the CPU time
// of all eight over that of the producer alone (goal: at most about 1.1).
void BM_WaitersOnUnreadLife(benchmark::State& state) {
  constexpr int kThreads = 8;
  const Board board(randomCells(state.range(0)));
  double ratio = 0;
  for (auto _ : state) {
    const Board next = Lib::life(board);
    std::barrier start(kThreads);
    std::vector<double> cpu(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        benchmark::DoNotOptimize(*next.begin());
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        cpu[t] = static_cast<double>(b.tv_sec - a.tv_sec) +
                 static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
      });
    }
    for (auto& t : threads)
      t.join();
    double total = 0, most = 0;
    for (double c : cpu) {
      total += c;
      most = std::max(most, c);
    }
    ratio = std::max(ratio, total / most);
  }
  state.counters["cpuAllOverProducer"] = ratio;
}
BENCHMARK(BM_WaitersOnUnreadLife)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StableSortOfSquares)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LifeRandomBoard)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MorventRandomBoard)
    ->ArgsProduct({{1000, 100000, 1000000}, {1, 4, 15}})
    ->ArgNames({"cells", "threads"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
