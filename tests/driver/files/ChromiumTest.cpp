// The report as a browser shows it: rendered by headless Chromium with networking off, it must
// load without a console message, keep its charts' parts in the DOM, and paint a picture.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Fixtures.hpp"
#include "Support.hpp"
#include "bench/driver/files/Files.hpp"

namespace FilesTest {

using namespace Bench;
namespace {

using FilesTest::ScratchDir;
using nlohmann::json;
using ::testing::HasSubstr;

struct Rendering {
  int status = -1;
  std::string dom;
  std::vector<std::string> consoleMessages;
  std::string screenshot;  // path of the PNG
};

// Renders `html` in headless Chromium, taking its DOM after load and a screenshot.
Rendering renderInChromium(const ScratchDir& dir, const std::string& html) {
  const std::string profile = dir.file("profile");
  std::filesystem::create_directory(profile);
  Rendering r;
  r.screenshot = dir.file("screenshot.png");
  std::vector<std::string> command{"timeout",
                                   "90",
                                   MORVENT_CHROMIUM,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--no-first-run",
                                   "--hide-scrollbars",
                                   "--user-data-dir=" + profile,
                                   "--enable-logging=stderr",
                                   "--v=0",
                                   "--window-size=1000,1400",
                                   "--screenshot=" + r.screenshot,
                                   "--dump-dom",
                                   "file://" + html};
  // Chromium's sandbox refuses to start as root; the sandbox is not what is tested here.
  if (::geteuid() == 0) command.insert(command.begin() + 4, "--no-sandbox");
  const std::string log = dir.file("chromium.log");
  const FilesTest::CommandResult result = FilesTest::run(command, log);
  r.status = result.status;
  r.dom = result.output;
  // Chromium logs every message of the page's console, whatever its level, as "CONSOLE".
  const std::string text = FilesTest::readFile(log);
  std::size_t pos = 0;
  while ((pos = text.find(":CONSOLE", pos)) != std::string::npos) {
    const std::size_t end = text.find('\n', pos);
    r.consoleMessages.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return r;
}

bool haveChromium() {
  return std::filesystem::exists(MORVENT_CHROMIUM);
}

// Counts, per chart kind in document order, the parts of each chart in a rendered DOM.
json chartsOf(const ScratchDir& dir, const std::string& dom) {
  FilesTest::writeFile(dir.file("dom.html"), dom);
  const FilesTest::CommandResult read = FilesTest::readBack({"dom", dir.file("dom.html")});
  EXPECT_EQ(read.status, 0);
  return read.status == 0 ? json::parse(read.output)["charts"] : json::array();
}

TEST(ReportInChromium, LoadsCleanlyWithEveryChartAndPaintsAPicture) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir dir;
  Config config;
  config.reportFile = dir.file("report.html");
  const std::vector<Report> reports = FilesTest::largeReports();
  writeFiles(config, reports);

  const Rendering r = renderInChromium(dir, *config.reportFile);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.consoleMessages.empty()) << r.consoleMessages.front();

  const json charts = chartsOf(dir, r.dom);
  ASSERT_EQ(charts.size(), 5u);
  EXPECT_EQ(charts[0]["kind"], "summary");
  EXPECT_EQ(charts[0]["parts"]["rect.bar"], 2);
  EXPECT_EQ(charts[0]["parts"]["line.interval"], 2);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const json& regression = charts[1 + 2 * i];
    const json& density = charts[2 + 2 * i];
    EXPECT_EQ(regression["kind"], "regression");
    EXPECT_EQ(regression["parts"]["circle.batch"], 200);
    EXPECT_EQ(regression["parts"]["line.fit"], 1);
    EXPECT_EQ(density["kind"], "density");
    EXPECT_EQ(density["parts"]["path.density"], 1);
    EXPECT_EQ(density["parts"]["line.mean"], 1);
    EXPECT_EQ(density["parts"]["line.fence.mild"], 2);
  }
  EXPECT_THAT(r.dom, HasSubstr("Parallel 100,000,000"));

  const FilesTest::CommandResult png = FilesTest::readBack({"png", r.screenshot});
  ASSERT_EQ(png.status, 0);
  const json image = json::parse(png.output);
  EXPECT_EQ(image["width"], 1000);
  EXPECT_GT(image["colours"], 16) << "text and charts in several colours, not a blank page";
  EXPECT_GT(image["foreground"].get<double>(), 0.02) << "more than a few stray pixels";
}

TEST(ReportInChromium, ShowsAnAwkwardNameAsText) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir dir;
  Config config;
  config.reportFile = dir.file("report.html");
  writeFiles(config, FilesTest::tinyReports());

  const Rendering r = renderInChromium(dir, *config.reportFile);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.consoleMessages.empty()) << r.consoleMessages.front();
  // The serialised DOM escapes the markup again; had the name been inserted unescaped, the
  // browser would have made a <b> element of it.
  EXPECT_THAT(r.dom, HasSubstr("<h2>a&lt;b&gt;&amp;\"c'\xEF\xBF\xBD"
                               "d</h2>"));
  EXPECT_THAT(r.dom, ::testing::Not(HasSubstr("<b>")));
  EXPECT_EQ(chartsOf(dir, r.dom).size(), 5u);
}

// The console check above must be able to fail: a page whose script throws is caught.
TEST(ReportInChromium, ConsoleErrorsOfAPageAreSeen) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir dir;
  FilesTest::writeFile(dir.file("broken.mustache"),
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><link rel=\"icon\" "
                       "href=\"data:,\"><title>t</title></head><body>{{benchmarkCount}}"
                       "<script>undefinedFunction();</script></body></html>");
  Config config;
  config.reportFile = dir.file("report.html");
  config.templateName = dir.file("broken.mustache");
  writeFiles(config, FilesTest::tinyReports());

  const Rendering r = renderInChromium(dir, *config.reportFile);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.consoleMessages.size(), 1u);
  EXPECT_THAT(r.consoleMessages[0], HasSubstr("undefinedFunction is not defined"));
}

}  // namespace
}  // namespace FilesTest
