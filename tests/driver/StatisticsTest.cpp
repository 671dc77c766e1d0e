// The statistics against values computed independently: by hand, or by the closed forms of
// ordinary least squares and of the normal distribution.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <variant>

#include "bench/driver/Analysis.hpp"
#include "bench/driver/Bootstrap.hpp"
#include "bench/driver/Regression.hpp"
#include "bench/driver/Samples.hpp"

namespace DriverTest {

using namespace Bench;
using namespace Bench::detail;
namespace {

using ::testing::HasSubstr;

// Selects each row once, in order, so that functions taking row indices work on the plain data; a
// resample would instead repeat some indices and miss others. For n = 0 the list is empty.
std::vector<std::uint32_t> rowsUpTo(std::size_t n) {
  std::vector<std::uint32_t> rows(n);
  std::iota(rows.begin(), rows.end(), 0u);
  return rows;
}

// Fits every row of the table. A problem is recorded with ADD_FAILURE, because the fatal ASSERT
// macros need a function that returns void; the caller then goes on with a default Fit, which is
// why a test should check the number of coefficients before it relies on them.
Fit fitOf(const RegressionTable& table) {
  std::variant<Fit, FitProblem> outcome = fitLeastSquares(table, rowsUpTo(table.rows()));
  if (!std::holds_alternative<Fit>(outcome)) {
    ADD_FAILURE() << describe(std::get<FitProblem>(outcome), table.rows(), table.predictors.size());
    return {};
  }
  return std::get<Fit>(outcome);
}

TEST(LeastSquares, ExactlyLinearDataGiveTheExactLineAndRSquareOne) {
  RegressionTable table;
  table.predictors = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  for (double x : table.predictors[0])
    table.responder.push_back(3 + 2 * x);
  Fit fit = fitOf(table);
  // Fatal on purpose: indexing an empty coefficient list below would be undefined behaviour.
  ASSERT_EQ(fit.coefficients.size(), 1u);
  EXPECT_NEAR(fit.coefficients[0], 2, 1e-12);
  EXPECT_NEAR(fit.intercept, 3, 1e-12);
  EXPECT_DOUBLE_EQ(fit.rSquare, 1);
}

TEST(LeastSquares, MatchesTheHandComputedFitOfNoisyData) {
  // x̄ = 3, ȳ = 4, Sxy = 6, Sxx = 10: slope 0.6, intercept 2.2; SSres = 2.4, SStot = 6: R² = 0.6.
  RegressionTable table{{{1, 2, 3, 4, 5}}, {2, 4, 5, 4, 5}};
  // The fitted values are 2.8, 3.4, 4, 4.6 and 5.2, so the residuals are −0.8, 0.6, 1, −0.6 and
  // −0.2. Their squares add up to 2.4, and R² = 1 − 2.4 / 6.
  Fit fit = fitOf(table);
  EXPECT_NEAR(fit.coefficients[0], 0.6, 1e-12);
  EXPECT_NEAR(fit.intercept, 2.2, 1e-12);
  EXPECT_NEAR(fit.rSquare, 0.6, 1e-12);
}

TEST(LeastSquares, FitsTinyAndHugeValuesLikeOrdinaryOnes) {
  // The hand-computed fit above, with the responder and the predictor in far-off units: the
  // sums of squares of such values underflow to zero or overflow to infinity.
  struct Case {
    double yScale;
    double xScale;
  };
  // The first four cases scale the responder alone, the next two the predictor alone and the last
  // two both. A double reaches from about 4.9e-324 to 1.8e308, so (1e-170)² = 1e-340 becomes zero
  // and (1e160)² = 1e320 becomes infinity.
  const Case cases[] = {{1e-170, 1}, {1e-300, 1}, {1e160, 1},       {1e300, 1},
                        {1, 1e-170}, {1, 1e160},  {1e-200, 1e-200}, {1e200, 1e200}};
  for (const Case& c : cases) {
    // Starts with one empty predictor column, which must exist before the loop below appends to
    // it.
    RegressionTable table{{{}}, {}};
    const double xs[] = {1, 2, 3, 4, 5};
    const double ys[] = {2, 4, 5, 4, 5};
    for (int i = 0; i < 5; ++i) {
      table.predictors[0].push_back(xs[i] * c.xScale);
      table.responder.push_back(ys[i] * c.yScale);
    }
    std::variant<Fit, FitProblem> outcome = fitLeastSquares(table, rowsUpTo(5));
    ASSERT_TRUE(std::holds_alternative<Fit>(outcome)) << c.yScale << " " << c.xScale;
    const Fit& fit = std::get<Fit>(outcome);
    // The slope is in responder units per predictor unit and the intercept in responder units,
    // while R² has no unit. With both scales at 1e200 the slope stays 0.6 and the intercept
    // becomes 2.2e200.
    const double slope = 0.6 * c.yScale / c.xScale;
    // The tolerance is relative to the expected value: a fixed 1e-12 would accept even a slope of
    // zero when the responder is scaled by 1e-170, and would be finer than double precision at
    // 1e300.
    EXPECT_NEAR(fit.coefficients[0], slope, 1e-12 * slope) << c.yScale << " " << c.xScale;
    EXPECT_NEAR(fit.intercept, 2.2 * c.yScale, 1e-12 * c.yScale) << c.yScale << " " << c.xScale;
    EXPECT_NEAR(fit.rSquare, 0.6, 1e-12) << c.yScale << " " << c.xScale;
  }
}

TEST(LeastSquares, FitsSeveralPredictorsOfVeryDifferentScales) {
  // Iterations next to cycles: columns 1e9 apart must not look dependent.
  RegressionTable table;
  std::vector<double> iterations;
  std::vector<double> cycles;
  for (int i = 1; i <= 12; ++i) {
    iterations.push_back(i);
    // The remainder and the square keep this column from being a linear function of the
    // iterations. It runs from 2.3e9 at i = 1 (remainder 2) to 4.72e10 at i = 12 (remainder 4),
    // beside iterations of 1 to 12.
    cycles.push_back(1e9 * ((i * 7) % 5) + 3e8 * i * i);
  }
  table.predictors = {iterations, cycles};
  for (std::size_t r = 0; r < iterations.size(); ++r) {
    // There is no noise, so the fit has to recover these three constants. The first row, for
    // example, is 1e-3 + 2e-4 − 5e-13 · 2.3e9 = 5e-5.
    table.responder.push_back(1e-3 + 2e-4 * iterations[r] - 5e-13 * cycles[r]);
  }
  Fit fit = fitOf(table);
  EXPECT_NEAR(fit.coefficients[0], 2e-4, 1e-15);
  EXPECT_NEAR(fit.coefficients[1], -5e-13, 1e-24);
  EXPECT_NEAR(fit.intercept, 1e-3, 1e-14);
  EXPECT_NEAR(fit.rSquare, 1, 1e-12);
}

TEST(LeastSquares, ReportsDegenerateFitsInsteadOfNumbers) {
  struct Case {
    RegressionTable table;
    FitProblem problem;
    const char* why;
  };
  const double nan = std::nan("");
  // A fit with p predictors has p + 1 coefficients, counting the intercept, and needs one more row
  // to leave a residual: three rows for one predictor, four for two. The rows of the second case
  // are not collinear, so their number alone is the problem there.
  const Case cases[] = {
      {{{{1, 2}}, {1, 2}}, FitProblem::tooFewRows, "two rows leave no residual"},
      {{{{1, 2, 3}, {2, 4, 7}}, {1, 2, 4}}, FitProblem::tooFewRows, "three rows, two predictors"},
      {{{{1, 2, 3, 4}}, {5, 5, 5, 5}}, FitProblem::constantResponder, "R² undefined"},
      {{{{2, 2, 2, 2}}, {1, 2, 3, 4}}, FitProblem::dependentPredictors, "a constant predictor"},
      {{{{1, 2, 3, 4, 5}, {2, 4, 6, 8, 10}}, {1, 3, 2, 5, 4}},
       FitProblem::dependentPredictors,
       "one predictor twice the other"},
      {{{{1, 2, 3, 4}}, {1, nan, 3, 4}}, FitProblem::nonFinite, "a NaN measurement"},
  };
  for (const Case& c : cases) {
    std::variant<Fit, FitProblem> outcome = fitLeastSquares(c.table, rowsUpTo(c.table.rows()));
    ASSERT_TRUE(std::holds_alternative<FitProblem>(outcome)) << c.why;
    EXPECT_EQ(std::get<FitProblem>(outcome), c.problem) << c.why;
  }
  // A resample that repeats one row has a constant predictor.
  RegressionTable table{{{1, 2, 3, 4}}, {1, 2, 3, 5}};
  // Index 2 picks x = 3 and y = 3 four times, so the responder is constant as well as the
  // predictor. The expected problem fixes which of the two is reported when both apply.
  const std::uint32_t same[] = {2, 2, 2, 2};
  EXPECT_EQ(std::get<FitProblem>(fitLeastSquares(table, same)), FitProblem::constantResponder);
}

TEST(BcaInterval, MatchesAHandComputation) {
  // θ = 3 over θ* = 1..10: 2 below and 1 tie, share 0.25, z0 = Φ⁻¹(0.25) = −0.674490.
  // Jackknife 1, 2, 3, 10: deviations from their mean 4 are 3, 2, 1, −6; Σd² = 50, Σd³ = −180,
  // a = −180 / (6 · 50^1.5) = −0.0848528. At 90 %: z = z0 ∓ 1.644854 gives the levels
  // Φ(z0 + z / (1 − a z)) = 0.000183930 and 0.587864, so the bounds are
  // 1 + 9 · 0.000183930 = 1.0016554 and 6 + 0.290778 = 6.290778.
  const double jackknife[] = {1, 2, 3, 10};
  // The resampled estimates are passed in descending order, so the bounds come out right only if
  // they are sorted first. A level p falls at position 9p among the ten sorted values: 0.587864 ·
  // 9 = 5.290778, which is 0.290778 of the way from the sixth value, 6, to the seventh.
  Estimate estimate = bcaInterval(3, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, jackknife, 0.9);
  EXPECT_EQ(estimate.point, 3);
  EXPECT_NEAR(estimate.lower, 1.0016553706828997, 1e-9);
  EXPECT_NEAR(estimate.upper, 6.290778026690295, 1e-9);
  EXPECT_EQ(estimate.confLevel, 0.9);
}

TEST(BcaInterval, IsThePercentileIntervalWithoutBiasOrSkew) {
  // θ = 5.5 is the median of 1..10 (z0 = 0) and a symmetric jackknife gives a = 0.
  const double jackknife[] = {4, 5, 6};
  // With no correction the levels at 80 % are 0.1 and 0.9, which give 1 + 9 · 0.1 = 1.9 and 1 + 9
  // · 0.9 = 9.1.
  Estimate estimate = bcaInterval(5.5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, jackknife, 0.8);
  EXPECT_NEAR(estimate.lower, 1.9, 1e-12);
  EXPECT_NEAR(estimate.upper, 9.1, 1e-12);
}

TEST(BcaInterval, CollapsesToThePointWhenNothingVaries) {
  const double jackknife[] = {2, 2, 2};
  // With a constant jackknife every deviation is zero, and the formula for a becomes 0 / 0. The
  // exact comparisons below would fail on a NaN, so this case must count as no skew.
  Estimate estimate = bcaInterval(2, std::vector<double>(50, 2.0), jackknife, 0.95);
  EXPECT_EQ(estimate.lower, 2);
  EXPECT_EQ(estimate.upper, 2);
  // Every θ* above θ: the share is kept off 0, so the bounds stay finite.
  Estimate above = bcaInterval(0, {1, 2, 3}, jackknife, 0.95);
  EXPECT_TRUE(std::isfinite(above.lower) && std::isfinite(above.upper));
  EXPECT_LE(above.lower, above.upper);
}

TEST(BcaEstimates, AgreeWithTheNormalIntervalOfAMeanAndRepeat) {
  std::mt19937_64 engine(42);
  std::normal_distribution<double> normal(10, 2);
  std::vector<double> samples(200);
  for (double& sample : samples)
    sample = normal(engine);
  std::optional<MeanAndDeviation> overall = meanAndDeviation(samples, rowsUpTo(samples.size()));
  ASSERT_TRUE(overall);
  const double point[] = {overall->mean};
  // A statistic writes its values to `out` and returns whether it is defined for these rows. The
  // result is dereferenced unchecked because only too few rows leave the deviation undefined, and
  // the selections here are drawn from 200 samples.
  Statistic mean = [&samples](std::span<const std::uint32_t> rows, std::span<double> out) {
    out[0] = meanAndDeviation(samples, rows)->mean;
    return true;
  };
  Resamples resamples(samples.size(), 2000, kBootstrapSeed);
  Estimate estimate = bcaEstimates(point, mean, resamples, 0.95).front();
  // The normal interval: mean ± 1.96 s / √n.
  const double halfWidth = 1.959964 * overall->stdDev / std::sqrt(200.0);
  EXPECT_NEAR(estimate.lower, overall->mean - halfWidth, 0.15 * halfWidth);
  EXPECT_NEAR(estimate.upper, overall->mean + halfWidth, 0.15 * halfWidth);

  // A second object built from the same seed shows that the bounds depend on the seed and the
  // data, not on state left over in the first object.
  Resamples again(samples.size(), 2000, kBootstrapSeed);
  Estimate repeated = bcaEstimates(point, mean, again, 0.95).front();
  EXPECT_EQ(repeated.lower, estimate.lower) << "seeded: the same data give the same bounds";
  EXPECT_EQ(repeated.upper, estimate.upper);
}

TEST(BcaEstimates, LeaveOutResamplesWhereTheStatisticIsUndefined) {
  const double point[] = {1};
  // Returning false marks the statistic as undefined for the rows given. Here that holds for all
  // ten resamples, so nothing remains to form an interval from, and the call has to throw rather
  // than return bounds.
  Statistic never = [](std::span<const std::uint32_t>, std::span<double>) { return false; };
  EXPECT_THROW(bcaEstimates(point, never, Resamples(5, 10, 1), 0.95), std::runtime_error);
}

TEST(Resamples, DrawRowsUniformlyFromTheSeed) {
  Resamples first(7, 1000, 99);
  Resamples second(7, 1000, 99);
  std::vector<int> counts(7);
  for (std::size_t i = 0; i < first.count(); ++i) {
    ASSERT_EQ(first.resample(i).size(), 7u);
    for (std::size_t r = 0; r < 7; ++r) {
      // Must be fatal and come before the count below, which uses the drawn row as an index into
      // seven counters.
      ASSERT_LT(first.resample(i)[r], 7u);
      ASSERT_EQ(first.resample(i)[r], second.resample(i)[r]);
      ++counts[first.resample(i)[r]];
    }
  }
  // A count has a standard deviation of √(7000 · 1/7 · 6/7) ≈ 29.3, so 120 is about four of them.
  // The seed is fixed, so the outcome does not change from run to run.
  for (int count : counts)
    EXPECT_NEAR(count, 1000, 120);  // 7000 draws, 1000 expected each
}

TEST(MeanAndDeviation, ComputesTheSampleStandardDeviation) {
  const double samples[] = {2, 4, 4, 4, 5, 5, 7, 9};  // Σ(x − 5)² = 32
  std::optional<MeanAndDeviation> result = meanAndDeviation(samples, rowsUpTo(8));
  ASSERT_TRUE(result);
  EXPECT_DOUBLE_EQ(result->mean, 5);
  // The divisor is n − 1 = 7, which gives about 2.138; dividing by n = 8 would give exactly 2.
  EXPECT_DOUBLE_EQ(result->stdDev, std::sqrt(32.0 / 7));
}

TEST(MeanAndDeviation, GiveExactlyZeroDeviationForConstantSamples) {
  const std::vector<double> samples(37, 0.1 + 0.2);  // a value with an inexact sum
  std::optional<MeanAndDeviation> result = meanAndDeviation(samples, rowsUpTo(37));
  ASSERT_TRUE(result);
  // Compared exactly: a mean taken from a rounded sum of 37 terms can be off in its last bits, and
  // then every deviation, and so the standard deviation, would be slightly above zero.
  EXPECT_EQ(result->mean, 0.1 + 0.2);
  EXPECT_EQ(result->stdDev, 0);
  const double one[] = {1};
  EXPECT_FALSE(meanAndDeviation(one, rowsUpTo(1))) << "no deviation from one sample";
}

TEST(ClassifyOutliers, CountsEachKindByTukeysFences) {
  // Sorted: −20 2 10 11 12 12 13 13 13 14 14 15 16 21 30 60; q1 = 11.75, q3 = 15.25, IQR = 3.5.
  // Fences: 1.25 (low severe), 6.5 (low mild), 20.5 (high mild), 25.75 (high severe).
  const double samples[] = {10, 11, 12, 12, 13, 13, 13, 14, 14, 15, 16, 2, -20, 21, 30, 60};
  // Quartiles interpolate between sorted values: q1 is at position 0.25 · 15 = 3.75, between 11
  // and 12, and q3 at 11.25, between 15 and 16. The fences lie 1.5 and 3 IQRs outside them. A
  // severe outlier is not counted as mild too: 30 and 60 add only to highSevere.
  Outliers outliers = classifyOutliers(samples);
  EXPECT_EQ(outliers.samplesSeen, 16);
  EXPECT_EQ(outliers.lowSevere, 1);
  EXPECT_EQ(outliers.lowMild, 1);
  EXPECT_EQ(outliers.highMild, 1);
  EXPECT_EQ(outliers.highSevere, 2);
  EXPECT_DOUBLE_EQ(outliers.lowSevereFence, 1.25);
  EXPECT_DOUBLE_EQ(outliers.lowMildFence, 6.5);
  EXPECT_DOUBLE_EQ(outliers.highMildFence, 20.5);
  EXPECT_DOUBLE_EQ(outliers.highSevereFence, 25.75);
}

TEST(ClassifyOutliers, LeavesSamplesOnAFenceIn) {
  // q1 = 3, q3 = 7: the high mild fence is 13.
  const double onFence[] = {1, 2, 3, 4, 5, 6, 7, 8, 13};
  EXPECT_EQ(classifyOutliers(onFence).highMild, 0);
  // Changing the largest value leaves both quartiles, and so the fence at 7 + 1.5 · 4 = 13, where
  // they were. 13.5 is past it but short of the severe fence at 19.
  const double pastFence[] = {1, 2, 3, 4, 5, 6, 7, 8, 13.5};
  EXPECT_EQ(classifyOutliers(pastFence).highMild, 1);
  // The IQR is zero, so all four fences coincide at 4 and every sample lies on them; only strict
  // comparisons keep the counts at zero.
  const std::vector<double> constant(10, 4.0);
  Outliers none = classifyOutliers(constant);
  EXPECT_EQ(none.lowSevere + none.lowMild + none.highMild + none.highSevere, 0);
}

// Batch i runs i iterations, starting at 1 so that a time per iteration can be formed. Time, CPU
// time and cycles are all proportional to the iterations, which makes fits on them exact but also
// makes any two of them dependent as predictors.
std::vector<Measured> linearBatches(double perIteration, std::size_t count) {
  std::vector<Measured> batches;
  for (std::size_t i = 1; i <= count; ++i) {
    Measured batch;
    batch.iters = static_cast<std::int64_t>(i);
    batch.time = perIteration * static_cast<double>(i);
    batch.cpuTime = batch.time;
    batch.cycles = static_cast<std::int64_t>(1000 * i);
    batches.push_back(batch);
  }
  return batches;
}

TEST(Analyse, FillsTheReportFromExactlyLinearBatches) {
  Config config = defaultConfig();
  config.resamples = 200;
  config.regressions = {{"cpuTime", {"iters"}}, {"cycles", {"iters"}}};
  // A power of two, so multiplying by the iterations and dividing by them again is exact; this is
  // what lets the samples be compared with == below.
  const double cost = 1.0 / 1024;
  std::vector<Measured> batches = linearBatches(cost, 20);
  Report report = analyse("fake", 3, batches, config);
  EXPECT_EQ(report.name, "fake");
  EXPECT_EQ(report.number, 3);
  EXPECT_EQ(report.measured.size(), 20u);
  ASSERT_EQ(report.samples.size(), 20u);
  for (double sample : report.samples)
    EXPECT_EQ(sample, cost);

  for (const Estimate* estimate : {&report.time, &report.mean}) {
    EXPECT_NEAR(estimate->point, cost, 1e-15);
    EXPECT_NEAR(estimate->lower, cost, 1e-15);
    EXPECT_NEAR(estimate->upper, cost, 1e-15);
    EXPECT_DOUBLE_EQ(estimate->confLevel, 0.95);
  }
  EXPECT_NEAR(report.timeRSquare.point, 1, 1e-12);
  EXPECT_EQ(report.stdDev.point, 0);
  EXPECT_EQ(report.stdDev.lower, 0);
  EXPECT_EQ(report.stdDev.upper, 0);

  // Only the configured regressions are listed, in their configured order; the results for time
  // are checked through their own fields above.
  ASSERT_EQ(report.regressions.size(), 2u);
  EXPECT_EQ(report.regressions[1].responder, "cycles");
  EXPECT_EQ(report.regressions[1].predictors, (std::vector<std::string>{"iters"}));
  ASSERT_EQ(report.regressions[1].coefficients.size(), 1u);
  EXPECT_NEAR(report.regressions[1].coefficients[0].point, 1000, 1e-9);
  EXPECT_NEAR(report.regressions[1].intercept.point, 0, 1e-9);
  EXPECT_NEAR(report.regressions[1].rSquare.point, 1, 1e-12);
  EXPECT_EQ(report.outliers.samplesSeen, 20);
  EXPECT_EQ(report.variance.effect, VarianceEffect::unaffected);
}

TEST(Analyse, GivesTheBoundsTheConfiguredLevel) {
  Config config = defaultConfig();
  // The setting is the share left outside the interval, so 0.01 means a level of 0.99.
  config.confInterval = 0.01;
  config.resamples = 100;
  std::vector<Measured> batches = linearBatches(1e-3, 10);
  // The fifth batch, of 5 iterations, goes from 5e-3 to 7.5e-3, so its sample is 1.5e-3 while the
  // others stay near 1e-3.
  batches[4].time *= 1.5;  // something to vary
  Report report = analyse("fake", 0, batches, config);
  EXPECT_DOUBLE_EQ(report.mean.confLevel, 0.99);
  EXPECT_LE(report.mean.lower, report.mean.point);
  EXPECT_GE(report.mean.upper, report.mean.point);
  // Strict, because resamples differ in how often they draw the slow batch: one without it has
  // almost no deviation, while one that draws it several times has a large one.
  EXPECT_LT(report.stdDev.lower, report.stdDev.upper);
}

TEST(Analyse, FailsWithAMessageOnMeasurementsItCannotAnalyse) {
  struct Case {
    std::vector<Measured> batches;
    std::vector<Regression> regressions;
    const char* message;
  };
  std::vector<Measured> withoutCycles = linearBatches(1e-3, 6);
  // Clears the optional cycle count in every batch, so that a metric name the driver knows still
  // has no values to fit.
  for (Measured& batch : withoutCycles)
    batch.cycles.reset();
  std::vector<Measured> constantCpu = linearBatches(1e-3, 6);
  for (Measured& batch : constantCpu)
    batch.cpuTime = 0.5;
  // The first case fails without any configured regression, because time over iterations is fitted
  // in any case. In the last one cpuTime is 1e-3 times iters, so the two predictors are dependent.
  const Case cases[] = {
      {linearBatches(1e-3, 2),
       {},
       "regression time:iters: too few samples (2) to fit 2 coefficients; at least 3 are needed"},
      {linearBatches(1e-3, 6),
       {{"numGcs", {"iters"}}},
       "regression numGcs:iters: metric \"numGcs\" is not measured by this driver"},
      {linearBatches(1e-3, 6),
       {{"time", {"allocated"}}},
       "regression time:allocated: metric \"allocated\" is measured only with runtime "
       "statistics on (+RTS -T)"},
      {withoutCycles,
       {{"time", {"cycles"}}},
       "regression time:cycles: metric \"cycles\" is not measured by this driver"},
      {constantCpu,
       {{"cpuTime", {"iters"}}},
       "regression cpuTime:iters: the responder is the same in every sample"},
      {linearBatches(1e-3, 6),
       {{"time", {"iters", "cpuTime"}}},
       "regression time:iters,cpuTime: the predictors are constant or linearly dependent"},
  };
  Config config = defaultConfig();
  config.resamples = 50;
  for (const Case& c : cases) {
    config.regressions = c.regressions;
    try {
      analyse("fake", 0, c.batches, config);
      // Reached only when analyse returns normally. An exception of another type is not caught
      // here and fails the test through GoogleTest.
      ADD_FAILURE() << "analysed: " << c.message;
    } catch (const AnalysisError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace DriverTest
