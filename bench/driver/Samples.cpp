#include "bench/driver/Samples.hpp"

#include <algorithm>
#include <cmath>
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

OutlierVariance outlierVariance(std::span<const double> samples, const Outliers& outliers) {
  OutlierVariance result;
  // The share is the same in any unit; the largest magnitude is one that keeps it computable.
  double unit = 0;
  for (double value : samples)
    unit = std::max(unit, std::abs(value));
  if (!(unit > 0) || !std::isfinite(unit)) return result;
  const double all = populationVariance(samples, unit);
  if (!(all > 0)) return result;
  std::vector<double> inliers;
  for (double value : samples) {
    if (value >= outliers.lowMildFence && value <= outliers.highMildFence) inliers.push_back(value);
  }
  result.fraction = std::clamp(1 - populationVariance(inliers, unit) / all, 0.0, 1.0);
  if (result.fraction < 0.01) {
    result.effect = VarianceEffect::unaffected;
  } else if (result.fraction < 0.1) {
    result.effect = VarianceEffect::slight;
  } else if (result.fraction < 0.5) {
    result.effect = VarianceEffect::moderate;
  } else {
    result.effect = VarianceEffect::severe;
  }
  return result;
}

}  // namespace Bench::detail
