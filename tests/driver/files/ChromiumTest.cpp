// The report as a browser shows it: rendered by headless Chromium with networking off, it must
// load without a console message, keep its charts' parts in the DOM, and paint a picture.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "DrawnDensity.hpp"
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

// How a browser window shows a page: its size, the reader's colour preference, and a forced
// dark mode that darkens pages which do not offer one of their own.
struct Window {
  int width = 1000;
  int height = 1400;
  bool prefersDark = false;
  bool forcedDark = false;
};

// Renders `html` in headless Chromium, taking its DOM after load and a screenshot. Renderings
// with different `tag`s may run at the same time.
Rendering renderInChromium(const ScratchDir& dir, const std::string& html,
                           const Window& window = {}, const std::string& tag = "") {
  const std::string profile = dir.file("profile" + tag);
  std::filesystem::create_directory(profile);
  Rendering r;
  r.screenshot = dir.file("screenshot" + tag + ".png");
  std::vector<std::string> command{
      "timeout",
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
      "--window-size=" + std::to_string(window.width) + "," + std::to_string(window.height),
      "--screenshot=" + r.screenshot,
      "--dump-dom",
      "file://" + html};
  // Chromium's sandbox refuses to start as root; the sandbox is not what is tested here.
  if (::geteuid() == 0) command.insert(command.begin() + 4, "--no-sandbox");
  if (window.prefersDark) command.insert(command.begin() + 4, "--force-dark-mode");
  if (window.forcedDark) {
    command.insert(command.begin() + 4, "--blink-settings=forceDarkModeEnabled=true");
  }
  const std::string log = dir.file("chromium" + tag + ".log");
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

// Measures the laid-out report from inside it and hands the figures to the page that frames it,
// where the dumped DOM carries them: how wide the report is against its window, the smallest
// chart text as drawn (font size times the chart's scale, rotated text included), the colour
// preference seen, and the boxes of the chart texts in view. A copy of the report's body
// follows, so that its charts can be read back as the browser parsed them.
constexpr const char* kMeasure = R"js(<script>
(() => {
  const page = document.documentElement;
  const scroll = frameElement.dataset.scroll;
  if (scroll) document.querySelector(scroll).scrollIntoView();
  let smallest = Infinity;
  const boxes = [];
  for (const t of document.querySelectorAll("svg.chart text")) {
    const m = t.getScreenCTM();
    smallest = Math.min(smallest, parseFloat(getComputedStyle(t).fontSize) * Math.hypot(m.a, m.b));
    const r = t.getBoundingClientRect();
    if (r.width > 0 && r.top >= 0 && r.bottom <= innerHeight) {
      boxes.push([r.left, r.top, r.right, r.bottom]);
    }
  }
  parent.document.documentElement.setAttribute("data-measured", JSON.stringify({
    scrollWidth: page.scrollWidth, innerWidth: innerWidth, innerHeight: innerHeight,
    smallestChartText: smallest, prefersDark: matchMedia("(prefers-color-scheme: dark)").matches,
    textBoxes: boxes}));
  parent.document.body.insertAdjacentHTML("beforeend",
      "<div id=\"report\" hidden>" + document.body.innerHTML + "</div>");
})();
</script>)js";

// A page that shows `report` in a frame of `width` by `height` pixels at its top left corner:
// the browser's windows are at least 500 px wide, a frame can be narrower. The report is the
// frame's srcdoc, so that its script may reach the framing page, which scrolls the element
// that `scroll` selects into view.
std::string framed(const std::string& report, int width, int height, const std::string& scroll) {
  std::string escaped;
  for (char c : report) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '"')
      escaped += "&quot;";
    else
      escaped += c;
  }
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><link rel=\"icon\" href=\"data:,\">"
         "<title>frame</title><style>html, body { margin: 0; }</style></head><body>"
         "<iframe style=\"position: absolute; left: 0; top: 0; border: 0; width: " +
         std::to_string(width) + "px; height: " + std::to_string(height) + "px\" data-scroll=\"" +
         scroll + "\" srcdoc=\"" + escaped + "\"></iframe></body></html>";
}

json measured(const std::string& dom) {
  const std::string key = "data-measured=\"";
  const std::size_t at = dom.find(key);
  if (at == std::string::npos) return json::object();
  const std::size_t from = at + key.size();
  const std::string_view escaped(dom.data() + from, dom.find('"', from) - from);
  // The serialised attribute writes its quotes as &quot; and nothing else as a reference.
  std::string text;
  for (std::size_t pos = 0; pos < escaped.size();) {
    if (escaped.substr(pos, 6) == "&quot;") {
      text += '"';
      pos += 6;
    } else {
      text += escaped[pos++];
    }
  }
  return json::parse(text);
}

struct View {
  std::string name;
  Window window;
  std::string scroll;  // a selector of what to show at the top; the page's top when empty
};

// The report of 2 and of 20 benchmarks, each at a desktop's and a phone's width, light and
// dark, and under a browser's forced dark mode: nothing wider than the window, chart text at
// 10 px or more and standing out from its background, the theme followed, and the densities
// drawn at their exact heights. The renderings run side by side to keep the test short.
TEST(ReportInChromium, ReadsWellAtEveryWidthAndInEveryTheme) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir dir;
  struct Run {
    std::string name;
    std::vector<Report> reports;
  };
  const std::vector<Run> runs{
      {"two", {twoClusterReport(0, "Sequential 100,000,000", 1e-3, 2e-3), largeReports()[1]}},
      {"twenty", manyReports()}};
  const std::string kDensity = "svg.chart.density";
  std::vector<View> views;
  for (int width : {1280, 390}) {
    // The overview in light, the first benchmark's density chart in the dark themes.
    views.push_back({std::to_string(width) + "-light", {width, 900, false, false}, ""});
    views.push_back({std::to_string(width) + "-dark", {width, 900, true, false}, kDensity});
    views.push_back({std::to_string(width) + "-forced", {width, 900, false, true}, kDensity});
  }

  struct Job {
    const Run* run;
    const View* view;
    std::string tag;
    std::future<Rendering> rendering;
  };
  std::vector<Job> jobs;
  for (const Run& run : runs) {
    Config config;
    config.reportFile = dir.file(run.name + ".html");
    writeFiles(config, run.reports);
    std::string html = FilesTest::readFile(*config.reportFile);
    html.insert(html.rfind("</body>"), kMeasure);
    for (const View& view : views) {
      const std::string tag = "-" + run.name + "-" + view.name;
      const std::string measuring = dir.file("frame" + tag + ".html");
      FilesTest::writeFile(measuring,
                           framed(html, view.window.width, view.window.height, view.scroll));
      // The browser's window holds the frame; its height leaves room for the window's own parts.
      Window window = view.window;
      window.width = std::max(window.width, 500);
      window.height += 200;
      jobs.push_back(
          {&run, &view, tag, std::async(std::launch::async, [&dir, measuring, window, tag] {
             return renderInChromium(dir, measuring, window, tag);
           })});
    }
  }
  // To look at the pictures: MORVENT_SCREENSHOTS=DIR keeps a copy of each in DIR.
  const char* keep = std::getenv("MORVENT_SCREENSHOTS");
  std::vector<std::future<FilesTest::CommandResult>> contrasts;
  std::vector<Rendering> renderings;
  for (Job& job : jobs) {
    renderings.push_back(job.rendering.get());
    const Rendering& r = renderings.back();
    if (keep != nullptr && std::filesystem::exists(r.screenshot)) {
      std::filesystem::copy_file(r.screenshot,
                                 std::filesystem::path(keep) / ("report" + job.tag + ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const json figures = measured(r.dom);
    const std::string boxes = dir.file("boxes" + job.tag + ".json");
    const json frame{0, 0, job.view->window.width, job.view->window.height};
    FilesTest::writeFile(
        boxes, json{{"boxes", figures.value("textBoxes", json::array())}, {"area", frame}}.dump());
    contrasts.push_back(std::async(std::launch::async, [shot = r.screenshot, boxes] {
      return FilesTest::readBack({"contrast", shot, boxes});
    }));
  }

  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const Rendering& r = renderings[i];
    SCOPED_TRACE(job.tag);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.consoleMessages.empty()) << r.consoleMessages.front();
    const json figures = measured(r.dom);
    ASSERT_FALSE(figures.empty()) << "the page was measured";
    EXPECT_EQ(figures["innerWidth"], job.view->window.width);
    EXPECT_EQ(figures["innerHeight"], job.view->window.height);
    EXPECT_LE(figures["scrollWidth"], figures["innerWidth"]) << "nothing wider than the window";
    EXPECT_GE(figures["smallestChartText"].get<double>(), 10.0) << "chart text of 10 px or more";
    EXPECT_EQ(figures["prefersDark"], job.view->window.prefersDark);
    EXPECT_GE(figures["textBoxes"].size(), 5u) << "chart text in view";

    const FilesTest::CommandResult contrast = contrasts[i].get();
    ASSERT_EQ(contrast.status, 0);
    const std::vector<double> spreads = json::parse(contrast.output)["spreads"];
    ASSERT_FALSE(spreads.empty());
    ASSERT_EQ(spreads.size(), figures["textBoxes"].size());
    const double faintest = *std::min_element(spreads.begin(), spreads.end());
    EXPECT_GE(faintest, 0.45) << "every chart text stands out from its background";

    // The page's own background: white, or dark where the reader prefers dark. (A forced dark
    // mode darkens the page around the charts, which keep their own background.)
    const json image = json::parse(contrast.output);
    const std::vector<int> background = image["background"];
    const int brightness = *std::max_element(background.begin(), background.end());
    if (job.view->window.prefersDark) {
      EXPECT_LT(brightness, 60) << "a dark page";
    } else if (!job.view->window.forcedDark) {
      EXPECT_EQ(brightness, 255) << "a white page";
    }

    // Every density chart draws its peaks at their exact heights; the DOM is the same in every
    // view, so one view of each report is enough.
    if (job.view->name != "1280-light") continue;
    const std::string dom = dir.file("dom" + job.tag + ".html");
    FilesTest::writeFile(dom, r.dom);
    const FilesTest::CommandResult plots = FilesTest::readBack({"plots", dom});
    ASSERT_EQ(plots.status, 0);
    const json charts = json::parse(plots.output)["charts"];
    const std::vector<Report>& reports = job.run->reports;
    ASSERT_EQ(charts.size(), 1 + 2 * reports.size());
    EXPECT_EQ(charts[0]["bars"].size(), reports.size());
    for (std::size_t k = 0; k < reports.size(); ++k) {
      SCOPED_TRACE(reports[k].name);
      ASSERT_EQ(charts[2 + 2 * k]["kind"], "density");
      expectPeaksAsExact(charts[2 + 2 * k], reports[k]);
    }
  }
}

}  // namespace
}  // namespace FilesTest
