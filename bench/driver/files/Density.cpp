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
  const double sd = sorted.size() > 1 ? std::sqrt(squares / (n - 1)) : 0;
  const double iqr = quantileSorted(sorted, 0.75) - quantileSorted(sorted, 0.25);
  double spread = std::min(sd, iqr / 1.34);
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

std::string_view outlierKind(double sample, const Outliers& outliers) {
  if (sample < outliers.lowSevereFence) return "low severe";
  if (sample < outliers.lowMildFence) return "low mild";
  if (sample > outliers.highSevereFence) return "high severe";
  if (sample > outliers.highMildFence) return "high mild";
  return "";
}

}  // namespace Bench::Files
