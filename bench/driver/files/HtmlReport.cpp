/*
 * Renders the HTML report by turning the configuration, run context and benchmark reports into a
 * tree of named values and filling a template with it. Small helpers each build one branch, mostly
 * as text already formatted for reading, and benchmarkData joins them for one benchmark. The same
 * helpers also build a schema from a placeholder report, and templates are compiled against that
 * schema before real data is rendered. A name added in a helper therefore reaches both trees,
 * while one added directly in reportData must be added to reportSchema by hand.
 */
#include "bench/driver/files/HtmlReport.hpp"

#include <cmath>

#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"
#include "bench/driver/files/Charts.hpp"

namespace Bench::Files {

namespace {

using List = TemplateData::List;

// Takes a fraction, not a percentage: 0.95 becomes "95%".
std::string percent(double fraction) {
  return formatNumber("%g", fraction * 100) + "%";
}

// An estimate for templates: `point`, `lower`, `upper` formatted for people by `format`, the
// same as plain JSON numbers (`pointValue` ...), and the confidence level.
template <typename Format>
TemplateData estimateData(const Estimate& e, Format format) {
  TemplateData d;
  d["point"] = format(e.point);
  d["lower"] = format(e.lower);
  d["upper"] = format(e.upper);
  d["pointValue"] = jsonNumber(e.point);
  d["lowerValue"] = jsonNumber(e.lower);
  d["upperValue"] = jsonNumber(e.upper);
  d["confidenceLevel"] = formatNumber("%g", e.confLevel);
  d["confidencePercent"] = percent(e.confLevel);
  return d;
}

TemplateData timeEstimate(const Estimate& e) {
  return estimateData(e, [](double v) { return formatTime(v); });
}

// `format` is a printf-style pattern for one double; it shapes the three readable values, not the
// plain JSON numbers beside them.
TemplateData numberEstimate(const Estimate& e, const char* format) {
  return estimateData(e, [format](double v) { return formatNumber(format, v); });
}

TemplateData regressionData(const RegressionResult& regression) {
  TemplateData d;
  d["responder"] = regression.responder;
  std::string predictors;
  for (const std::string& p : regression.predictors) {
    predictors += (predictors.empty() ? "" : ", ") + p;
  }
  d["predictors"] = predictors;
  d["rSquare"] = numberEstimate(regression.rSquare, "%.3f");
  d["intercept"] = numberEstimate(regression.intercept, "%.3g");
  List coefficients;
  for (std::size_t i = 0; i < regression.coefficients.size(); ++i) {
    TemplateData c = numberEstimate(regression.coefficients[i], "%.3g");
    // Coefficients and predictors are matched by position; a coefficient beyond the end of the
    // predictor list gets an empty name instead of an out-of-range read.
    c["predictor"] = i < regression.predictors.size() ? regression.predictors[i] : "";
    coefficients.push_back(std::move(c));
  }
  d["coefficients"] = TemplateData(coefficients);
  return d;
}

TemplateData outliersData(const Outliers& o) {
  TemplateData d;
  const std::int64_t total = o.lowSevere + o.lowMild + o.highMild + o.highSevere;
  d["samplesSeen"] = std::to_string(o.samplesSeen);
  d["total"] = std::to_string(total);
  // A flag beside the textual total, so that a template can test for outliers without comparing
  // strings.
  d["any"] = TemplateData(total > 0);
  d["lowSevere"] = std::to_string(o.lowSevere);
  d["lowMild"] = std::to_string(o.lowMild);
  d["highMild"] = std::to_string(o.highMild);
  d["highSevere"] = std::to_string(o.highSevere);
  d["lowSevereFence"] = formatTime(o.lowSevereFence);
  d["lowMildFence"] = formatTime(o.lowMildFence);
  d["highMildFence"] = formatTime(o.highMildFence);
  d["highSevereFence"] = formatTime(o.highSevereFence);
  // Three outliers among 40 samples give "7.5%"; with no samples seen there is nothing to divide
  // by, and the text is "n/a".
  d["share"] = o.samplesSeen > 0 ? formatNumber("%.1f", 100.0 * static_cast<double>(total) /
                                                            static_cast<double>(o.samplesSeen)) +
                                       "%"
                                 : "n/a";
  return d;
}

TemplateData samplesData(const Report& report) {
  List samples;
  samples.reserve(report.samples.size());
  for (std::size_t i = 0; i < report.samples.size(); ++i) {
    const double sample = report.samples[i];
    // An infinite sample would compare as beyond a fence, so non-finite samples are kept out of
    // the classification and count as no outlier.
    const std::string_view kind =
        std::isfinite(sample) ? outlierKind(sample, report.outliers) : std::string_view();
    TemplateData s;
    s["index"] = std::to_string(i + 1);
    // Sample i belongs to batch i. When there are fewer batches than samples, the remaining rows
    // keep their time and leave the batch columns blank.
    const bool hasBatch = i < report.measured.size();
    s["iters"] = hasBatch ? std::to_string(report.measured[i].iters) : "";
    s["batchTime"] = hasBatch ? formatTime(report.measured[i].time) : "";
    s["time"] = formatTime(sample);
    s["timeValue"] = jsonNumber(sample);
    s["outlier"] = std::string(kind);
    s["isOutlier"] = TemplateData(!kind.empty());
    samples.push_back(std::move(s));
  }
  return TemplateData(samples);
}

TemplateData varianceData(const OutlierVariance& v) {
  TemplateData d;
  d["effect"] = std::string(varianceEffectName(v.effect));
  d["label"] = std::string(varianceEffectLabel(v.effect));
  // Rounding first sends halves away from zero: a fraction of 0.125 is 12.5 and shows as "13%",
  // where "%.0f" alone would usually round to the even 12.
  d["percent"] = formatNumber("%.0f", std::round(v.fraction * 100)) + "%";
  d["fraction"] = jsonNumber(v.fraction);
  d["notable"] =
      TemplateData(v.effect == VarianceEffect::moderate || v.effect == VarianceEffect::severe);
  return d;
}

// A benchmark's names; the charts are drawn only when `drawCharts` (the schema needs none).
TemplateData benchmarkData(const Report& report, bool drawCharts = true) {
  // The same names are set whether or not the benchmark failed, and skipped charts become empty
  // text, so the shape of the result does not depend on the report. Only the lengths of the lists
  // vary.
  TemplateData d;
  d["number"] = std::to_string(report.number);
  // Built from the number, not the name, so the id holds no spaces or markup characters whatever
  // the benchmark is called.
  d["id"] = "benchmark-" + std::to_string(report.number);
  d["name"] = report.name;
  d["failed"] = TemplateData(report.failure.has_value());
  d["error"] = report.failure.value_or("");
  d["time"] = timeEstimate(report.time);
  d["timeRSquare"] = numberEstimate(report.timeRSquare, "%.3f");
  d["mean"] = timeEstimate(report.mean);
  d["stdDev"] = timeEstimate(report.stdDev);
  List regressions;
  for (const RegressionResult& r : report.regressions)
    regressions.push_back(regressionData(r));
  d["regressions"] = TemplateData(regressions);
  d["outliers"] = outliersData(report.outliers);
  d["variance"] = varianceData(report.variance);
  d["sampleCount"] = std::to_string(report.samples.size());
  d["samples"] = samplesData(report);
  d["regressionChart"] = drawCharts ? regressionChartSvg(report) : "";
  d["densityChart"] = drawCharts ? densityChartSvg(report) : "";
  return d;
}

// The names that do not depend on the benchmarks.
TemplateData runData(const Config& config, const RunContext& context) {
  TemplateData d;
  TemplateData driver;
  driver["name"] = context.driverName;
  driver["version"] = context.driverVersion;
  d["driver"] = std::move(driver);
  d["date"] = context.date;
  d["host"] = context.host;
  d["cpuCount"] = std::to_string(context.cpuCount);
  TemplateData cfg;
  // config.confInterval holds the complement of the level: 0.05 gives "0.95" here and "95%" below.
  // The estimates store the level itself, so estimateData does not subtract.
  cfg["confidenceLevel"] = formatNumber("%g", 1 - config.confInterval);
  cfg["confidencePercent"] = percent(1 - config.confInterval);
  cfg["timeLimit"] = formatTime(config.timeLimit);
  cfg["resamples"] = std::to_string(config.resamples);
  cfg["template"] = config.templateName;
  d["config"] = std::move(cfg);
  return d;
}

// JSON text that may stand as it is in a <script> element and in an attribute quoted with ':
// the characters that HTML gives a meaning there (<, >, &, ' and a " inside a string) occur in
// JSON only within strings, where their \u escapes mean the same. Only the quotes around
// strings and keys stay; in an attribute quoted with ", {{json}} escapes them for HTML.
std::string scriptSafeJson(const Json& summary) {
  // Compact output without line breaks; invalid UTF-8, say in a benchmark name, is replaced by
  // U+FFFD, where the default handler would throw.
  const std::string text = summary.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString && c == '\\' && i + 1 < text.size()) {
      const char escaped = text[++i];
      out += escaped == '"' ? std::string("\\u0022") : std::string{'\\', escaped};
      continue;
    }
    switch (c) {
      case '"':
        inString = !inString;
        out += c;
        break;
      case '\'':
        out += "\\u0027";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Draws the charts as it goes, so its cost grows with the number of reports and their samples.
// `summary` must describe the same run, as it is embedded without being compared with `reports`.
TemplateData reportData(const Config& config, const std::vector<Report>& reports,
                        const RunContext& context, const Json& summary) {
  TemplateData d = runData(config, context);
  d["benchmarkCount"] = std::to_string(reports.size());
  List benchmarks;
  benchmarks.reserve(reports.size());
  for (const Report& report : reports)
    benchmarks.push_back(benchmarkData(report));
  d["benchmarks"] = TemplateData(benchmarks);
  d["summaryChart"] = summaryChartSvg(reports);
  d["json"] = scriptSafeJson(summary);
  return d;
}

// Built once, on the first call, and shared by reference afterwards; the initialization of a local
// static is thread-safe.
const TemplateData& reportSchema() {
  static const TemplateData schema = [] {
    // One benchmark with one of everything that a list holds.
    Report report;
    // Names inside a list come from its elements, so an empty list here would leave the schema
    // without names such as those of a sample or a coefficient. A new list in Report needs one
    // placeholder element as well.
    report.samples = {0};
    report.measured = {Measured{}};
    RegressionResult regression;
    regression.predictors = {""};
    regression.coefficients = {Estimate{}};
    report.regressions = {regression};
    TemplateData d = runData(Config{}, RunContext{});
    // These four names repeat the ones that reportData sets itself; only their presence matters,
    // so the values are empty.
    d["benchmarkCount"] = "";
    d["benchmarks"] = TemplateData(List{benchmarkData(report, false)});
    d["summaryChart"] = "";
    d["json"] = "";
    return d;
  }();
  return schema;
}

// Loads and compiles a template by name without needing any results.
Template loadReportTemplate(const std::string& templateName) {
  return Template(loadTemplate(templateName), reportSchema());
}

std::string renderReport(const TemplateSource& source, const Config& config,
                         const std::vector<Report>& reports, const RunContext& context,
                         const Json& summary) {
  // Compiled before reportData runs, so a template that fails to compile costs no chart drawing.
  const Template compiled(source, reportSchema());
  return compiled.render(reportData(config, reports, context, summary));
}

}  // namespace Bench::Files
