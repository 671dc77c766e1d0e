#include "bench/driver/files/Density.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace FilesTest {

using namespace Bench;
using namespace Bench::Files;
namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(KernelDensity, IsAProbabilityDensityWithSilvermansBandwidth) {
  const std::vector<double> samples{1, 2, 3, 4, 5};
  // sd = 1.58, IQR = 2 so IQR / 1.34 = 1.49 is the smaller spread.
  const double expected = 0.9 * (2 / 1.34) * std::pow(5.0, -0.2);
  EXPECT_NEAR(kernelBandwidth(samples), expected, 1e-12);

  const double h = kernelBandwidth(samples);
  const Density d = kernelDensity(samples, h, 1 - 8 * h, 5 + 8 * h, 2001);
  double area = 0;
  for (std::size_t i = 1; i < d.x.size(); ++i) {
    area += (d.x[i] - d.x[i - 1]) * (d.y[i] + d.y[i - 1]) / 2;
  }
  EXPECT_NEAR(area, 1.0, 1e-6);
  // Symmetric data: the density is symmetric about the middle sample.
  EXPECT_NEAR(d.y.front(), d.y.back(), 1e-15);
  EXPECT_NEAR(d.y[500], d.y[1500], 1e-12);
}

TEST(KernelDensity, BandwidthStaysPositiveWhenTheSamplesDoNotSpread) {
  EXPECT_DOUBLE_EQ(kernelBandwidth({2e-3, 2e-3, 2e-3}), 2e-5);
  EXPECT_DOUBLE_EQ(kernelBandwidth({4e-6}), 4e-8);
  EXPECT_GT(kernelBandwidth({0, 0}), 0);
  EXPECT_GT(kernelBandwidth({kNan, 1e-3, kNan}), 0);  // undefined samples are left out
  // One outlier among equal values: the IQR is 0, so the standard deviation sets the width.
  EXPECT_GT(kernelBandwidth({1, 1, 1, 1, 1, 1, 1, 9}), 0.1);
}

// A narrow peak on a wide axis is still met by a vertex near its top, and the curve's
// vertices are the density itself: the same as an even grid where they coincide.
TEST(DensityCurve, MeetsEveryPeakHoweverNarrowAgainstTheRange) {
  struct Case {
    std::vector<double> samples;
    double lo, hi;
  };
  const std::vector<Case> cases{
      {{500}, 0, 1e6},                     // one sample, a spike a millionth of the range wide
      {{1, 1.001, 1.002, 7, 7.01}, 0, 8},  // two tight clusters far apart
      {{2e-9, 2.1e-9, 9e-9}, 0, 1e-8},     // nanoseconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples.size());
    const double h = c.samples.size() == 1 ? 1e-3 : kernelBandwidth(c.samples);
    const Density curve = densityCurve(c.samples, h, c.lo, c.hi, 100);
    ASSERT_TRUE(std::is_sorted(curve.x.begin(), curve.x.end()));
    EXPECT_EQ(curve.x.front(), c.lo);
    EXPECT_EQ(curve.x.back(), c.hi);
    EXPECT_LT(curve.x.size(), 2000u) << "fine vertices only where the kernels reach";
    for (double s : c.samples) {
      const double top = kernelDensity(c.samples, h, s, s, 2).y[0];
      double best = 0;
      for (std::size_t i = 0; i < curve.x.size(); ++i) {
        if (std::fabs(curve.x[i] - s) < h) best = std::max(best, curve.y[i]);
      }
      EXPECT_GE(best, 0.99 * top) << "near the sample at " << s;
    }
    const Density even = kernelDensity(c.samples, h, c.lo, c.hi, 100);
    EXPECT_NEAR(curve.y[0], even.y[0], 1e-12 * even.y[0] + 1e-300);
  }
}

TEST(OutlierKind, ClassifiesByTheFencesExclusively) {
  Outliers o;
  o.lowSevereFence = 1, o.lowMildFence = 2, o.highMildFence = 8, o.highSevereFence = 9;
  const std::vector<std::pair<double, std::string>> cases{
      {0.5, "low severe"}, {1, "low mild"},  {1.5, "low mild"},    {2, ""}, {5, ""}, {8, ""},
      {8.5, "high mild"},  {9, "high mild"}, {9.5, "high severe"},
  };
  for (const auto& [sample, kind] : cases)
    EXPECT_EQ(outlierKind(sample, o), kind) << sample;
}

}  // namespace
}  // namespace FilesTest
