#include "bench/driver/files/Charts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "DrawnDensity.hpp"
#include "Fixtures.hpp"
#include "Support.hpp"

namespace FilesTest {

using namespace Bench;
using namespace Bench::Files;
namespace {

using FilesTest::largeReports;
using FilesTest::makeReport;
using FilesTest::tinyReports;

const double kNan = std::numeric_limits<double>::quiet_NaN();

// Reads one chart back as strict XML: the counts of its parts by element and class, and its
// text. Fails the test when the chart is not well-formed or carries NaN or infinity.
nlohmann::json readChart(const std::string& svg) {
  FilesTest::ScratchDir dir;
  FilesTest::writeFile(dir.file("chart.svg"), svg);
  const FilesTest::CommandResult read = FilesTest::readBack({"svg", dir.file("chart.svg")});
  EXPECT_EQ(read.status, 0) << svg.substr(0, 2000);
  return read.status == 0 ? nlohmann::json::parse(read.output) : nlohmann::json::object();
}

int part(const nlohmann::json& chart, const std::string& key) {
  return chart["parts"].value(key, 0);
}

TEST(Charts, DrawEveryBatchTheFitTheDensityAndTheMarkers) {
  const Report report = largeReports()[0];
  const nlohmann::json regression = readChart(regressionChartSvg(report));
  EXPECT_EQ(regression["class"], "chart regression");
  EXPECT_EQ(part(regression, "circle.batch"), 200);
  EXPECT_EQ(part(regression, "line.fit"), 1);
  EXPECT_EQ(part(regression, "polygon.band"), 1);
  EXPECT_GE(part(regression, "text.tick-label"), 6);

  const nlohmann::json density = readChart(densityChartSvg(report));
  EXPECT_EQ(density["class"], "chart density");
  EXPECT_EQ(part(density, "path.density"), 1);
  EXPECT_EQ(part(density, "line.mean"), 1);
  EXPECT_EQ(part(density, "line.fence.mild"), 2);
  EXPECT_EQ(part(density, "line.fence.severe"), 2);
  const Outliers& o = report.outliers;
  const int outliers = static_cast<int>(o.lowSevere + o.lowMild + o.highMild + o.highSevere);
  ASSERT_GT(outliers, 0) << "the fixture has slow batches";
  EXPECT_EQ(part(density, "line.rug.outlier"), outliers);
  EXPECT_EQ(part(density, "line.rug") + outliers, 200);
  EXPECT_NE(density["text"].get<std::string>().find("ms"), std::string::npos)
      << "the axis is in milliseconds";

  const nlohmann::json summary = readChart(summaryChartSvg(largeReports()));
  EXPECT_EQ(part(summary, "rect.bar"), 2);
  EXPECT_EQ(part(summary, "line.interval"), 2);
  EXPECT_NE(summary["text"].get<std::string>().find("Parallel 100,000,000"), std::string::npos);
}

// The vertical pixel where the fitted line starts, at zero iterations.
double fitStart(const std::string& svg) {
  const std::size_t at = svg.find("class=\"fit\"");
  const std::size_t y1 = svg.find("y1=\"", at);
  EXPECT_NE(at, std::string::npos);
  return std::stod(svg.substr(y1 + 4));
}

TEST(Charts, TheFittedLineStartsAtTheRegressionsIntercept) {
  Report through = largeReports()[0];
  through.timeIntercept = {0, 0, 0, 0.95};
  Report above = through;
  const double maxTime = above.measured.back().time;
  above.timeIntercept = {maxTime / 4, maxTime / 5, maxTime / 3, 0.95};
  // SVG's y grows downwards: a positive intercept starts the line higher up.
  EXPECT_LT(fitStart(regressionChartSvg(above)), fitStart(regressionChartSvg(through)));
}

TEST(Charts, StayWellFormedForDegenerateAndAwkwardReports) {
  Report empty;
  empty.name = "nothing measured";
  Report single = makeReport(0, "one", 1, 1e-3, 1);
  Report equal = makeReport(0, "equal", 5, 1e-3, 1);
  for (Measured& m : equal.measured)
    m.time = 1e-3 * static_cast<double>(m.iters);
  for (double& s : equal.samples)
    s = 1e-3;
  Report undefined = makeReport(0, "undefined", 20, 1e-3, 2);
  undefined.samples[3] = kNan;
  undefined.measured[4].time = kNan;
  undefined.time = {kNan, kNan, kNan, 0.95};
  undefined.mean = {kNan, kNan, kNan, 0.95};
  undefined.outliers.highMildFence = kNan;
  Report longName =
      makeReport(1, std::string(60, 'x') + "\xCE\xBC" + FilesTest::awkwardName, 3, 2e-9, 3);

  for (const Report& r : {empty, single, equal, undefined, longName, tinyReports()[0]}) {
    SCOPED_TRACE(r.name);
    const nlohmann::json regression = readChart(regressionChartSvg(r));
    const nlohmann::json density = readChart(densityChartSvg(r));
    EXPECT_EQ(part(regression, "circle.batch"),
              r.name == "undefined" ? 19 : static_cast<int>(r.measured.size()));
    EXPECT_EQ(part(density, "path.density"), r.samples.empty() ? 0 : 1);
  }
  EXPECT_EQ(readChart(regressionChartSvg(empty))["text"],
            "Batch time against iterations: "
            "nothing measured no batches measured");
  EXPECT_EQ(part(readChart(summaryChartSvg({})), "rect.bar"), 0);
  const nlohmann::json summary = readChart(summaryChartSvg({undefined, longName, single}));
  EXPECT_EQ(part(summary, "rect.bar"), 2) << "no bar for an undefined mean";
  EXPECT_NE(summary["text"].get<std::string>().find("…"), std::string::npos)
      << "a long name is shortened";
}

// The charts of `svg` as drawn, read back through each plot's data domain (readback.py plots).
nlohmann::json drawn(const std::string& svg) {
  FilesTest::ScratchDir dir;
  FilesTest::writeFile(dir.file("chart.svg"), svg);
  const FilesTest::CommandResult read = FilesTest::readBack({"plots", dir.file("chart.svg")});
  EXPECT_EQ(read.status, 0) << svg.substr(0, 2000);
  if (read.status != 0) return nlohmann::json::object();
  const nlohmann::json charts = nlohmann::json::parse(read.output)["charts"];
  EXPECT_EQ(charts.size(), 1u);
  return charts.empty() ? nlohmann::json::object() : charts[0];
}

std::vector<std::string> texts(const nlohmann::json& chart, const std::string& cls) {
  return chart["texts"].value(cls, std::vector<std::string>{});
}

TEST(Charts, TheDensityIsDrawnAtItsExactHeightWithTheFencesApart) {
  // 42 batches around 1 ms and 8 periodic ones twice as slow: the clusters' peaks are narrow
  // against an axis that holds both, and the fences crowd around the main one.
  const Report report = twoClusterReport(0, "two clusters", 1e-3, 2e-3);
  const nlohmann::json chart = drawn(densityChartSvg(report));
  expectPeaksAsExact(chart, report);

  // Somewhere the four fences stand clearly apart.
  double widestGap = 0;
  for (const nlohmann::json& plot : chart["plots"]) {
    std::vector<double> fences = plot["fences"];
    std::sort(fences.begin(), fences.end());
    if (fences.size() != 4) continue;
    double gap = INFINITY;
    for (std::size_t i = 1; i < fences.size(); ++i)
      gap = std::min(gap, fences[i] - fences[i - 1]);
    widestGap = std::max(widestGap, gap);
  }
  EXPECT_GE(widestGap, 20) << "fences at least 20 px apart in some plot";

  // The fixtures' wider samples draw exactly as well.
  for (const Report& r : largeReports()) {
    SCOPED_TRACE(r.name);
    expectPeaksAsExact(drawn(densityChartSvg(r)), r);
  }
}

TEST(Charts, AxesAreLabelledInOneUnitAndPlainNumbers) {
  // Five million iterations in the last batch.
  Report many = makeReport(0, "many iterations", 40, 2e-9, 4);
  for (std::size_t i = 0; i < many.measured.size(); ++i) {
    many.measured[i].iters = static_cast<std::int64_t>(125000 * (i + 1));
    many.measured[i].time = many.samples[i] * static_cast<double>(many.measured[i].iters);
  }
  const nlohmann::json regression = drawn(regressionChartSvg(many));
  for (const std::string& label : texts(regression, "tick-label")) {
    EXPECT_EQ(label.find('e'), std::string::npos) << label;
  }
  EXPECT_THAT(texts(regression, "tick-label"), ::testing::Contains("5M"));

  // Samples just under 1 ns against an axis reaching past it: the axis and the mean's label
  // must name the same unit.
  Report subNano = makeReport(1, "sub-nanosecond", 60, 0.95e-9, 5);
  const nlohmann::json density = drawn(densityChartSvg(subNano));
  const std::vector<std::string> titles = texts(density, "axis-title");
  const std::vector<std::string> means = texts(density, "mean-label");
  ASSERT_FALSE(titles.empty());
  ASSERT_EQ(means.size(), 1u);
  const std::size_t open = titles[0].rfind('(');
  const std::string unit = titles[0].substr(open + 1, titles[0].size() - open - 2);
  EXPECT_TRUE(means[0].ends_with(" " + unit)) << titles[0] << " / " << means[0];
}

TEST(Charts, TheRegressionAxisCoversTheDataAndTheFittedLineOverIt) {
  Report report = makeReport(0, "negative intercept", 100, 1e-3, 6);
  // A fit that starts at -7 ms with a slope interval reaching far below the data.
  report.timeIntercept = {-7e-3, -9e-3, -5e-3, 0.95};
  report.time = {1e-3, -0.7e-3, 1.3e-3, 0.95};
  const nlohmann::json chart = drawn(regressionChartSvg(report));
  ASSERT_EQ(chart["plots"].size(), 1u);
  const nlohmann::json& y = chart["plots"][0]["y"];
  double top = 0;
  for (const Measured& m : report.measured)
    top = std::max(top, m.time);
  EXPECT_LE(y[0].get<double>(), -7e-3 + 1e-3 * static_cast<double>(report.measured[0].iters));
  EXPECT_GE(y[0].get<double>(), -0.2 * top) << "one tick below zero at most";
  EXPECT_GE(y[1].get<double>(), top);
  EXPECT_LE(y[1].get<double>(), 1.5 * top);
}

TEST(Charts, TheSummaryShowsEveryBenchmarkFromNanosecondsToMilliseconds) {
  const std::vector<Report> reports = manyReports();
  const nlohmann::json chart = drawn(summaryChartSvg(reports));
  const std::vector<double> bars = chart["bars"];
  ASSERT_EQ(bars.size(), reports.size());
  const double longest = *std::max_element(bars.begin(), bars.end());
  for (double width : bars)
    EXPECT_GE(width, longest / 20) << "every bar is long enough to read";
  // Widths grow with the times, and the axis says how it is scaled.
  EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
  ASSERT_EQ(chart["plots"].size(), 1u);
  EXPECT_EQ(chart["plots"][0]["scale"], "log");
  const std::vector<std::string> titles = texts(chart, "axis-title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_THAT(titles[0], ::testing::HasSubstr("log scale"));
  // Each tick of a logarithmic axis names its own unit.
  for (const std::string& label : texts(chart, "tick-label"))
    EXPECT_THAT(label, ::testing::MatchesRegex("[0-9]+ (ps|ns|μs|ms|s)"));

  // Two benchmarks close together keep a linear axis from zero in one unit.
  const nlohmann::json two = drawn(summaryChartSvg(largeReports()));
  EXPECT_EQ(two["plots"][0]["scale"], "linear");
  EXPECT_EQ(two["plots"][0]["x"][0], 0);
  EXPECT_THAT(texts(two, "axis-title")[0], ::testing::HasSubstr("(ms)"));
}

}  // namespace
}  // namespace FilesTest
