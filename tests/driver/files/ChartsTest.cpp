#include "bench/driver/files/Charts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace FilesTest
