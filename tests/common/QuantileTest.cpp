/*
 * Checks quantileSorted on ascending samples: exact at both ends, linear in between, clamped
 * outside 0 to 1, NaN without samples.
 */
#include "bench/common/Quantile.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace CommonTest {

using namespace Bench;
namespace {

TEST(QuantileSorted, InterpolatesBetweenOrderStatistics) {
  const double sorted[] = {1, 2, 3, 4};
  EXPECT_EQ(quantileSorted(sorted, 0), 1);
  EXPECT_EQ(quantileSorted(sorted, 1), 4);
  EXPECT_DOUBLE_EQ(quantileSorted(sorted, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(quantileSorted(sorted, 1.0 / 3), 2);
  // Level p falls at index p * (n - 1): 0.9 * 3 = 2.7, hence 3 + 0.7 * (4 - 3) = 3.7.
  EXPECT_DOUBLE_EQ(quantileSorted(sorted, 0.9), 3.7);
}

TEST(QuantileSorted, ClampsTheLevelAndHasNoValueForNoSamples) {
  const double sorted[] = {1, 2, 3, 4};
  EXPECT_EQ(quantileSorted(sorted, -0.5), 1);
  EXPECT_EQ(quantileSorted(sorted, 1.5), 4);
  const double one[] = {7};
  EXPECT_EQ(quantileSorted(one, 0.25), 7);
  EXPECT_TRUE(std::isnan(quantileSorted({}, 0.5)));
}

}  // namespace
}  // namespace CommonTest
