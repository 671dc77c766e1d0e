#include "bench/driver/Samples.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "bench/driver/Bootstrap.hpp"

namespace Bench::detail {

namespace {

// The variance with divisor n, about the mean, of the values divided by `unit`; computed about
// the first value for accuracy. The unit keeps the squares of tiny or huge values from
// underflowing or overflowing.
double populationVariance(std::span<const double> values, double unit) {
  if (values.size() < 2) return 0;
  const double shift = values.front();
  double sum = 0;
  double squares = 0;
  for (double value : values) {
    double d = value / unit - shift / unit;
    sum += d;
    squares += d * d;
  }
  const auto n = static_cast<double>(values.size());
  const double mean = sum / n;
  return std::max(0.0, squares / n - mean * mean);
}

}  // namespace

std::optional<MeanAndDeviation> meanAndDeviation(std::span<const double> samples,
                                                 std::span<const std::uint32_t> rows) {
  if (rows.size() < 2) return std::nullopt;
  const double shift = samples[rows.front()];
  double sum = 0;
  for (std::uint32_t row : rows)
    sum += samples[row] - shift;
  const auto n = static_cast<double>(rows.size());
  const double offset = sum / n;
  double squares = 0;
  for (std::uint32_t row : rows) {
    double d = samples[row] - shift - offset;
    squares += d * d;
  }
  MeanAndDeviation result{shift + offset, std::sqrt(squares / (n - 1))};
  if (!std::isfinite(result.mean) || !std::isfinite(result.stdDev)) return std::nullopt;
  return result;
}

Outliers classifyOutliers(std::span<const double> samples) {
  Outliers outliers;
  outliers.samplesSeen = static_cast<std::int64_t>(samples.size());
  if (samples.empty()) return outliers;
  std::vector<double> sorted(samples.begin(), samples.end());
  std::sort(sorted.begin(), sorted.end());
  const double q1 = quantileSorted(sorted, 0.25);
  const double q3 = quantileSorted(sorted, 0.75);
  const double iqr = q3 - q1;
  outliers.lowSevereFence = q1 - 3 * iqr;
  outliers.lowMildFence = q1 - 1.5 * iqr;
  outliers.highMildFence = q3 + 1.5 * iqr;
  outliers.highSevereFence = q3 + 3 * iqr;
  for (double value : samples) {
    if (value < outliers.lowSevereFence) {
      ++outliers.lowSevere;
    } else if (value < outliers.lowMildFence) {
      ++outliers.lowMild;
    } else if (value > outliers.highSevereFence) {
      ++outliers.highSevere;
    } else if (value > outliers.highMildFence) {
      ++outliers.highMild;
    }
  }
  return outliers;
}

namespace {

// Gaussian samples' variance (divisor n − 1) over the square of their spread q (below) exceeds
// these factors in 0.5 % of draws (simulated, 150,000 to 400,000 draws per count); index n − 2
// for n = 2 … 100 samples. Odd counts need more room than even ones: their rank in q sits lower.
constexpr double kGaussianAllowance[] = {
    0.5,   3.687e+04, 74.56, 279.6, 26.44, 59.69, 16.1,  28.89, 12.56, 20.03, 10.85, 15.79, 9.925,
    13.63, 9.232,     12.1,  8.69,  11.04, 8.312, 10.3,  7.997, 9.741, 7.743, 9.313, 7.576, 8.988,
    7.371, 8.611,     7.255, 8.34,  7.167, 8.124, 7.014, 7.963, 6.96,  7.802, 6.858, 7.623, 6.787,
    7.522, 6.702,     7.456, 6.674, 7.3,   6.615, 7.195, 6.494, 7.117, 6.466, 7.063, 6.427, 6.957,
    6.407, 6.906,     6.397, 6.847, 6.318, 6.771, 6.3,   6.735, 6.257, 6.691, 6.234, 6.653, 6.187,
    6.609, 6.17,      6.585, 6.153, 6.554, 6.13,  6.502, 6.108, 6.49,  6.09,  6.424, 6.055, 6.411,
    6.031, 6.395,     6.034, 6.354, 6.032, 6.324, 6.001, 6.295, 5.992, 6.268, 5.961, 6.271, 5.954,
    6.23,  5.916,     6.195, 5.915, 6.173, 5.911, 6.181, 5.891,
};

// Above 100 samples the factor falls like 1/√n; this bound lies above the simulated one for odd
// and even counts alike (1.15 against 1.10 at n = 300; 1.26 against 1.25 for odd n near 100),
// in units of the table, which hold 4.937 times these.
double gaussianAllowance(std::size_t n) {
  if (n - 2 < std::size(kGaussianAllowance)) return kGaussianAllowance[n - 2];
  return 4.937 * (1 + 2.6 / std::sqrt(static_cast<double>(n)));
}

// The spread of the bulk of the samples: the k-th smallest distance between two of them, with
// h = ⌊n/2⌋ + 1 and k = h(h − 1)/2. It looks only at the closest half of the pairs, so up to half
// of the samples may be outliers without moving it, and it is far steadier on few samples than
// the quartiles or the median deviation. Beyond kSpreadSamples samples it is taken over evenly
// spaced samples, which keeps its cost bounded.
constexpr std::size_t kSpreadSamples = 1000;

double bulkSpread(std::span<const double> samples, double unit) {
  const std::size_t stride = (samples.size() + kSpreadSamples - 1) / kSpreadSamples;
  std::vector<double> picked;
  for (std::size_t i = 0; i < samples.size(); i += stride)
    picked.push_back(samples[i] / unit);
  std::vector<double> distances;
  distances.reserve(picked.size() * (picked.size() - 1) / 2);
  for (std::size_t i = 0; i < picked.size(); ++i) {
    for (std::size_t j = i + 1; j < picked.size(); ++j)
      distances.push_back(std::abs(picked[i] - picked[j]));
  }
  const std::size_t h = picked.size() / 2 + 1;
  const std::size_t k = h * (h - 1) / 2;
  std::nth_element(distances.begin(), distances.begin() + static_cast<long>(k - 1),
                   distances.end());
  return distances[k - 1];
}

VarianceEffect effectOf(double fraction) {
  if (fraction < 0.01) return VarianceEffect::unaffected;
  if (fraction < 0.1) return VarianceEffect::slight;
  if (fraction < 0.5) return VarianceEffect::moderate;
  return VarianceEffect::severe;
}

// The share of the variance of `samples` that the bulk's spread and the jitter floor leave
// unexplained; `iters` holds a positive count for each sample.
OutlierVariance unexplainedShare(std::span<const double> samples,
                                 std::span<const std::int64_t> iters) {
  OutlierVariance result;
  const std::size_t n = samples.size();
  if (n < 2) return result;
  // The share is the same in any unit; the largest magnitude is one that keeps it computable.
  double unit = 0;
  double sum = 0;
  double inverseIters = 0;
  for (std::size_t i = 0; i < n; ++i) {
    unit = std::max(unit, std::abs(samples[i]));
    inverseIters += 1 / static_cast<double>(iters[i]);
  }
  if (!(unit > 0) || !std::isfinite(unit)) return result;
  for (double value : samples)
    sum += value / unit;
  const double mean = sum / static_cast<double>(n);
  const double observed =
      populationVariance(samples, unit) * static_cast<double>(n) / static_cast<double>(n - 1);
  if (!(observed > 0)) return result;

  // What the samples could show without outliers: as much as their bulk's spread allows for
  // Gaussian samples of this count, and never less than the noise floor, a jitter of
  // kJitterFloor of the mean in each iteration, averaged over the iterations of a batch.
  const double spread = bulkSpread(samples, unit);
  const double bulk = gaussianAllowance(n) * spread * spread;
  const double floor =
      kJitterFloor * kJitterFloor * mean * mean * inverseIters / static_cast<double>(n);
  const double explained = std::max(bulk, floor);
  result.fraction = std::clamp(1 - explained / observed, 0.0, 1.0);
  result.effect = effectOf(result.fraction);
  return result;
}

}  // namespace

OutlierVariance outlierVariance(std::span<const double> samples,
                                std::span<const std::int64_t> iters) {
  const std::size_t n = samples.size();
  if (n < 3 || iters.size() != n) return {};
  for (std::int64_t count : iters) {
    if (count <= 0) return {};
  }
  // The sample farthest from the median is left out, so that no single sample decides the
  // label: an effect that one sample alone makes is one that more samples may well not repeat.
  std::vector<double> sorted(samples.begin(), samples.end());
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(n / 2), sorted.end());
  const double median = sorted[n / 2];
  std::size_t farthest = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (std::abs(samples[i] - median) > std::abs(samples[farthest] - median)) farthest = i;
  }
  std::vector<double> kept;
  std::vector<std::int64_t> keptIters;
  kept.reserve(n - 1);
  keptIters.reserve(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == farthest) continue;
    kept.push_back(samples[i]);
    keptIters.push_back(iters[i]);
  }
  return unexplainedShare(kept, keptIters);
}

}  // namespace Bench::detail
