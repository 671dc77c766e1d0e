/*
 * Builds synthetic benchmark reports from fixed-seed random draws. makeReport fills the raw
 * batches and the per-iteration samples side by side, then derives mean, deviation and outlier
 * counts from those samples. The other builders start from its result and may overwrite parts of
 * it, so a builder that changes samples afterwards has to refresh the figures that depend on them.
 */
#include "Fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace FilesTest {

namespace {

Estimate around(double point, double spread) {
  return {point, point - spread, point + spread, 0.95};
}

// Interpolates linearly between the two nearest sorted values: for 1, 2, 3, 4 and p = 0.25 the
// position is 0.75, which gives 1.75. The by-value parameter keeps the caller's samples in batch
// order. The input must not be empty, since size() - 1 would wrap.
double quantile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const double position = p * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  // At p = 1 the position is the last index, and the clamp keeps the upper neighbour inside the
  // vector.
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (position - static_cast<double>(below)) * (values[above] - values[below]);
}

}  // namespace

void classifyOutliers(Report& r) {
  r.outliers = Outliers{};
  const double q1 = quantile(r.samples, 0.25);
  const double q3 = quantile(r.samples, 0.75);
  const double iqr = q3 - q1;
  Outliers& o = r.outliers;
  o.samplesSeen = static_cast<std::int64_t>(r.samples.size());
  o.lowSevereFence = q1 - 3 * iqr;
  o.lowMildFence = q1 - 1.5 * iqr;
  o.highMildFence = q3 + 1.5 * iqr;
  o.highSevereFence = q3 + 3 * iqr;
  for (double s : r.samples) {
    // Severe fences lie outside the mild ones, so they are tested first. The comparisons are
    // strict: a sample exactly on a severe fence counts as mild.
    if (s < o.lowSevereFence)
      ++o.lowSevere;
    else if (s < o.lowMildFence)
      ++o.lowMild;
    else if (s > o.highSevereFence)
      ++o.highSevere;
    else if (s > o.highMildFence)
      ++o.highMild;
  }
}

Report makeReport(int number, std::string name, int samples, double perIteration,
                  std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(1.0, 0.03);
  Report r;
  r.number = number;
  r.name = std::move(name);
  for (int i = 0; i < samples; ++i) {
    Measured m;
    m.iters = 1 + i * 3;
    double factor = noise(rng);
    // Hits indices 36, 73, 110 and so on: five batches out of 200, one out of 50, none out of 30.
    if (i % 37 == 36) factor *= 1.6;  // an occasional slow batch
    m.time = perIteration * static_cast<double>(m.iters) * factor;
    m.cpuTime = m.time * 0.98;
    m.cycles = static_cast<std::int64_t>(m.time * 3e9);
    if (i % 2 == 0) m.allocated = 1024 * m.iters;  // present in some batches only
    r.measured.push_back(m);
    r.samples.push_back(m.time / static_cast<double>(m.iters));
  }
  const double mean = std::accumulate(r.samples.begin(), r.samples.end(), 0.0) / samples;
  double squares = 0;
  for (double s : r.samples)
    squares += (s - mean) * (s - mean);
  // The n - 1 divisor is held at 1 or more, so a single sample does not divide by zero.
  const double sd = std::sqrt(squares / std::max(1, samples - 1));
  r.time = around(perIteration, perIteration * 0.01);
  r.timeRSquare = {0.995, 0.99, 0.998, 0.95};
  r.mean = around(mean, sd / 4);
  r.stdDev = around(sd, sd / 5);

  classifyOutliers(r);
  r.variance = {VarianceEffect::moderate, 0.31};
  return r;
}

std::vector<Report> largeReports() {
  return {makeReport(0, "Sequential 100,000,000", 200, 2.5e-3, 11),
          makeReport(1, "Parallel 100,000,000", 200, 1.1e-3, 12)};
}

Report twoClusterReport(int number, std::string name, double main, double far) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(1.0, 0.01);
  Report r = makeReport(number, std::move(name), 50, main, 1);
  for (std::size_t i = 0; i < r.samples.size(); ++i) {
    // Every sixth batch, eight in all, lands in the far cluster.
    const double centre = i % 6 == 5 && i < 48 ? far : main;
    r.samples[i] = centre * noise(rng);
    // The batch time follows the new sample, so that time / iters still yields it.
    r.measured[i].time = r.samples[i] * static_cast<double>(r.measured[i].iters);
  }
  const double mean = std::accumulate(r.samples.begin(), r.samples.end(), 0.0) / 50;
  r.mean = around(mean, mean * 0.02);
  r.time = around(mean, mean * 0.02);
  classifyOutliers(r);
  return r;
}

std::vector<Report> manyReports() {
  std::vector<Report> reports;
  // Twenty points span nineteen steps, so the exponent i / 19.0 runs from 0 to exactly 1 and both
  // end values are hit.
  for (int i = 0; i < 20; ++i) {
    // 0.9 ns to 3.7 ms in even steps of the logarithm.
    const double perIteration = 0.9e-9 * std::pow(3.7e-3 / 0.9e-9, i / 19.0);
    reports.push_back(makeReport(i, "synthetic benchmark " + std::to_string(i + 1), 30,
                                 perIteration, 100 + static_cast<std::uint32_t>(i)));
  }
  return reports;
}

std::vector<Report> tinyReports() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Report r = makeReport(0, awkwardName, 3, 4e-6, 7);
  r.stdDev.upper = nan;
  r.timeRSquare.lower = -inf;
  r.variance = {VarianceEffect::severe, 0.875};
  RegressionResult regression;
  regression.responder = "time";
  regression.predictors = {"iters", "allocated"};
  // One coefficient for each predictor, in the same order: iters is finite, allocated is
  // undefined.
  regression.coefficients = {{4e-6, 3.9e-6, 4.1e-6, 0.95}, {nan, nan, nan, 0.95}};
  regression.intercept = {1e-7, -2e-7, 3e-7, 0.95};
  regression.rSquare = {0.97, 0.9, 0.99, 0.95};
  r.regressions.push_back(regression);
  return {r, makeReport(1, "plain", 3, 2e-3, 8)};
}

}  // namespace FilesTest
