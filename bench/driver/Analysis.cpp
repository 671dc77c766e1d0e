/*
 * Turns the measured batches of one benchmark into a Report, or throws AnalysisError when the data
 * do not allow it. analyse derives per-iteration times, draws one set of resamples, and uses it
 * for the iteration regression, the mean and deviation, and each configured regression. regress
 * builds its table through column, fits all rows, then passes bcaEstimates a statistic that refits
 * chosen rows. Row numbers mean batch positions throughout, which is what lets every statistic
 * share the resamples.
 */
#include "bench/driver/Analysis.hpp"

#include <cmath>
#include <variant>

#include "bench/driver/Bootstrap.hpp"
#include "bench/driver/Metrics.hpp"
#include "bench/driver/Regression.hpp"
#include "bench/driver/Samples.hpp"

namespace Bench::detail {

namespace {

// Gives the form responder:predictor,predictor for error messages, for example time:iters.
std::string regressionName(const Regression& regression) {
  std::string name = regression.responder + ":";
  for (std::size_t i = 0; i < regression.predictors.size(); ++i) {
    if (i > 0) name += ",";
    name += regression.predictors[i];
  }
  return name;
}

// Reads one metric from every batch, in batch order, so that row i of each column belongs to the
// same batch. An unknown metric or a single missing value ends the whole regression, as a gap
// would shift the later rows.
std::vector<double> column(const std::vector<Measured>& batches, const Regression& regression,
                           const std::string& metricName) {
  const Metric* metric = findMetric(metricName);
  if (metric == nullptr) {
    throw AnalysisError("regression " + regressionName(regression) + ": unknown metric \"" +
                        metricName + "\"");
  }
  std::vector<double> values;
  values.reserve(batches.size());
  for (const Measured& batch : batches) {
    std::optional<double> value = metric->read(batch);
    if (!value) {
      std::string why = metricName == "allocated"
                            ? " is measured only with runtime statistics on (+RTS -T)"
                            : " is not measured by this driver";
      throw AnalysisError("regression " + regressionName(regression) + ": metric \"" + metricName +
                          "\"" + why);
    }
    values.push_back(*value);
  }
  return values;
}

// The identity selection, 0 to count - 1, which makes a row-based function work on the full data.
std::vector<std::uint32_t> allRows(std::size_t count) {
  std::vector<std::uint32_t> rows(count);
  for (std::size_t i = 0; i < count; ++i)
    rows[i] = static_cast<std::uint32_t>(i);
  return rows;
}

// The fit over all rows and the bootstrap intervals of its coefficients, intercept and R².
RegressionResult regress(const std::vector<Measured>& batches, const Regression& regression,
                         const Resamples& resamples, double confLevel) {
  RegressionTable table;
  table.responder = column(batches, regression, regression.responder);
  for (const std::string& predictor : regression.predictors) {
    table.predictors.push_back(column(batches, regression, predictor));
  }
  std::variant<Fit, FitProblem> outcome = fitLeastSquares(table, allRows(batches.size()));
  if (const FitProblem* problem = std::get_if<FitProblem>(&outcome)) {
    throw AnalysisError("regression " + regressionName(regression) + ": " +
                        describe(*problem, batches.size(), regression.predictors.size()));
  }
  const Fit& fit = std::get<Fit>(outcome);
  const std::size_t p = fit.coefficients.size();

  // The values are the coefficients, then the intercept, then R².
  std::vector<double> point(fit.coefficients);
  point.push_back(fit.intercept);
  point.push_back(fit.rSquare);
  // bcaEstimates calls this for resamples and for leave-one-out rows alike. out has the length of
  // point, p + 2, and is filled in the same order; a fit that fails on the chosen rows returns
  // false and is skipped.
  Statistic statistic = [&table, p](std::span<const std::uint32_t> rows, std::span<double> out) {
    std::variant<Fit, FitProblem> resampled = fitLeastSquares(table, rows);
    const Fit* f = std::get_if<Fit>(&resampled);
    if (f == nullptr) return false;
    for (std::size_t i = 0; i < p; ++i)
      out[i] = f->coefficients[i];
    out[p] = f->intercept;
    out[p + 1] = f->rSquare;
    return true;
  };
  std::vector<Estimate> estimates;
  try {
    estimates = bcaEstimates(point, statistic, resamples, confLevel);
  } catch (const std::runtime_error& error) {
    throw AnalysisError("regression " + regressionName(regression) + ": " + error.what());
  }

  RegressionResult result;
  result.responder = regression.responder;
  result.predictors = regression.predictors;
  // With two predictors, estimates 0 and 1 are the coefficients, 2 is the intercept and 3 is R².
  result.coefficients.assign(estimates.begin(), estimates.begin() + static_cast<long>(p));
  result.intercept = estimates[p];
  result.rSquare = estimates[p + 1];
  return result;
}

}  // namespace

Report analyse(const std::string& name, int number, const std::vector<Measured>& batches,
               const Config& config) {
  Report report;
  report.number = number;
  report.name = name;
  report.measured = batches;
  // confInterval holds the share left outside the interval: 0.05 gives a level of 0.95.
  const double confLevel = 1 - config.confInterval;

  for (const Measured& batch : batches) {
    // Keeps a zero or negative count out of the division below.
    if (batch.iters <= 0) throw AnalysisError("a batch ran no iterations");
    report.samples.push_back(batch.time / static_cast<double>(batch.iters));
  }

  // The floor of 1 comes before the cast, because a negative count would become a huge unsigned
  // one.
  Resamples resamples(batches.size(), static_cast<std::size_t>(std::max(config.resamples, 1)),
                      kBootstrapSeed);

  // front() below relies on the single predictor; its coefficient is the time per iteration, while
  // the intercept takes up cost that does not grow with iterations.
  RegressionResult time = regress(batches, Regression{"time", {"iters"}}, resamples, confLevel);
  report.time = time.coefficients.front();
  report.timeIntercept = time.intercept;
  report.timeRSquare = time.rSquare;

  const std::vector<double>& samples = report.samples;
  std::optional<MeanAndDeviation> overall = meanAndDeviation(samples, allRows(samples.size()));
  if (!overall) {
    throw AnalysisError("too few samples (" + std::to_string(samples.size()) +
                        ") for a mean and a standard deviation");
  }
  const double point[] = {overall->mean, overall->stdDev};
  // samples has one entry per batch, in batch order, so the batch resamples index it directly.
  Statistic statistic = [&samples](std::span<const std::uint32_t> rows, std::span<double> out) {
    std::optional<MeanAndDeviation> values = meanAndDeviation(samples, rows);
    if (!values) return false;
    out[0] = values->mean;
    out[1] = values->stdDev;
    return true;
  };
  std::vector<Estimate> estimates;
  try {
    estimates = bcaEstimates(point, statistic, resamples, confLevel);
  } catch (const std::runtime_error& error) {
    throw AnalysisError(std::string("mean: ") + error.what());
  }
  report.mean = estimates[0];
  report.stdDev = estimates[1];

  for (const Regression& regression : config.regressions) {
    report.regressions.push_back(regress(batches, regression, resamples, confLevel));
  }

  report.outliers = classifyOutliers(samples);
  std::vector<std::int64_t> iters;
  iters.reserve(batches.size());
  for (const Measured& batch : batches)
    iters.push_back(batch.iters);
  report.variance = outlierVariance(samples, iters);
  return report;
}

}  // namespace Bench::detail
