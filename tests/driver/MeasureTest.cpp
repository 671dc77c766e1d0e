/*
 * Checks how benchmark batches are sized, timed and recorded. Most tests pair a fake clock with a
 * meter that reads it: the benchmark's body advances the clock by a known cost, so batch sizes,
 * times and the stopping point can be computed by hand. The last test uses the system's meter with
 * a body that really spins, and therefore only bounds the times. It also installs a process-wide
 * source of runtime statistics, which has to be removed again before other tests run.
 */
#include "bench/driver/Measure.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "DriverTesting.hpp"

namespace DriverTest {

using namespace Bench;
using namespace Bench::detail;
namespace {

using DriverTest::fakeBenchmark;
using DriverTest::FakeClock;
using DriverTest::FakeMeter;
using DriverTest::kCostUnit;

// Reduces a measurement to its recorded batch sizes, in the order they ran; the short batches
// before the first sample are not among them.
std::vector<std::int64_t> iterationsOf(const Measurement& measurement) {
  std::vector<std::int64_t> iterations;
  for (const Measured& batch : measurement.batches)
    iterations.push_back(batch.iters);
  return iterations;
}

TEST(Measure, DoublesUnrecordedBatchesUntilOneIsLongEnough) {
  FakeClock clock;
  FakeMeter meter(clock);
  std::vector<std::int64_t> ran;
  // A cost of 2^-14 s per iteration is a power of two, so the fake clock adds up without rounding.
  Benchmark benchmark = fakeBenchmark("fast", clock, kCostUnit / 16, &ran);  // 61 μs
  Measurement measurement = measure(benchmark, 0.1, meter);
  // 1, 2, 4, 8 iterations take under a millisecond; 16 take 0.977 ms: still short; 32 is the first
  // sample. Then each size grows by 5 %, at least by one.
  ASSERT_GE(ran.size(), 6u);
  // Compares what the body was really asked to run, including the batches that leave no record.
  EXPECT_EQ(std::vector<std::int64_t>(ran.begin(), ran.begin() + 6),
            (std::vector<std::int64_t>{1, 2, 4, 8, 16, 32}));
  std::vector<std::int64_t> recorded = iterationsOf(measurement);
  ASSERT_GE(recorded.size(), 4u);
  EXPECT_EQ(recorded[0], 32);
  EXPECT_EQ(recorded[1], 34);  // ceil(32 × 1.05) = 34
  EXPECT_EQ(recorded[2], 36);  // ceil(34 × 1.05) = 36
  // The five extra runs are the unrecorded sizes 1, 2, 4, 8 and 16.
  EXPECT_EQ(ran.size(), recorded.size() + 5);
  // It stops before a batch that would end past the limit: measuring stays within it.
  EXPECT_LE(measurement.elapsed, 0.1);
  const auto last = static_cast<double>(recorded.back());
  // Repeats the growth rule to find the batch that was not run. Adding its cost to the elapsed
  // time must pass the limit; otherwise measuring stopped too early.
  const double next = std::max(last + 1, std::ceil(last * 1.05));
  EXPECT_GT(measurement.elapsed + next * kCostUnit / 16, 0.1);
  // The clock starts at zero and only the batches move it, so elapsed time has to include the
  // unrecorded batches too.
  EXPECT_DOUBLE_EQ(measurement.elapsed, clock.now);
  for (const Measured& batch : measurement.batches) {
    EXPECT_DOUBLE_EQ(batch.time, static_cast<double>(batch.iters) * kCostUnit / 16);
    EXPECT_DOUBLE_EQ(batch.cpuTime, batch.time);
  }
}

TEST(Measure, TakesTheMinimumOfSamplesWhenOneIterationOutlastsTheLimit) {
  FakeClock clock;
  FakeMeter meter(clock);
  Benchmark benchmark = fakeBenchmark("slow", clock, 1.0);
  Measurement measurement = measure(benchmark, 0.1, meter);
  // The first batch already takes 1 s against a limit of 0.1 s, yet four samples are still
  // collected. Five per cent of such small sizes is less than one, so each size grows by one.
  EXPECT_EQ(iterationsOf(measurement), (std::vector<std::int64_t>{1, 2, 3, 4}));
  // 1 + 2 + 3 + 4 iterations at 1 s each.
  EXPECT_DOUBLE_EQ(measurement.elapsed, 10.0);
}

TEST(Measure, EndsForABodyThatDoesNoWork) {
  FakeClock clock;  // never advances: the limit never passes
  FakeMeter meter(clock);
  Benchmark benchmark = fakeBenchmark("empty", clock, 0.0);
  Measurement measurement = measure(benchmark, 5.0, meter);
  std::vector<std::int64_t> recorded = iterationsOf(measurement);
  ASSERT_GE(recorded.size(), 4u);
  // No batch ever becomes long enough here, so the doubling has to end by size: 2^30 is recorded
  // although it took no time.
  EXPECT_EQ(recorded.front(), std::int64_t{1} << 30);
  // With no time passing, only a cap on the size can end the growth, and it must act before the
  // count overflows 64 bits.
  EXPECT_LE(recorded.back(), std::int64_t{1} << 62);
}

TEST(RunBatch, RunsSetUpAndTearDownAroundTheBatchOrEachRun) {
  for (bool perRun : {false, true}) {
    FakeClock clock;
    FakeMeter meter(clock);
    std::vector<std::int64_t> setUps;
    std::vector<std::int64_t> bodies;
    std::vector<std::int64_t> tearDowns;
    Benchmark benchmark;
    benchmark.perRun = perRun;
    // The hooks cost 100 s and 1000 s, far more than the body, so any leak into the measured time
    // would show at once and its size would tell which hook it came from.
    benchmark.setUp = [&](std::int64_t k) {
      setUps.push_back(k);
      clock.advance(100);  // set-up is never timed
      return Environment{};
    };
    benchmark.batch = [&](const Environment&, std::int64_t k) {
      bodies.push_back(k);
      clock.advance(kCostUnit * static_cast<double>(k));
    };
    benchmark.tearDown = [&](std::int64_t k, const Environment&) {
      tearDowns.push_back(k);
      clock.advance(1000);
    };
    Measured measured = runBatch(benchmark, 3, meter);
    // Three iterations are either three rounds of set-up, body and tear-down with a count of 1, or
    // one round with a count of 3.
    std::vector<std::int64_t> expected =
        perRun ? std::vector<std::int64_t>{1, 1, 1} : std::vector<std::int64_t>{3};
    EXPECT_EQ(setUps, expected) << perRun;
    EXPECT_EQ(bodies, expected) << perRun;
    EXPECT_EQ(tearDowns, expected) << perRun;
    EXPECT_EQ(measured.iters, 3);
    EXPECT_DOUBLE_EQ(measured.time, 3 * kCostUnit) << perRun;
    // The fake meter reports 2^20 cycles per second and an iteration takes 2^-10 s, which makes
    // 1024 cycles each.
    EXPECT_EQ(measured.cycles, 3 * 1024) << perRun;

    // Emptied so that the same expected lists also hold for the run without a meter.
    setUps.clear();
    bodies.clear();
    runUnmeasured(benchmark, 3);
    EXPECT_EQ(setUps, expected) << perRun;
    EXPECT_EQ(bodies, expected) << perRun;
  }
}

TEST(RunBatch, LeavesMetricsAbsentThatCannotBeMeasured) {
  FakeClock clock;
  FakeMeter meter(clock);
  Benchmark benchmark = fakeBenchmark("fake", clock, kCostUnit);
  EXPECT_FALSE(runBatch(benchmark, 5, meter).allocated) << "statistics off";
  clock.statistics = true;
  Measured measured = runBatch(benchmark, 5, meter);
  // The body adds 64 bytes per iteration while statistics are on. The fake meter fills in no other
  // runtime metric, so those below must stay absent rather than read as zero.
  EXPECT_EQ(measured.allocated, 5 * 64);
  EXPECT_FALSE(measured.numGcs);
  EXPECT_FALSE(measured.bytesCopied);
  EXPECT_FALSE(measured.mutatorWallSeconds);
  EXPECT_FALSE(measured.mutatorCpuSeconds);
  EXPECT_FALSE(measured.gcWallSeconds);
  EXPECT_FALSE(measured.gcCpuSeconds);
}

TEST(SystemMeter, TimesARealBatchWithEveryClock) {
  // Plays the runtime's allocation counter. The statistics source and the body both hold a
  // reference to it, so it has to outlive the meter.
  std::int64_t allocatedSoFar = 0;
  setRuntimeStatsSource(
      [&allocatedSoFar]() -> std::optional<RuntimeStats> { return RuntimeStats{allocatedSoFar}; });
  std::unique_ptr<Meter> meter = systemMeter();
  setRuntimeStatsSource({});  // the meter keeps the source it was made with

  Benchmark spin;
  spin.batch = [&allocatedSoFar](const Environment&, std::int64_t k) {
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200 * k);
    // Spinning rather than sleeping uses processor time, which the check of cpuTime relies on.
    while (std::chrono::steady_clock::now() < until) {
    }
    allocatedSoFar += 10 * k;
  };
  Measured measured = runBatch(spin, 5, *meter);
  // Five iterations of 200 μs give at least 1 ms. The upper bound is loose because a busy machine
  // may stretch the batch.
  EXPECT_GE(measured.time, 1e-3);
  EXPECT_LT(measured.time, 1.0);
  EXPECT_GT(measured.cpuTime, 0);
  // Five iterations at 10 bytes each, taken as the difference between two readings of the source.
  EXPECT_EQ(measured.allocated, 50);
#if defined(__x86_64__)
  // Fatal because the next line dereferences the optional.
  ASSERT_TRUE(measured.cycles);
  EXPECT_GT(*measured.cycles, 0);
#endif

  // Made after the source was removed, so allocation is absent even though the body still counts
  // it.
  std::unique_ptr<Meter> withoutStatistics = systemMeter();
  EXPECT_FALSE(runBatch(spin, 1, *withoutStatistics).allocated);
  // A source that is installed but says statistics are off.
  setRuntimeStatsSource([]() -> std::optional<RuntimeStats> { return std::nullopt; });
  std::unique_ptr<Meter> statisticsOff = systemMeter();
  // Leaves no source installed for whichever test runs next in this process.
  setRuntimeStatsSource({});
  EXPECT_FALSE(runBatch(spin, 1, *statisticsOff).allocated);
}

}  // namespace
}  // namespace DriverTest
