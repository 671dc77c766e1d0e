// The sequential step against its floors: an empty call for the empty board, and the stable
// sort of the same 9n cells for random boards.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/Lib.hpp"
#include "perf/engine/Floor.hpp"

namespace {

using Lib::Board;
using Lib::Cell;

// Function pointers the optimiser cannot see through.
FloorValue (*volatile floorStep)(FloorValue) = &morventFloorStep;
Board (*volatile lifeStep)(const Board&) = &Lib::life;
Board (*volatile morventStep)(const Board&) = &Lib::morvent;

void BM_FloorEmptyCall(benchmark::State& state) {
  auto step = floorStep;
  FloorValue v{0, 0};
  for (auto _ : state) {
    v = step(v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_FloorEmptyCall);

void emptyBoardStep(benchmark::State& state, Board (*volatile const& which)(const Board&)) {
  auto step = which;
  Board b;
  for (auto _ : state) {
    b = step(b);
    benchmark::DoNotOptimize(b.empty());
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

// n cells uniform in a square of side sqrt(3n), fixed seed.
std::vector<Cell> randomCells(std::int64_t n) {
  std::mt19937_64 rng(42);
  const auto side = static_cast<std::int64_t>(std::sqrt(3.0 * static_cast<double>(n)));
  std::uniform_int_distribution<std::int64_t> coord(0, side - 1);
  std::vector<Cell> cells(static_cast<std::size_t>(n));
  for (Cell& c : cells)
    c = {coord(rng), coord(rng)};
  return cells;
}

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
  for (auto _ : state) {
    const Board next = step(board);
    cells = next.size();  // the whole result
    benchmark::DoNotOptimize(cells);
  }
  state.counters["resultCells"] = static_cast<double>(cells);
}
void BM_LifeRandomBoard(benchmark::State& state) {
  randomBoardStep(state, lifeStep);
}
void BM_MorventRandomBoard(benchmark::State& state) {
  randomBoardStep(state, morventStep);
}

BENCHMARK(BM_StableSortOfSquares)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LifeRandomBoard)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MorventRandomBoard)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
