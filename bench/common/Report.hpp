#pragma once

// What the driver measured and concluded about one benchmark; the console, CSV and file
// writers all read these records.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Bench {

// One batch: its iteration count and every metric that could be measured. Absent metrics are
// empty, never invented.
struct Measured {
  std::int64_t iters = 0;
  double time = 0;                        // wall-clock seconds, monotonic clock
  double cpuTime = 0;                     // CPU seconds of the process
  std::optional<std::int64_t> cycles;     // time-stamp counter ticks
  std::optional<std::int64_t> allocated;  // bytes, with runtime statistics on
  std::optional<std::int64_t> numGcs;
  std::optional<std::int64_t> bytesCopied;
  std::optional<double> mutatorWallSeconds;
  std::optional<double> mutatorCpuSeconds;
  std::optional<double> gcWallSeconds;
  std::optional<double> gcCpuSeconds;
};

// A point estimate with the bounds of its confidence interval.
struct Estimate {
  double point = 0;
  double lower = 0;
  double upper = 0;
  double confLevel = 0.95;
};

struct RegressionResult {
  std::string responder;
  std::vector<std::string> predictors;
  std::vector<Estimate> coefficients;  // one per predictor, in order
  Estimate intercept;
  Estimate rSquare;
};

// Tukey's fences over the per-iteration times.
struct Outliers {
  std::int64_t samplesSeen = 0;
  std::int64_t lowSevere = 0;
  std::int64_t lowMild = 0;
  std::int64_t highMild = 0;
  std::int64_t highSevere = 0;
  double lowSevereFence = 0;   // q1 - 3 iqr
  double lowMildFence = 0;     // q1 - 1.5 iqr
  double highMildFence = 0;    // q3 + 1.5 iqr
  double highSevereFence = 0;  // q3 + 3 iqr
};

enum class VarianceEffect { unaffected, slight, moderate, severe };

// The two names of each effect: the label that the console and the summaries show people, and
// the short key that the JSON summary carries for programs.
struct VarianceEffectNames {
  std::string_view label;
  std::string_view key;
};

constexpr VarianceEffectNames varianceEffectNames(VarianceEffect effect) noexcept {
  switch (effect) {
    case VarianceEffect::unaffected:
      break;
    case VarianceEffect::slight:
      return {"slightly inflated", "slight"};
    case VarianceEffect::moderate:
      return {"moderately inflated", "moderate"};
    case VarianceEffect::severe:
      return {"severely inflated", "severe"};
  }
  return {"unaffected", "unaffected"};
}

constexpr std::string_view varianceEffectLabel(VarianceEffect effect) noexcept {
  return varianceEffectNames(effect).label;
}

struct OutlierVariance {
  VarianceEffect effect = VarianceEffect::unaffected;
  double fraction = 0;  // share of the variance due to outliers, 0..1
};

struct Report {
  int number = 0;  // position among the benchmarks run, from 0
  std::string name;
  std::vector<Measured> measured;  // in measured order
  std::vector<double> samples;     // per-iteration seconds, one per batch, in measured order
  Estimate time;                   // slope of batch time on iterations
  Estimate timeIntercept;          // intercept of the same regression, seconds
  Estimate timeRSquare;
  Estimate mean;
  Estimate stdDev;
  std::vector<RegressionResult> regressions;
  Outliers outliers;
  OutlierVariance variance;
  // Why the analysis failed, the text of its "*** Error" line; nothing when it succeeded. A failed
  // report keeps its batches and samples, and every estimate and fence is undefined (NaN).
  std::optional<std::string> failure;
};

// The report of a benchmark whose analysis failed: its batches, their times per iteration (NaN for
// a batch of no iterations) and the reason, with every estimate and outlier fence undefined, so
// that no writer can take them for measured values.
inline Report failedReport(int number, std::string name, std::vector<Measured> measured,
                           std::string failure) {
  constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
  const Estimate none{kUndefined, kUndefined, kUndefined, kUndefined};
  Report report;
  report.number = number;
  report.name = std::move(name);
  report.measured = std::move(measured);
  for (const Measured& batch : report.measured) {
    report.samples.push_back(batch.iters > 0 ? batch.time / static_cast<double>(batch.iters)
                                             : kUndefined);
  }
  report.time = report.timeIntercept = report.timeRSquare = report.mean = report.stdDev = none;
  report.outliers.lowSevereFence = report.outliers.lowMildFence = kUndefined;
  report.outliers.highMildFence = report.outliers.highSevereFence = kUndefined;
  report.variance.fraction = kUndefined;
  report.failure = std::move(failure);
  return report;
}

}  // namespace Bench
