// Targets: the analysis of 200 samples with 1000 resamples within 50 ms; the measuring around a
// batch adds at most 1 % to the batch's time. The shortest recorded batch lasts 1 ms (see
// Schedule), so the second target holds while one batch's measuring costs under 10 μs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "bench/driver/Analysis.hpp"
#include "bench/driver/Measure.hpp"

namespace {

using namespace Bench;

std::vector<Measured> noisyBatches(std::size_t count) {
  std::mt19937_64 engine(7);
  std::lognormal_distribution<double> noise(0, 0.05);
  std::vector<Measured> batches;
  std::int64_t iterations = 1;
  for (std::size_t i = 0; i < count; ++i) {
    Measured batch;
    batch.iters = iterations;
    batch.time = 2e-5 + 1e-6 * static_cast<double>(iterations) * noise(engine);
    batch.cpuTime = batch.time * 0.98;
    batch.cycles = static_cast<std::int64_t>(batch.time * 3e9);
    batches.push_back(batch);
    iterations = std::max(iterations + 1, static_cast<std::int64_t>(iterations * 1.05) + 1);
  }
  return batches;
}

void analyseSamples(benchmark::State& state) {
  const std::vector<Measured> batches = noisyBatches(static_cast<std::size_t>(state.range(0)));
  Config config = defaultConfig();
  config.resamples = static_cast<int>(state.range(1));
  for (auto _ : state) {
    Report report = detail::analyse("perf", 0, batches, config);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(analyseSamples)->Args({200, 1000})->Args({50, 1000})->Unit(benchmark::kMillisecond);

void analyseWithRegression(benchmark::State& state) {
  const std::vector<Measured> batches = noisyBatches(200);
  Config config = defaultConfig();
  config.regressions = {{"cpuTime", {"iters"}}, {"time", {"iters", "cycles"}}};
  for (auto _ : state) {
    Report report = detail::analyse("perf", 0, batches, config);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(analyseWithRegression)->Unit(benchmark::kMillisecond);

// The cost of measuring one batch: set-up, all clock readings and tear-down around an empty body.
void measuringOverhead(benchmark::State& state) {
  std::unique_ptr<detail::Meter> meter = detail::systemMeter();
  Benchmark empty;
  empty.setUp = [](std::int64_t) { return Environment{}; };
  empty.batch = [](const Environment&, std::int64_t k) { benchmark::DoNotOptimize(k); };
  empty.tearDown = [](std::int64_t, const Environment&) {};
  for (auto _ : state) {
    Measured measured = detail::runBatch(empty, 1, *meter);
    benchmark::DoNotOptimize(measured);
  }
}
BENCHMARK(measuringOverhead);

// A batch of the shortest recorded length, called directly and through the measuring.
void spinOneMillisecond() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
  while (std::chrono::steady_clock::now() < until) {
  }
}

void oneMillisecondDirect(benchmark::State& state) {
  for (auto _ : state)
    spinOneMillisecond();
}
BENCHMARK(oneMillisecondDirect)->Unit(benchmark::kMicrosecond);

void oneMillisecondMeasured(benchmark::State& state) {
  std::unique_ptr<detail::Meter> meter = detail::systemMeter();
  Benchmark spin;
  spin.batch = [](const Environment&, std::int64_t) { spinOneMillisecond(); };
  for (auto _ : state) {
    Measured measured = detail::runBatch(spin, 1, *meter);
    benchmark::DoNotOptimize(measured);
  }
}
BENCHMARK(oneMillisecondMeasured)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
