#pragma once

// Statistics of the per-iteration times: mean, standard deviation, outliers by Tukey's fences and
// the share of the variance that the outliers account for.

#include <cstdint>
#include <optional>
#include <span>

#include "bench/common/Report.hpp"

namespace Bench::detail {

// The mean and the sample standard deviation (divisor n − 1) of `samples`, taken at `rows`.
// Both are computed about the first sample, so constant data give exactly that value and 0.
struct MeanAndDeviation {
  double mean = 0;
  double stdDev = 0;
};
std::optional<MeanAndDeviation> meanAndDeviation(std::span<const double> samples,
                                                 std::span<const std::uint32_t> rows);

// Tukey's fences over the quartiles (interpolated linearly, h = (n − 1) q): a sample below
// q1 − 3 IQR is a low severe outlier, below q1 − 1.5 IQR a low mild one; above q3 + 1.5 IQR a
// high mild one, above q3 + 3 IQR a high severe one.
Outliers classifyOutliers(std::span<const double> samples);

// The share of the variance that the outliers account for: 1 − (variance of the samples within
// the mild fences) / (variance of all samples), both about their own means with divisor n; 0 when
// the samples do not vary. Below 1 % is unaffected, below 10 % slight, below 50 % moderate,
// otherwise severe.
OutlierVariance outlierVariance(std::span<const double> samples, const Outliers& outliers);

}  // namespace Bench::detail
