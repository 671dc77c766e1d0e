// How much outliers inflate the variance: exact values worked by hand, the effect of the mean and
// of the batches' iterations, and the labels over many seeded draws of simulated samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/driver/Samples.hpp"

namespace Bench::detail {
namespace {

std::vector<std::int64_t> batchesOf(std::size_t count, std::int64_t iters) {
  return std::vector<std::int64_t>(count, iters);
}

TEST(OutlierVariance, IsTheShareThatTheBulksSpreadDoesNotExplain) {
  // 1 … 9 and 100 twice. One 100, the farthest from the median, is left out; of the rest, the
  // closest 15 of the 45 pairs (h = 6, k = 15) are 1 or 2 apart, so the bulk's spread is 2; the
  // allowance for 10 Gaussian samples is 12.56; the variance (divisor 9) is
  // (10285 − 10 · 14.5²) / 9 = 909.1667; the floor, at a million iterations, is negligible.
  const std::vector<double> samples = {1, 2, 3, 100, 4, 5, 6, 7, 8, 9, 100};
  const double expected = 1 - 12.56 * 4 / ((10285 - 10 * 14.5 * 14.5) / 9);
  OutlierVariance variance = outlierVariance(samples, batchesOf(11, 1'000'000));
  EXPECT_NEAR(variance.fraction, expected, 1e-9);
  EXPECT_EQ(variance.effect, VarianceEffect::severe);

  // The share is the same in any unit, even where the squares underflow or overflow.
  for (double unit : {1e-170, 1e-300, 1e170, 1e300}) {
    std::vector<double> scaled;
    for (double sample : samples)
      scaled.push_back(sample * unit);
    EXPECT_NEAR(outlierVariance(scaled, batchesOf(11, 1'000'000)).fraction, expected, 1e-9) << unit;
  }
}

TEST(OutlierVariance, IsNotDecidedByOneSample) {
  // Four steady batches and one a fifth faster, as a first short batch on a machine that slows
  // down under load may be; and the same with one far sample among many.
  const std::vector<double> few = {0.238, 0.299, 0.299, 0.299, 0.300};
  EXPECT_EQ(outlierVariance(few, std::vector<std::int64_t>{1, 2, 3, 4, 5}).effect,
            VarianceEffect::unaffected);
  std::vector<double> many(100, 1.0);
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i] += 0.001 * static_cast<double>(i % 7);
  many[40] = 3;
  EXPECT_EQ(outlierVariance(many, batchesOf(100, 1'000'000)).effect, VarianceEffect::unaffected);
  // A second such sample is no longer alone.
  many[60] = 3;
  EXPECT_EQ(outlierVariance(many, batchesOf(100, 1'000'000)).effect, VarianceEffect::severe);
}

TEST(OutlierVariance, IsZeroWithoutSpreadOrWithTooFewSamples) {
  const std::vector<double> constant(10, 0.1 + 0.2);
  const std::vector<double> one = {1};
  const std::vector<double> three = {1, 2, 50};
  const std::vector<double> bad = {1, 2, 3, 100};
  struct Case {
    const char* why;
    const std::vector<double>& samples;
    std::vector<std::int64_t> iters;
  };
  const Case cases[] = {
      {"constant samples", constant, batchesOf(10, 1)},
      {"one sample", one, batchesOf(1, 1)},
      {"three samples cannot tell an outlier from the spread", three, batchesOf(3, 1)},
      {"a batch without iterations", bad, {1, 1, 0, 1}},
      {"a count of iterations for each sample", bad, batchesOf(3, 1)},
  };
  for (const Case& c : cases) {
    OutlierVariance variance = outlierVariance(c.samples, c.iters);
    EXPECT_EQ(variance.fraction, 0) << c.why;
    EXPECT_EQ(variance.effect, VarianceEffect::unaffected) << c.why;
  }
}

TEST(OutlierVariance, WeighsTheSpreadAgainstTheMeanAndTheIterations) {
  // A steady benchmark with two batches 3 % slow: at one iteration a batch that is within the
  // jitter floor; at a million iterations a batch, the same spread is far beyond what averaging
  // that many iterations leaves, so the slow batches are outliers.
  const std::vector<double> samples = {1.000, 1.001, 0.999, 1.0005, 0.9995, 1.000,
                                       1.002, 0.998, 1.000, 1.03,   1.03};
  EXPECT_EQ(outlierVariance(samples, batchesOf(11, 1)).effect, VarianceEffect::unaffected);
  EXPECT_EQ(outlierVariance(samples, batchesOf(11, 1'000'000)).effect, VarianceEffect::severe);
}

// Draws of simulated samples: `n` per-iteration times around 1 with Gaussian spread `spread`,
// of which `slow` chosen at random are 1.5 to 3 times slower. Returns the share of draws that
// are labelled moderately or severely inflated.
double notableShare(std::size_t n, double spread, std::size_t slow, std::int64_t iters, int draws,
                    std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss(1.0, spread);
  std::uniform_real_distribution<double> factor(1.5, 3.0);
  const std::vector<std::int64_t> counts = batchesOf(n, iters);
  int notable = 0;
  std::vector<double> samples(n);
  for (int draw = 0; draw < draws; ++draw) {
    for (double& sample : samples)
      sample = gauss(rng);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
      order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t i = 0; i < slow; ++i)
      samples[order[i]] *= factor(rng);
    const VarianceEffect effect = outlierVariance(samples, counts).effect;
    notable += effect == VarianceEffect::moderate || effect == VarianceEffect::severe;
  }
  return static_cast<double>(notable) / draws;
}

int drawsFor(std::size_t n) {
  return n <= 50 ? 1000 : 300;
}

TEST(OutlierVariance, RarelyCallsGaussianSamplesInflated) {
  // The floor never helps here at a million iterations a batch; at one it may.
  for (std::int64_t iters : {std::int64_t{1}, std::int64_t{1'000'000}}) {
    for (std::size_t n : {4, 5, 6, 7, 8, 10, 15, 20, 30, 50, 100, 300}) {
      for (double spread : {0.001, 0.01, 0.05}) {
        const double share = notableShare(n, spread, 0, iters, drawsFor(n), 1000 * n + iters);
        EXPECT_LE(share, 0.01) << n << " samples, spread " << spread << ", " << iters
                               << " iterations a batch";
      }
    }
  }
}

TEST(OutlierVariance, CallsAFewMuchSlowerBatchesInflated) {
  for (std::int64_t iters : {std::int64_t{1}, std::int64_t{1'000'000}}) {
    for (std::size_t n : {20, 30, 50, 100, 300}) {
      for (double spread : {0.001, 0.01, 0.05}) {
        const double share = notableShare(n, spread, n / 10, iters, drawsFor(n), 7 * n + iters);
        EXPECT_GE(share, 0.95) << n << " samples, spread " << spread << ", " << iters
                               << " iterations a batch";
      }
    }
  }
}

}  // namespace
}  // namespace Bench::detail
