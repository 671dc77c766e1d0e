/*
 * Builds the run's summary as a JSON tree in memory and, as a separate step, turns that tree into
 * text. summaryJson gathers the context and adds one entry per report in the order given, each
 * assembled from smaller pieces by the helpers. Absent optional texts and non-finite estimates
 * become null instead of dropping their keys, so a reader can rely on the layout. Strings go into
 * the tree as they are, and malformed UTF-8 in them is dealt with only when renderJsonSummary
 * writes the text.
 */
#include "bench/driver/files/JsonSummary.hpp"

#include <cmath>

namespace Bench::Files {

namespace {

Json optionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The settings hold the complement of the confidence level, so a confInterval of 0.05 is written
// as 0.95.
Json configJson(const Config& config) {
  Json regressions = Json::array();
  for (const Regression& regression : config.regressions) {
    // A braced list whose elements are all pairs starting with a string becomes an object, so each
    // regression is pushed as one object with two keys.
    regressions.push_back(
        {{"responder", regression.responder}, {"predictors", regression.predictors}});
  }
  return {
      {"confidenceLevel", jsonValue(1 - config.confInterval)},
      {"timeLimit", jsonValue(config.timeLimit)},
      {"resamples", config.resamples},
      {"regressions", std::move(regressions)},
      {"rawDataFile", optionalText(config.rawDataFile)},
      {"reportFile", optionalText(config.reportFile)},
      {"csvFile", optionalText(config.csvFile)},
      {"jsonFile", optionalText(config.jsonFile)},
      {"junitFile", optionalText(config.junitFile)},
      {"verbosity", static_cast<int>(config.verbosity)},
      {"template", config.templateName},
  };
}

Json regressionJson(const RegressionResult& regression) {
  Json coefficients = Json::array();
  for (std::size_t i = 0; i < regression.coefficients.size(); ++i) {
    Json coefficient = estimateJson(regression.coefficients[i]);
    // The predictor is added after the estimate's own keys. A coefficient beyond the end of the
    // predictor list gets null: with two predictors and three coefficients, the third has no name.
    coefficient["predictor"] =
        i < regression.predictors.size() ? Json(regression.predictors[i]) : Json(nullptr);
    coefficients.push_back(std::move(coefficient));
  }
  return {{"responder", regression.responder},
          {"predictors", regression.predictors},
          {"coefficients", std::move(coefficients)},
          {"intercept", estimateJson(regression.intercept)},
          {"rSquare", estimateJson(regression.rSquare)}};
}

// The counts are written directly, while the fences are doubles and go through jsonValue, so a
// fence that is not finite shows as null.
Json outliersJson(const Outliers& outliers) {
  return {{"samplesSeen", outliers.samplesSeen},
          {"lowSevere", outliers.lowSevere},
          {"lowMild", outliers.lowMild},
          {"highMild", outliers.highMild},
          {"highSevere", outliers.highSevere},
          {"fences",
           {{"lowSevere", jsonValue(outliers.lowSevereFence)},
            {"lowMild", jsonValue(outliers.lowMildFence)},
            {"highMild", jsonValue(outliers.highMildFence)},
            {"highSevere", jsonValue(outliers.highSevereFence)}}}};
}

// Both shapes of an entry carry number, name, error and samples. A reader must test error first:
// it is null on success, and when it holds text the estimate keys are absent.
Json benchmarkJson(const Report& report) {
  Json samples = Json::array();
  for (double sample : report.samples)
    samples.push_back(jsonValue(sample));
  // A failed analysis has no estimates to show, only what was measured and why it failed.
  if (report.failure) {
    return {{"number", report.number},
            {"name", report.name},
            {"error", *report.failure},
            {"samples", std::move(samples)}};
  }
  Json regressions = Json::array();
  for (const RegressionResult& regression : report.regressions) {
    regressions.push_back(regressionJson(regression));
  }
  return {{"number", report.number},
          {"name", report.name},
          {"error", nullptr},
          {"time", estimateJson(report.time)},
          {"timeRSquare", estimateJson(report.timeRSquare)},
          {"mean", estimateJson(report.mean)},
          {"stdDev", estimateJson(report.stdDev)},
          {"regressions", std::move(regressions)},
          {"outliers", outliersJson(report.outliers)},
          {"outlierVariance",
           {{"effect", varianceEffectName(report.variance.effect)},
            {"label", varianceEffectLabel(report.variance.effect)},
            {"fraction", jsonValue(report.variance.fraction)}}},
          {"samples", std::move(samples)}};
}

}  // namespace

// JSON has no notation for NaN or infinity. Converting here, not at output, lets code that reads
// the tree see the null too.
Json jsonValue(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json estimateJson(const Estimate& estimate) {
  return {{"estimate", jsonValue(estimate.point)},
          {"lowerBound", jsonValue(estimate.lower)},
          {"upperBound", jsonValue(estimate.upper)},
          {"confidenceLevel", jsonValue(estimate.confLevel)}};
}

std::string_view varianceEffectName(VarianceEffect effect) {
  return varianceEffectNames(effect).key;
}

// The processor count appears twice, as cpuCount and as logicalCpus under cpu, both from the same
// field, so the two cannot disagree. Changing the layout here calls for a look at
// kJsonSchemaVersion.
Json summaryJson(const Config& config, const std::vector<Report>& reports,
                 const RunContext& context) {
  Json benchmarks = Json::array();
  for (const Report& report : reports)
    benchmarks.push_back(benchmarkJson(report));
  return {{"schemaVersion", kJsonSchemaVersion},
          {"context",
           {{"driver", {{"name", context.driverName}, {"version", context.driverVersion}}},
            {"date", context.date},
            {"host", context.host},
            {"cpuCount", context.cpuCount},
            {"cpu",
             {{"model", optionalText(context.cpuModel)},
              {"logicalCpus", context.cpuCount},
              {"governor", optionalText(context.governor)}}},
            {"build", {{"type", context.buildType}, {"compiler", context.compiler}}},
            {"commandLine", context.commandLine},
            {"started", context.started},
            {"durationSeconds", jsonValue(context.durationSeconds)},
            {"config", configJson(config)}}},
          {"benchmarks", std::move(benchmarks)}};
}

// The false argument leaves non-ASCII characters as UTF-8 instead of escaping them.
std::string renderJsonSummary(const Json& summary) {
  // Names come from the program and paths from the command line; neither is promised to be
  // UTF-8, so malformed bytes become U+FFFD rather than an exception or invalid output.
  return summary.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace Bench::Files
