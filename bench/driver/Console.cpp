/*
 * Writes a finished Report to a stream as console text. printEstimates binds one formatter to each
 * kind of value and sends every line through the same helper, so point, bounds and confidence
 * suffix look alike; printOutliers chooses by verbosity and by the size of the effect what to
 * show.
 */
#include "bench/driver/Console.hpp"

#include <cmath>
#include <functional>
#include <ostream>

namespace Bench::detail {

namespace {

// whole must not be 0; printOutliers calls this only after seeing samplesSeen above 0.
std::string percentOf(std::int64_t part, std::int64_t whole) {
  return formatGeneral(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1);
}

}  // namespace

std::string confidenceSuffix(double confInterval) {
  // Only the default's own value hides the level: "--ci 0.95" stores 1 − 0.95, which differs
  // from 0.05 in its last bits, and so shows the level it was given.
  if (confInterval == 0.05) return "";
  return ", ci " + formatFixed(1 - confInterval, 3);
}

void printEstimates(std::ostream& out, const Report& report, const Config& config,
                    Encoding encoding) {
  const std::string suffix = confidenceSuffix(config.confInterval);
  auto line = [&](std::string_view label, const Estimate& estimate,
                  const std::function<std::string(double)>& format) {
    out << estimateLine(label, format(estimate.point), format(estimate.lower),
                        format(estimate.upper), suffix);
  };
  auto time = [encoding](double seconds) { return formatTime(seconds, encoding); };
  auto rSquare = [encoding](double value) { return formatRSquare(value, encoding); };
  auto general = [](double value) { return formatGeneral(value, 3); };

  line("time", report.time, time);
  // The empty label ties this R² to the time line above it.
  line("", report.timeRSquare, rSquare);
  line("mean", report.mean, time);
  line("std dev", report.stdDev, time);
  for (const RegressionResult& regression : report.regressions) {
    // The heading line carries the R² of the fit, and each predictor follows indented with its
    // coefficient; predictors and coefficients must match in number and order.
    line(regression.responder + ":", regression.rSquare, rSquare);
    for (std::size_t i = 0; i < regression.predictors.size(); ++i) {
      line("  " + regression.predictors[i], regression.coefficients[i], general);
    }
  }
}

void printOutliers(std::ostream& out, const Report& report, Verbosity verbosity) {
  const Outliers& o = report.outliers;
  if (verbosity == Verbosity::verbose && o.samplesSeen > 0) {
    const std::int64_t total = o.lowSevere + o.lowMild + o.highMild + o.highSevere;
    if (total > 0) {
      out << "found " << total << " outliers among " << o.samplesSeen << " samples ("
          << percentOf(total, o.samplesSeen) << "%)\n";
      struct Kind {
        std::int64_t count;
        double threshold;  // percent of the samples that the count must exceed to be shown
        const char* name;
      };
      for (const Kind& kind :
           {Kind{o.lowSevere, 0, "low severe"}, Kind{o.lowMild, 1, "low mild"},
            Kind{o.highMild, 1, "high mild"}, Kind{o.highSevere, 0, "high severe"}}) {
        double share = 100.0 * static_cast<double>(kind.count) / static_cast<double>(o.samplesSeen);
        // The comparison is strict: 1 mild outlier in 100 samples is exactly 1 % and stays hidden,
        // 2 are shown, while a single severe one is enough. Hidden ones still count in the total
        // above.
        if (share > kind.threshold) {
          out << "  " << kind.count << " (" << percentOf(kind.count, o.samplesSeen) << "%) "
              << kind.name << "\n";
        }
      }
    }
  }
  const VarianceEffect effect = report.variance.effect;
  // Verbose output has this line even when no outlier was found.
  if (verbosity == Verbosity::verbose ||
      (verbosity == Verbosity::normal &&
       (effect == VarianceEffect::moderate || effect == VarianceEffect::severe))) {
    // A fraction of 0.256 prints as 26%.
    out << "variance introduced by outliers: " << std::lround(report.variance.fraction * 100)
        << "% (" << varianceEffectLabel(effect) << ")\n";
  }
}

}  // namespace Bench::detail
