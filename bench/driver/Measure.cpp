#include "bench/driver/Measure.hpp"

#include <time.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace Bench {

namespace {

std::mutex statsSourceMutex;
RuntimeStatsSource& installedStatsSource() {
  static RuntimeStatsSource source;
  return source;
}

}  // namespace

void setRuntimeStatsSource(RuntimeStatsSource source) {
  std::lock_guard<std::mutex> lock(statsSourceMutex);
  installedStatsSource() = std::move(source);
}

namespace detail {

namespace {

double clockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::optional<std::int64_t> cycleCount() {
#if defined(__x86_64__) || defined(__i386__)
  return static_cast<std::int64_t>(__rdtsc());
#else
  return std::nullopt;
#endif
}

// Keeps the compiler from moving the batch body across the clock readings.
void compilerBarrier() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

class SystemMeter final : public Meter {
 public:
  explicit SystemMeter(RuntimeStatsSource stats) : stats_(std::move(stats)) {}

  Reading start() override {
    Reading reading;
    reading.allocated = allocated();
    reading.cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    reading.wall = clockSeconds(CLOCK_MONOTONIC);
    reading.cycles = cycleCount();
    return reading;
  }

  Reading stop() override {
    Reading reading;
    reading.cycles = cycleCount();
    reading.wall = clockSeconds(CLOCK_MONOTONIC);
    reading.cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    reading.allocated = allocated();
    return reading;
  }

  double now() override { return clockSeconds(CLOCK_MONOTONIC); }

 private:
  std::optional<std::int64_t> allocated() {
    if (!stats_) return std::nullopt;
    std::optional<RuntimeStats> stats = stats_();
    if (!stats) return std::nullopt;
    return stats->bytesAllocated;
  }

  RuntimeStatsSource stats_;
};

template <typename T>
std::optional<T> difference(const std::optional<T>& before, const std::optional<T>& after) {
  if (!before || !after) return std::nullopt;
  return *after - *before;
}

Environment setUp(const Benchmark& benchmark, std::int64_t iterations) {
  return benchmark.setUp ? benchmark.setUp(iterations) : Environment{};
}

void tearDown(const Benchmark& benchmark, std::int64_t iterations, const Environment& env) {
  if (benchmark.tearDown) benchmark.tearDown(iterations, env);
}

// One timed call of the batch body.
Measured timedBody(const Benchmark& benchmark, const Environment& env, std::int64_t iterations,
                   Meter& meter) {
  Reading before = meter.start();
  compilerBarrier();
  if (benchmark.batch) benchmark.batch(env, iterations);
  compilerBarrier();
  Reading after = meter.stop();
  Measured measured;
  measured.iters = iterations;
  measured.time = after.wall - before.wall;
  measured.cpuTime = after.cpu - before.cpu;
  measured.cycles = difference(before.cycles, after.cycles);
  measured.allocated = difference(before.allocated, after.allocated);
  return measured;
}

void addTo(std::optional<std::int64_t>& total, const std::optional<std::int64_t>& part) {
  if (total && part) {
    *total += *part;
  } else {
    total.reset();
  }
}

}  // namespace

std::unique_ptr<Meter> systemMeter() {
  std::lock_guard<std::mutex> lock(statsSourceMutex);
  return std::make_unique<SystemMeter>(installedStatsSource());
}

Measured runBatch(const Benchmark& benchmark, std::int64_t iterations, Meter& meter) {
  if (!benchmark.perRun) {
    Environment env = setUp(benchmark, iterations);
    Measured measured = timedBody(benchmark, env, iterations, meter);
    tearDown(benchmark, iterations, env);
    return measured;
  }
  Measured total;
  total.iters = iterations;
  total.cycles = 0;
  total.allocated = 0;
  for (std::int64_t i = 0; i < iterations; ++i) {
    Environment env = setUp(benchmark, 1);
    Measured one = timedBody(benchmark, env, 1, meter);
    tearDown(benchmark, 1, env);
    total.time += one.time;
    total.cpuTime += one.cpuTime;
    addTo(total.cycles, one.cycles);
    addTo(total.allocated, one.allocated);
  }
  if (iterations <= 0) {
    // Nothing ran, so nothing says whether these could be measured.
    total.cycles.reset();
    total.allocated.reset();
  }
  return total;
}

void runUnmeasured(const Benchmark& benchmark, std::int64_t iterations) {
  if (!benchmark.perRun) {
    Environment env = setUp(benchmark, iterations);
    if (benchmark.batch) benchmark.batch(env, iterations);
    tearDown(benchmark, iterations, env);
    return;
  }
  for (std::int64_t i = 0; i < iterations; ++i) {
    Environment env = setUp(benchmark, 1);
    if (benchmark.batch) benchmark.batch(env, 1);
    tearDown(benchmark, 1, env);
  }
}

Measurement measure(const Benchmark& benchmark, double timeLimit, Meter& meter,
                    const Schedule& schedule) {
  Measurement measurement;
  double begin = meter.now();
  std::int64_t iterations = 1;
  bool recording = false;
  while (true) {
    Measured batch = runBatch(benchmark, iterations, meter);
    double elapsed = meter.now() - begin;
    bool limitPassed = elapsed >= timeLimit;
    if (!recording && batch.time < schedule.minBatchSeconds && iterations < schedule.rampLimit &&
        !limitPassed) {
      iterations *= 2;
      continue;
    }
    recording = true;
    measurement.batches.push_back(batch);
    bool enough = measurement.batches.size() >= schedule.minSamples;
    if (enough && limitPassed) break;
    double grown = std::ceil(static_cast<double>(iterations) * schedule.growth);
    if (grown > static_cast<double>(schedule.maxIterations)) break;
    const std::int64_t next = std::max(iterations + 1, static_cast<std::int64_t>(grown));
    // Measuring stays within the limit: with enough samples, a batch that would end past it
    // (at the pace of the last one) is not started.
    const double pace = batch.time / static_cast<double>(iterations);
    if (enough && elapsed + pace * static_cast<double>(next) > timeLimit) break;
    iterations = next;
  }
  measurement.elapsed = meter.now() - begin;
  return measurement;
}

}  // namespace detail
}  // namespace Bench
