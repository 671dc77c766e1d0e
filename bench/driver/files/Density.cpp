/*
 * Turns per-iteration times into the points of a density curve and sorts single times into outlier
 * classes. Both curve functions drop NaN and infinite samples, sum one Gaussian per remaining
 * sample and scale the sum so that the area under the whole curve is 1. densityCurve falls back to
 * the even grid of kernelDensity when its range or bandwidth cannot carry a finer one. Nothing is
 * kept between calls, and the caller supplies the bandwidth, which kernelBandwidth can provide.
 */
#include "bench/driver/files/Density.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bench/common/Quantile.hpp"

namespace Bench::Files {

std::vector<double> finiteValues(const std::vector<double>& values) {
  std::vector<double> finite;
  finite.reserve(values.size());
  for (double v : values) {
    if (std::isfinite(v)) finite.push_back(v);
  }
  return finite;
}

double kernelBandwidth(const std::vector<double>& samples) {
  std::vector<double> sorted = finiteValues(samples);
  if (sorted.empty()) return 1;
  std::sort(sorted.begin(), sorted.end());
  const auto n = static_cast<double>(sorted.size());
  double mean = 0;
  for (double v : sorted)
    mean += v;
  mean /= n;
  double squares = 0;
  for (double v : sorted)
    squares += (v - mean) * (v - mean);
  // With a single sample the division by n - 1 would be 0 / 0.
  const double sd = sorted.size() > 1 ? std::sqrt(squares / (n - 1)) : 0;
  const double iqr = quantileSorted(sorted, 0.75) - quantileSorted(sorted, 0.25);
  double spread = std::min(sd, iqr / 1.34);
  // The IQR is zero when the middle half of the samples agree, even if a few others differ, so the
  // larger measure steps in. Seven samples of 1 and one of 9 give an IQR of 0 and an sd of sqrt(56
  // / 7) = 2.83, hence a width of 0.9 * 2.83 * 8^-0.2, about 1.68.
  if (!(spread > 0)) spread = std::max(sd, iqr / 1.34);
  if (spread > 0) return 0.9 * spread * std::pow(n, -0.2);
  // No spread: a narrow bell around the common value still shows where it is.
  const double magnitude = std::fabs(mean);
  return magnitude > 0 ? magnitude * 0.01 : 1e-9;
}

Density kernelDensity(const std::vector<double>& samples, double bandwidth, double lo, double hi,
                      int points) {
  const std::vector<double> finite = finiteValues(samples);
  Density density;
  density.bandwidth = bandwidth;
  // Keeps the divisor points - 1 below from being zero.
  points = std::max(points, 2);
  density.x.reserve(static_cast<std::size_t>(points));
  density.y.reserve(static_cast<std::size_t>(points));
  const double norm =
      finite.empty()
          ? 0
          : 1 / (static_cast<double>(finite.size()) * bandwidth * std::sqrt(2 * std::numbers::pi));
  for (int i = 0; i < points; ++i) {
    const double x = lo + (hi - lo) * i / (points - 1);
    double sum = 0;
    for (double s : finite) {
      const double z = (x - s) / bandwidth;
      sum += std::exp(-0.5 * z * z);
    }
    density.x.push_back(x);
    density.y.push_back(sum * norm);
  }
  return density;
}

Density densityCurve(const std::vector<double>& samples, double bandwidth, double lo, double hi,
                     int points) {
  std::vector<double> sorted = finiteValues(samples);
  std::sort(sorted.begin(), sorted.end());
  Density density;
  density.bandwidth = bandwidth;
  // The negated comparisons are also true for NaN, which hi <= lo would let through.
  if (!(hi > lo) || !(bandwidth > 0) || !std::isfinite(lo) || !std::isfinite(hi)) {
    return kernelDensity(sorted, bandwidth > 0 ? bandwidth : 1, lo, hi, points);
  }
  points = std::max(points, 2);
  std::vector<double> xs;
  for (int i = 0; i < points; ++i)
    xs.push_back(lo + (hi - lo) * i / (points - 1));

  // Fine vertices over each stretch that some kernel covers (five bandwidths around a sample),
  // on one grid, so that overlapping stretches share their vertices. Far-flung samples each add
  // a few dozen vertices; a cap keeps pathological inputs bounded by widening the step.
  constexpr double kReach = 5;
  constexpr std::size_t kMaxFine = 40000;
  double step = bandwidth / 4;
  double covered = 0;
  double end = -INFINITY;
  for (double s : sorted) {
    // Starting no earlier than the previous stretch's end counts overlaps once: with bandwidth 1,
    // samples 0 and 2 cover -5 to 5 and then 5 to 7, 12 in all and not 20.
    const double from = std::max(s - kReach * bandwidth, std::max(end, lo));
    const double to = std::min(s + kReach * bandwidth, hi);
    if (to > from) covered += to - from;
    end = std::max(end, to);
  }
  if (covered / step > static_cast<double>(kMaxFine)) step = covered / kMaxFine;
  end = -INFINITY;
  for (double s : sorted) {
    const double from = std::max({s - kReach * bandwidth, end, lo});
    const double to = std::min(s + kReach * bandwidth, hi);
    // Grid positions are counted from lo, so k starts at the first one inside the stretch: with lo
    // 0, step 0.25 and from 1.1, 4.4 rounds up to 5 and the first vertex is 1.25.
    for (double k = std::ceil((from - lo) / step); lo + k * step <= to; ++k)
      xs.push_back(lo + k * step);
    end = std::max(end, to);
  }
  std::sort(xs.begin(), xs.end());
  // The even grid and the fine one can meet in the same place, apart from rounding, so near-equal
  // neighbours are merged. This relies on the sort just above.
  xs.erase(
      std::unique(xs.begin(), xs.end(), [&](double a, double b) { return b - a < step * 1e-6; }),
      xs.end());

  // Kernels further than eight bandwidths away add less than 1e-14 of their peak: only the
  // samples near a vertex are summed.
  const double norm =
      sorted.empty()
          ? 0
          : 1 / (static_cast<double>(sorted.size()) * bandwidth * std::sqrt(2 * std::numbers::pi));
  const double window = 8 * bandwidth;
  density.x.reserve(xs.size());
  density.y.reserve(xs.size());
  for (double x : xs) {
    double sum = 0;
    // The binary search needs ascending samples without NaN, which the filter and sort at the top
    // provide.
    for (auto it = std::lower_bound(sorted.begin(), sorted.end(), x - window);
         it != sorted.end() && *it <= x + window; ++it) {
      const double z = (x - *it) / bandwidth;
      sum += std::exp(-0.5 * z * z);
    }
    density.x.push_back(x);
    density.y.push_back(sum * norm);
  }
  return density;
}

// Severe fences are tested before mild ones, since a time beyond the severe fence is beyond the
// mild one too. A time exactly on a fence counts as inside it, and NaN fails each test and gets
// the empty class.
std::string_view outlierKind(double sample, const Outliers& outliers) {
  if (sample < outliers.lowSevereFence) return "low severe";
  if (sample < outliers.lowMildFence) return "low mild";
  if (sample > outliers.highSevereFence) return "high severe";
  if (sample > outliers.highMildFence) return "high mild";
  return "";
}

}  // namespace Bench::Files
