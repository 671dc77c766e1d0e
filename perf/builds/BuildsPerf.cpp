// The builds of the engine side by side: libmorvent (linked), libmorvent-b, -c and -g (loaded).
//
// life and morvent on random boards of 10^3 and 10^4 cells: libmorvent-b equals libmorvent, and
// the builds that find liveness by search (c, g) pay a walk of the input board per asked cell.
// Every other operation is the same code in every build, and is timed against libmorvent's
// counterpart on the same work: the neighbourhood read in full, the iteration of a chain of
// steps (with libmorvent's `life` as the step everywhere, so that only the iteration differs),
// and the self-checks.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <morvent/Lib.hpp>

#include "perf/engine/RandomCells.hpp"

namespace {

using Lib::Board;
using Lib::Cell;
using Lib::StepFunction;
using Step = Board (*)(const Board&);

// libmorvent's `life`: the step of every iteration benchmark.
Step const mainLife = &Lib::life;

struct Build {
  std::string name;
  Step life = nullptr;
  Step morvent = nullptr;
  Board (*neighbourhood)(Cell) = nullptr;
  // The chain of n boards from `start` with `step`, through the build's own iteration.
  Board (*iterate)(void* self, StepFunction step, std::int64_t n, const Board& start) = nullptr;
  void* handle = nullptr;
  bool (*testNeighbors)(Cell, Board) = nullptr;
  // One step with libmorvent's `life`, then the comparison, through the build's testLifeFunc.
  bool (*checkOneStep)(void* self, const Board& start, const Board& expected) = nullptr;
  void* testLifeFunc = nullptr;
  void* driver = nullptr;
};

template <class T>
T symbol(void* handle, const char* name) {
  void* p = dlsym(handle, name);
  if (p == nullptr) {
    std::fprintf(stderr, "missing %s: %s\n", name, dlerror());
    std::exit(1);
  }
  return reinterpret_cast<T>(p);
}

using FullTestLifeFunc = bool (*)(Board, StepFunction, std::int64_t, Board);
using OnceTestLifeFunc = bool (*)(Board, StepFunction, Board);
using FromDriver = Board (*)(StepFunction, std::int64_t, Board);
using PlainDriver = Board (*)(StepFunction, std::int64_t);

Build mainBuild() {
  Build b;
  b.name = "main";
  b.life = &Lib::life;
  b.morvent = &Lib::morvent;
  b.neighbourhood = &Lib::neighbors;
  b.testNeighbors = &Lib::testNeighbors;
  b.iterate = [](void*, StepFunction step, std::int64_t n, const Board& start) {
    return Lib::testDriver(step, n, start);
  };
  b.checkOneStep = [](void*, const Board& start, const Board& expected) {
    return Lib::testLifeFunc(start, mainLife, 2, expected);
  };
  return b;
}

Build* loaded(const char* name, const char* path) {
  auto* b = new Build;
  b->name = name;
  b->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (b->handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    std::exit(1);
  }
  b->life = symbol<Step>(b->handle, "_ZN3Lib4lifeERKNS_5BoardE");
  b->morvent = symbol<Step>(b->handle, "_ZN3Lib7morventERKNS_5BoardE");
  b->testNeighbors =
      symbol<bool (*)(Cell, Board)>(b->handle, "_ZN3Lib13testNeighborsENS_4CellENS_5BoardE");
  return b;
}

// The iteration benchmarks start every build's chain from the same board, so that each step
// does the same work: libmorvent and libmorvent-g from the given board, b and c from their own
// start board (their driver takes none), which libmorvent is given too.
Build* buildB() {
  Build* b = loaded("b", MORVENT_LIBRARY_B);
  b->neighbourhood = symbol<Board (*)(Cell)>(b->handle, "_ZN3Lib9neighborsENS_4CellE");
  b->driver = symbol<void*>(b->handle, "_ZN3Lib6driverENS_12StepFunctionEl");
  b->iterate = [](void* self, StepFunction step, std::int64_t n, const Board&) {
    return reinterpret_cast<PlainDriver>(static_cast<Build*>(self)->driver)(step, n);
  };
  b->testLifeFunc =
      symbol<void*>(b->handle, "_ZN3Lib12testLifeFuncENS_5BoardENS_12StepFunctionElS0_");
  b->checkOneStep = [](void* self, const Board& start, const Board& expected) {
    return reinterpret_cast<FullTestLifeFunc>(static_cast<Build*>(self)->testLifeFunc)(
        start, mainLife, 2, expected);
  };
  return b;
}

Build* buildC() {
  Build* b = loaded("c", MORVENT_LIBRARY_C);
  b->neighbourhood = symbol<Board (*)(Cell)>(b->handle, "_ZN3Lib10neighboursENS_4CellE");
  b->driver = symbol<void*>(
      b->handle, "_ZN3Lib6driverIllEENS_6detail11CoordinatesIT_T0_E9BoardTypeENS5_8StepTypeEl");
  b->iterate = [](void* self, StepFunction step, std::int64_t n, const Board&) {
    return reinterpret_cast<PlainDriver>(static_cast<Build*>(self)->driver)(step, n);
  };
  b->testLifeFunc =
      symbol<void*>(b->handle, "_ZN3Lib12testLifeFuncENS_5BoardENS_12StepFunctionES0_");
  b->checkOneStep = [](void* self, const Board& start, const Board& expected) {
    return reinterpret_cast<OnceTestLifeFunc>(static_cast<Build*>(self)->testLifeFunc)(
        start, mainLife, expected);
  };
  return b;
}

Build* buildG() {
  Build* b = loaded("g", MORVENT_LIBRARY_G);
  b->neighbourhood = symbol<Board (*)(Cell)>(b->handle, "_ZN3Lib9neighborsENS_4CellE");
  b->driver = symbol<void*>(b->handle, "_ZN3Lib6driverENS_12StepFunctionElNS_5BoardE");
  b->iterate = [](void* self, StepFunction step, std::int64_t n, const Board& start) {
    return reinterpret_cast<FromDriver>(static_cast<Build*>(self)->driver)(step, n, start);
  };
  b->testLifeFunc =
      symbol<void*>(b->handle, "_ZN3Lib12testLifeFuncENS_5BoardENS_12StepFunctionElS0_");
  b->checkOneStep = [](void* self, const Board& start, const Board& expected) {
    return reinterpret_cast<FullTestLifeFunc>(static_cast<Build*>(self)->testLifeFunc)(
        start, mainLife, 2, expected);
  };
  return b;
}

using PerfSupport::randomCells;

void stepBenchmark(benchmark::State& state, Step step) {
  const Board board(randomCells(state.range(0)));
  for (auto _ : state) {
    const Board next = step(board);
    benchmark::DoNotOptimize(next.size());
  }
}

void neighbourhoodBenchmark(benchmark::State& state, const Build* b) {
  Cell c{3, -7};
  for (auto _ : state) {
    const Board square = b->neighbourhood(c);
    for (const Cell& cell : square)
      benchmark::DoNotOptimize(cell);
    c.x += 1;
  }
}

const std::vector<Cell> kTwelve{{2, 0}, {7, 0}, {0, 1}, {1, 1}, {3, 1}, {4, 1},
                                {5, 1}, {6, 1}, {8, 1}, {9, 1}, {2, 2}, {7, 2}};
const std::vector<Cell> kFive{{1, 2}, {2, 2}, {2, 1}, {2, 3}, {3, 3}};

// The chain of 1000 boards from `start` (twelve cells for c, five for b), libmorvent's `life`
// as the step.
void iterateBenchmark(benchmark::State& state, Build* b, const std::vector<Cell>* start) {
  const Board board(*start);
  for (auto _ : state)
    benchmark::DoNotOptimize(b->iterate(b, mainLife, 1000, board).size());
}

void testNeighborsBenchmark(benchmark::State& state, const Build* b) {
  const Board expected = b->neighbourhood({0, 0});
  for (auto _ : state)
    benchmark::DoNotOptimize(b->testNeighbors({0, 0}, expected));
}

void testLifeFuncBenchmark(benchmark::State& state, const Build* b) {
  const Board start(kTwelve);
  const Board expected = Lib::life(start);
  for (auto _ : state)
    benchmark::DoNotOptimize(b->checkOneStep(const_cast<Build*>(b), start, expected));
}

}  // namespace

int main(int argc, char** argv) {
  static Build main = mainBuild();
  Build* builds[] = {&main, buildB(), buildC(), buildG()};
  for (Build* b : builds) {
    for (std::int64_t n : {1000, 10000}) {
      benchmark::RegisterBenchmark(("BM_Life/" + b->name).c_str(), stepBenchmark, b->life)
          ->Arg(n)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("BM_Morvent/" + b->name).c_str(), stepBenchmark, b->morvent)
          ->Arg(n)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  for (Build* b : builds) {
    benchmark::RegisterBenchmark(("BM_NeighbourhoodRead/" + b->name).c_str(),
                                 neighbourhoodBenchmark, b);
    benchmark::RegisterBenchmark(("BM_TestNeighbors/" + b->name).c_str(), testNeighborsBenchmark,
                                 b);
    benchmark::RegisterBenchmark(("BM_TestLifeFuncOneStep/" + b->name).c_str(),
                                 testLifeFuncBenchmark, b);
  }
  // The iteration from the twelve cells (c, and libmorvent and g given them) and from the five
  // cells (b, and libmorvent given them).
  for (Build* b : {builds[0], builds[2], builds[3]}) {
    benchmark::RegisterBenchmark(("BM_Iterate1000/twelve/" + b->name).c_str(), iterateBenchmark, b,
                                 &kTwelve)
        ->Unit(benchmark::kMicrosecond);
  }
  for (Build* b : {builds[0], builds[1]}) {
    benchmark::RegisterBenchmark(("BM_Iterate1000/five/" + b->name).c_str(), iterateBenchmark, b,
                                 &kFive)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
