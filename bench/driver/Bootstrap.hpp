#pragma once

// Bias-corrected and accelerated (BCa) bootstrap confidence intervals.
//
// For a statistic θ over n samples: B resamples of n samples drawn with replacement give the
// bootstrap values θ*. The bias correction is z0 = Φ⁻¹(share of θ* below θ, ties counting half);
// the acceleration is a = Σd³ / (6 (Σd²)^1.5) with d the deviations of the leave-one-out
// (jackknife) values from their mean. A bound at level α is the quantile of the sorted θ* at
// Φ(z0 + (z0 + zα) / (1 − a (z0 + zα))), quantiles interpolated linearly between order statistics.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "bench/common/Quantile.hpp"
#include "bench/common/Report.hpp"

namespace Bench::detail {

// The row numbers of each resample, drawn once from a fixed seed so that the same data always
// give the same bounds, and shared by every statistic of one analysis.
class Resamples {
 public:
  Resamples(std::size_t rows, std::size_t count, std::uint64_t seed);
  std::size_t count() const { return count_; }
  std::size_t rows() const { return rows_; }
  std::span<const std::uint32_t> resample(std::size_t i) const {
    return {indices_.data() + i * rows_, rows_};
  }

 private:
  std::size_t rows_;
  std::size_t count_;
  std::vector<std::uint32_t> indices_;
};

// A statistic over some rows (numbers may repeat); writes its values into `out`, or returns
// false when it is undefined for those rows (such resamples are left out).
using Statistic = std::function<bool(std::span<const std::uint32_t> rows, std::span<double> out)>;

// One estimate per value of the statistic: `point` holds the values over all rows.
// Throws std::runtime_error when no resample gives a value.
std::vector<Estimate> bcaEstimates(std::span<const double> point, const Statistic& statistic,
                                   const Resamples& resamples, double confLevel);

// One BCa interval from ready bootstrap and jackknife values.
Estimate bcaInterval(double point, std::vector<double> bootstrap, std::span<const double> jackknife,
                     double confLevel);

}  // namespace Bench::detail
