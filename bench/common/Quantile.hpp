#pragma once

// Quantiles of sorted samples, shared by the bootstrap, the outlier fences and the charts.

#include <span>

namespace Bench {

// The q-quantile of ascending `sorted`, interpolated linearly between order statistics
// (q clamped to 0..1); NaN for no values.
double quantileSorted(std::span<const double> sorted, double q);

}  // namespace Bench
