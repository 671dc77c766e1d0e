/*
 * Finds a quantile's fractional position among the samples and blends its two neighbours.
 */
#include "bench/common/Quantile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Bench {

double quantileSorted(std::span<const double> sorted, double q) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  // For 1, 2, 3, 4 and q = 0.25, h is 0.75 and the result 1.75.
  double h = static_cast<double>(sorted.size() - 1) * std::clamp(q, 0.0, 1.0);
  auto low = static_cast<std::size_t>(std::floor(h));
  // At the last sample there is no upper neighbour to read.
  if (low + 1 >= sorted.size()) return sorted.back();
  double fraction = h - static_cast<double>(low);
  return sorted[low] + fraction * (sorted[low + 1] - sorted[low]);
}

}  // namespace Bench
