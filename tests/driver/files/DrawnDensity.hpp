#pragma once

// Checks a density chart as drawn (read back by readback.py plots) against the exact kernel
// density of the report's samples; shared by the chart tests and the browser test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <utility>
#include <vector>

#include "bench/common/Report.hpp"
#include "bench/driver/files/Density.hpp"

namespace FilesTest {

using namespace Bench;

// The kernel density of `samples` at `x`, summed directly.
inline double exactDensity(const std::vector<double>& samples, double h, double x) {
  double sum = 0;
  for (double s : samples)
    sum += std::exp(-0.5 * (x - s) * (x - s) / (h * h));
  return sum / (static_cast<double>(samples.size()) * h * std::sqrt(2 * std::numbers::pi));
}

// The peaks of the exact density over [lo, hi], found on a fine grid, that rise above their
// surroundings (their prominence) by at least `floor` of the highest peak.
inline std::vector<std::pair<double, double>> exactPeaks(const std::vector<double>& samples,
                                                         double h, double lo, double hi,
                                                         double floor) {
  const int n = 100000;
  std::vector<double> y(n + 1);
  for (int i = 0; i <= n; ++i)
    y[i] = exactDensity(samples, h, lo + (hi - lo) * i / n);
  const double top = *std::max_element(y.begin(), y.end());
  std::vector<std::pair<double, double>> peaks;
  for (int i = 1; i < n; ++i) {
    if (!(y[i] >= y[i - 1] && y[i] > y[i + 1])) continue;
    // The lowest point on the way to higher ground on either side; the edge counts as such.
    double leftMin = y[i], rightMin = y[i];
    for (int j = i - 1; j >= 0 && y[j] <= y[i]; --j)
      leftMin = std::min(leftMin, y[j]);
    for (int j = i + 1; j <= n && y[j] <= y[i]; ++j)
      rightMin = std::min(rightMin, y[j]);
    if (y[i] - std::max(leftMin, rightMin) >= floor * top)
      peaks.emplace_back(lo + (hi - lo) * i / n, y[i]);
  }
  return peaks;
}

// Every density plot draws each peak of the exact density at its height, to 2 %, and invents
// none: no vertex stands more than 2 % of the nearby exact maximum above it.
inline void expectPeaksAsExact(const nlohmann::json& chart, const Report& report) {
  const double h = Bench::Files::kernelBandwidth(report.samples);
  ASSERT_FALSE(chart["plots"].empty());
  for (const nlohmann::json& plot : chart["plots"]) {
    SCOPED_TRACE(plot["classes"].dump());
    const std::vector<std::vector<double>> curve = plot["curve"];
    ASSERT_FALSE(curve.empty());
    const auto exact = exactPeaks(report.samples, h, plot["x"][0], plot["x"][1], 0.02);
    ASSERT_FALSE(exact.empty());
    for (const auto& [x, height] : exact) {
      double drawn = 0;
      for (const auto& v : curve) {
        if (std::fabs(v[0] - x) <= h / 2) drawn = std::max(drawn, v[1]);
      }
      EXPECT_NEAR(drawn / height, 1.0, 0.02) << "the peak at " << x << " s";
    }
    for (const auto& v : curve) {
      double nearby = 0;
      for (int k = -10; k <= 10; ++k)
        nearby = std::max(nearby, exactDensity(report.samples, h, v[0] + h * k / 20));
      EXPECT_LE(v[1], nearby * 1.02 + 1e-9 * exact.front().second) << "a vertex at " << v[0];
    }
  }
}

}  // namespace FilesTest
