#pragma once

// The statistics behind the report's density chart and its sample table: a kernel density
// estimate of the per-iteration times and the outlier class of each time.

#include <string_view>
#include <vector>

#include "bench/common/Report.hpp"

namespace Bench::Files {

// The finite values of `values`, in their order.
std::vector<double> finiteValues(const std::vector<double>& values);

// A Gaussian kernel density estimate evaluated on an even grid.
struct Density {
  std::vector<double> x;
  std::vector<double> y;
  double bandwidth = 0;
};

// Silverman's rule of thumb, 0.9 min(sd, IQR / 1.34) n^(-1/5), over the finite samples; falls
// back to a width proportional to the values when they do not spread (one sample, all equal).
double kernelBandwidth(const std::vector<double>& samples);

// The density of the finite samples at `points` (at least 2) even steps from `lo` to `hi`.
Density kernelDensity(const std::vector<double>& samples, double bandwidth, double lo, double hi,
                      int points);

// The density of the finite samples from `lo` to `hi` as the vertices of a curve to draw: an even
// grid of `points` (at least 2) over the whole range, and wherever a sample's kernel reaches,
// vertices a quarter of the bandwidth apart. A peak of the density then lies at most an eighth
// of a bandwidth from a vertex, where a sum of Gaussian kernels is within 1 % of its maximum,
// however narrow the peak is against the range.
Density densityCurve(const std::vector<double>& samples, double bandwidth, double lo, double hi,
                     int points);

// Which side of Tukey's fences a per-iteration time lies on: "low severe", "low mild",
// "high mild", "high severe", or "" inside the mild fences.
std::string_view outlierKind(double sample, const Outliers& outliers);

}  // namespace Bench::Files
