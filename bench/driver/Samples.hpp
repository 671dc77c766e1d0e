#pragma once

// Statistics of the per-iteration times: mean, standard deviation, outliers by Tukey's fences and
// how much the outliers inflate the variance.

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

// The per-iteration jitter below which a spread is taken as noise, not as outliers: 1 % of the
// mean in one iteration.
inline constexpr double kJitterFloor = 0.01;

// How much the outliers inflate the variance of the per-iteration times `samples`, measured in
// batches of `iters` iterations (one count per sample): with the sample farthest from the median
// left out, so that no single sample decides it, the share of the samples' variance (divisor
// n − 1) that neither the spread of their bulk, allowed for as generously as Gaussian samples of
// this count need in 99.5 % of cases, nor the jitter floor explains. 0 when the samples do not
// vary or there are fewer than three. Below 1 % is unaffected, below 10 % slight,
// below 50 % moderate, otherwise severe. The method is described in bench/driver/README.md.
OutlierVariance outlierVariance(std::span<const double> samples,
                                std::span<const std::int64_t> iters);

}  // namespace Bench::detail
