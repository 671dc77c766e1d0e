#include "bench/driver/files/JUnit.hpp"

#include <algorithm>
#include <cmath>

#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"
#include "bench/driver/files/JsonSummary.hpp"

namespace Bench::Files {

namespace {

// Seconds as a plain decimal: the readers of these files parse time attributes as decimals, and
// not all of them accept an exponent. Twelve places keep picoseconds; trailing zeros go.
std::string junitSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "0";
  std::string text = formatNumber("%.12f", seconds);
  while (text.size() > 1 && text.back() == '0')
    text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// An attribute value: escaped as XML requires, with tabs and line ends as character references,
// since a reader turns each of them written as it is into a space.
std::string attributeValue(std::string_view value) {
  std::string out;
  while (!value.empty()) {
    const std::size_t cut = std::min(value.find_first_of("\t\n\r"), value.size());
    out += escapeMarkup(value.substr(0, cut), Markup::xmlAttribute);
    if (cut == value.size()) break;
    out += value[cut] == '\t' ? "&#9;" : value[cut] == '\n' ? "&#10;" : "&#13;";
    value.remove_prefix(cut + 1);
  }
  return out;
}

std::string attribute(std::string_view name, std::string_view value) {
  std::string out = " ";
  out += name;
  out += "=\"";
  out += attributeValue(value);
  out += '"';
  return out;
}

void appendLine(std::string& out, std::string_view label, const std::string& point,
                const std::string& lower, const std::string& upper) {
  out += estimateLine(label, point, lower, upper);
}

void appendTime(std::string& out, std::string_view label, const Estimate& e) {
  appendLine(out, label, formatTime(e.point), formatTime(e.lower), formatTime(e.upper));
}

void appendNumber(std::string& out, std::string_view label, const char* format, const Estimate& e) {
  appendLine(out, label, formatNumber(format, e.point), formatNumber(format, e.lower),
             formatNumber(format, e.upper));
}

// A test case's time: the time per iteration that the console's headline shows, the slope of
// the regression; the mean when the regression gives no positive time.
double caseSeconds(const Report& report) {
  const double time = report.time.point;
  return std::isfinite(time) && time > 0 ? time : report.mean.point;
}

}  // namespace

std::string estimateText(const Report& report) {
  std::string out;
  if (report.failure) {
    out += "analysis failed: " + *report.failure + "\n";
    out +=
        std::to_string(report.samples.size()) + " samples, time per iteration in measured order:\n";
    for (double sample : report.samples)
      out += formatTime(sample) + "\n";
    return out;
  }
  appendTime(out, "time", report.time);
  appendNumber(out, "R²", "%.3f", report.timeRSquare);
  appendTime(out, "mean", report.mean);
  appendTime(out, "std dev", report.stdDev);
  for (const RegressionResult& regression : report.regressions) {
    appendNumber(out, regression.responder + ":", "%.3f", regression.rSquare);
    for (std::size_t i = 0; i < regression.coefficients.size(); ++i) {
      const std::string predictor =
          i < regression.predictors.size() ? regression.predictors[i] : "?";
      appendNumber(out, "  " + predictor, "%.3g", regression.coefficients[i]);
    }
  }
  out += "confidence level " + formatNumber("%g", report.mean.confLevel) + "\n";
  const Outliers& o = report.outliers;
  const std::int64_t outliers = o.lowSevere + o.lowMild + o.highMild + o.highSevere;
  out += "outliers: " + std::to_string(outliers) + " among " + std::to_string(o.samplesSeen) +
         " samples (" + std::to_string(o.lowSevere) + " low severe, " + std::to_string(o.lowMild) +
         " low mild, " + std::to_string(o.highMild) + " high mild, " +
         std::to_string(o.highSevere) + " high severe)\n";
  out += "variance introduced by outliers: " +
         formatNumber("%.0f", std::round(report.variance.fraction * 100)) + "% (" +
         std::string(varianceEffectLabel(report.variance.effect)) + ")\n";
  return out;
}

std::string renderJUnit(const std::vector<Report>& reports, const RunContext& context) {
  double total = 0;
  for (const Report& report : reports) {
    const double seconds = caseSeconds(report);
    if (std::isfinite(seconds) && seconds > 0) total += seconds;
  }
  const std::string count = std::to_string(reports.size());
  const std::string errors = std::to_string(std::count_if(
      reports.begin(), reports.end(), [](const Report& r) { return r.failure.has_value(); }));
  // The schema's timestamp has no zone designator; the date is UTC.
  std::string timestamp = context.date;
  if (!timestamp.empty() && timestamp.back() == 'Z') timestamp.pop_back();

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites" + attribute("name", kJunitSuiteName) + attribute("tests", count) +
         attribute("failures", "0") + attribute("errors", errors) +
         attribute("time", junitSeconds(total)) + ">\n";
  out += "  <testsuite" + attribute("name", kJunitSuiteName) + attribute("tests", count) +
         attribute("failures", "0") + attribute("errors", errors) + attribute("skipped", "0") +
         attribute("time", junitSeconds(total)) + attribute("timestamp", timestamp) +
         attribute("hostname", context.host) + ">\n";
  for (const Report& report : reports) {
    std::string name = attributeValue(report.name);
    // A name made only of control characters would leave an empty name, which readers reject.
    if (name.empty()) name = "benchmark " + std::to_string(report.number);
    out += "    <testcase" + attribute("classname", kJunitSuiteName) + " name=\"" + name + "\"" +
           attribute("time", junitSeconds(caseSeconds(report))) + ">\n";
    if (report.failure) out += "      <error" + attribute("message", *report.failure) + "/>\n";
    out += "      <system-out>" + escapeMarkup(estimateText(report), Markup::xmlText) +
           "</system-out>\n";
    out += "    </testcase>\n";
  }
  out += "  </testsuite>\n</testsuites>\n";
  return out;
}

}  // namespace Bench::Files
