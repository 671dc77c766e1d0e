// writeFiles end to end: every file is read back by an independent reader (readback.py) and
// compared with the reports that were written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>

#include "Fixtures.hpp"
#include "Support.hpp"
#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"
#include "bench/common/Version.hpp"
#include "bench/driver/files/Files.hpp"
#include "bench/driver/files/RunContext.hpp"

namespace FilesTest {

using namespace Bench;
namespace {

using FilesTest::readBack;
using FilesTest::ScratchDir;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A reader that exits with an error is recorded as a failure without stopping the test, and the
// caller gets a null value instead of a parse exception from incomplete output.
json read(const std::string& kind, const std::string& path) {
  const FilesTest::CommandResult result = readBack({kind, path});
  EXPECT_EQ(result.status, 0) << kind << " reader rejected " << path;
  return result.status == 0 ? json::parse(result.output) : json();
}

// A value the JSON holds for a double the reports hold: the same number, or null when the
// number is undefined.
void expectNumber(const json& value, double expected, const std::string& where) {
  if (std::isfinite(expected)) {
    EXPECT_TRUE(value.is_number()) << where << ": " << value;
    // get<double>() throws on a null or a string, which would end the whole test. The guard keeps
    // a wrong type down to the one failed expectation above.
    if (value.is_number()) {
      EXPECT_EQ(value.get<double>(), expected) << where;
    }
  } else {
    EXPECT_TRUE(value.is_null()) << where << ": " << value;
  }
}

// The four numbers are checked one by one, so an estimate may have a finite point and an undefined
// bound: the point must then be a number and the bound null.
void expectEstimate(const json& value, const Estimate& e, const std::string& where) {
  expectNumber(value["estimate"], e.point, where + ".estimate");
  expectNumber(value["lowerBound"], e.lower, where + ".lowerBound");
  expectNumber(value["upperBound"], e.upper, where + ".upperBound");
  expectNumber(value["confidenceLevel"], e.confLevel, where + ".confidenceLevel");
}

// expectJsonSummary depends on these settings. The regression must match the literal parsed there,
// with the predictors in this order, and csvFile stays unset because its entry is expected to be
// null.
Config allFiles(const ScratchDir& dir) {
  Config config;
  config.rawDataFile = dir.file("raw.jsonl");
  config.reportFile = dir.file("report.html");
  config.jsonFile = dir.file("summary.json");
  config.junitFile = dir.file("junit.xml");
  config.regressions = {{"time", {"iters", "allocated"}}};
  return config;
}

// The run that the summaries come from: started two seconds before its files were written,
// with this command line.
const std::vector<std::string> kCommandLine{"morvent-bench", "--json", "summary.json", "Seq"};

// Both clocks move back by the same amount, so the start time and the duration tell the same
// story. The timestamps hold whole seconds; without the shift, the start and the end could print
// the same text and the "earlier than" check would fail.
Files::RunStart twoSecondsAgo() {
  Files::RunStart start;
  start.commandLine = kCommandLine;
  start.wallClock -= std::chrono::seconds(2);
  start.steadyClock -= std::chrono::seconds(2);
  return start;
}

// Finds the first line that begins with the key and returns what follows its first colon, without
// leading blanks: "model name\t: X" gives "X". A blank value and a missing key both give an empty
// string, which callers treat as "not there".
std::string firstLineValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(line.find(':') + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
  }
  return "";
}

// The machine, the build and the invocation, each checked against the system's own record.
void expectMachineAndRun(const json& context) {
  const json& cpu = context["cpu"];
  EXPECT_EQ(cpu["logicalCpus"], ::sysconf(_SC_NPROCESSORS_ONLN));
  const std::string model = firstLineValue(FilesTest::readFile("/proc/cpuinfo"), "model name");
  // Some kernels have no "model name" line, and the driver can then take the name from another
  // key, as the RunContext test shows. There is nothing to compare with here in that case.
  if (!model.empty()) {
    EXPECT_EQ(cpu["model"], model);
  }
  const char* governorPath = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor";
  if (std::filesystem::exists(governorPath)) {
    std::string governor = FilesTest::readFile(governorPath);
    // The kernel ends the file with a newline that the JSON value does not have. If the text held
    // nothing but newlines, npos + 1 would wrap to 0 and the whole text would be erased.
    governor.erase(governor.find_last_not_of('\n') + 1);
    EXPECT_EQ(cpu["governor"], governor);
  } else {
    EXPECT_EQ(cpu["governor"], nullptr) << "no governor where the kernel shows none";
  }
  EXPECT_THAT(context["build"]["type"].get<std::string>(),
              ::testing::MatchesRegex("Release|Debug|RelWithDebInfo|MinSizeRel"));
  EXPECT_THAT(context["build"]["compiler"].get<std::string>(),
              ::testing::MatchesRegex("(GCC|Clang) [0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_EQ(context["commandLine"], json(kCommandLine));
  const std::string started = context["started"];
  EXPECT_TRUE(std::regex_match(started, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << started;
  // Comparing the strings compares the times, because the format has a fixed width and runs from
  // the year down to the second.
  EXPECT_LT(started, context["date"].get<std::string>()) << "two seconds before the end";
  // The lower bound comes from the shift in twoSecondsAgo. The upper bound is loose on purpose of
  // scale: it catches a wrong unit or a wrong clock, not a slow machine.
  EXPECT_GE(context["durationSeconds"].get<double>(), 2.0);
  EXPECT_LT(context["durationSeconds"].get<double>(), 60.0);
}

// Expects a config from allFiles, a start from twoSecondsAgo and reports whose analysis succeeded,
// since a failed one has no estimates to compare. Fields are compared with the in-memory reports,
// in the same order.
void expectJsonSummary(const json& doc, const Config& config, const std::vector<Report>& reports) {
  EXPECT_EQ(doc["schemaVersion"], 2);
  const json& context = doc["context"];
  EXPECT_EQ(context["driver"]["name"], std::string(driverName()));
  EXPECT_EQ(context["driver"]["version"], std::string(driverVersion()));
  EXPECT_TRUE(std::regex_match(context["date"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << context["date"];
  // gethostname need not end a truncated name with a zero byte. The array starts zeroed and the
  // call is given one byte less than its size, so the last byte stays zero.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(context["host"], host);
  EXPECT_EQ(context["cpuCount"], ::sysconf(_SC_NPROCESSORS_ONLN));
  expectMachineAndRun(context);
  const json& cfg = context["config"];
  EXPECT_DOUBLE_EQ(cfg["confidenceLevel"].get<double>(), 0.95);
  EXPECT_EQ(cfg["timeLimit"], config.timeLimit);
  EXPECT_EQ(cfg["resamples"], config.resamples);
  EXPECT_EQ(cfg["regressions"],
            json::parse(R"([{"responder":"time","predictors":["iters","allocated"]}])"));
  EXPECT_EQ(cfg["rawDataFile"], *config.rawDataFile);
  EXPECT_EQ(cfg["csvFile"], nullptr);
  EXPECT_EQ(cfg["verbosity"], 1);
  EXPECT_EQ(cfg["template"], config.templateName);

  // The sizes are asserted before indexing, because reading past the end of a const json array is
  // undefined. ASSERT leaves this helper but not the test that called it, so the raw data and
  // JUnit checks still run.
  ASSERT_EQ(doc["benchmarks"].size(), reports.size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    const json& b = doc["benchmarks"][i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(b["name"], r.name) << "JSON carries every character, escaped";
    // contains() comes first because operator[] on a const object requires the key to exist. The
    // short circuit turns a missing key into a plain failure.
    EXPECT_TRUE(b.contains("error") && b["error"].is_null()) << "an analysis that succeeded";
    EXPECT_EQ(b["number"], r.number);
    expectEstimate(b["time"], r.time, "time");
    expectEstimate(b["timeRSquare"], r.timeRSquare, "timeRSquare");
    expectEstimate(b["mean"], r.mean, "mean");
    expectEstimate(b["stdDev"], r.stdDev, "stdDev");
    ASSERT_EQ(b["regressions"].size(), r.regressions.size());
    for (std::size_t k = 0; k < r.regressions.size(); ++k) {
      const RegressionResult& rr = r.regressions[k];
      const json& jr = b["regressions"][k];
      EXPECT_EQ(jr["responder"], rr.responder);
      EXPECT_EQ(jr["predictors"], json(rr.predictors));
      expectEstimate(jr["rSquare"], rr.rSquare, "regression rSquare");
      expectEstimate(jr["intercept"], rr.intercept, "regression intercept");
      ASSERT_EQ(jr["coefficients"].size(), rr.coefficients.size());
      for (std::size_t c = 0; c < rr.coefficients.size(); ++c) {
        // Coefficients and predictors are parallel lists: the coefficient at index c belongs to
        // the predictor at index c. The JSON object carries the name next to the estimate's own
        // four fields.
        EXPECT_EQ(jr["coefficients"][c]["predictor"], rr.predictors[c]);
        expectEstimate(jr["coefficients"][c], rr.coefficients[c], "coefficient");
      }
    }
    const json& o = b["outliers"];
    EXPECT_EQ(o["samplesSeen"], r.outliers.samplesSeen);
    EXPECT_EQ(o["lowSevere"], r.outliers.lowSevere);
    EXPECT_EQ(o["lowMild"], r.outliers.lowMild);
    EXPECT_EQ(o["highMild"], r.outliers.highMild);
    EXPECT_EQ(o["highSevere"], r.outliers.highSevere);
    expectNumber(o["fences"]["lowSevere"], r.outliers.lowSevereFence, "fence");
    expectNumber(o["fences"]["highSevere"], r.outliers.highSevereFence, "fence");
    expectNumber(b["outlierVariance"]["fraction"], r.variance.fraction, "variance");
    ASSERT_EQ(b["samples"].size(), r.samples.size());
    for (std::size_t s = 0; s < r.samples.size(); ++s) {
      expectNumber(b["samples"][s], r.samples[s], "sample");
    }
  }
}

// The records form one flat list, in report order and then batch order. The line counter therefore
// runs on across reports while batch restarts at 0: after a report with 3 batches, batch 0 of the
// next one is record 3.
void expectRawData(const json& records, const std::vector<Report>& reports) {
  std::size_t line = 0;
  for (const Report& r : reports) {
    for (std::size_t batch = 0; batch < r.measured.size(); ++batch, ++line) {
      ASSERT_LT(line, records.size());
      const json& record = records[line];
      const Measured& m = r.measured[batch];
      // The count covers the keys that are not compared below. It also means that an unmeasured
      // metric has to be written as null, since leaving its key out would give 13.
      EXPECT_EQ(record.size(), 14u) << "every record has every key: " << record;
      EXPECT_EQ(record["benchmark"], r.name);
      EXPECT_EQ(record["number"], r.number);
      EXPECT_EQ(record["batch"], batch);
      EXPECT_EQ(record["iters"], m.iters);
      expectNumber(record["time"], m.time, "time");
      expectNumber(record["cpuTime"], m.cpuTime, "cpuTime");
      // Cycles are read without a check, so the reports passed in must have them set in each
      // batch. Allocated may be absent, and both of its forms are handled.
      EXPECT_EQ(record["cycles"], *m.cycles);
      if (m.allocated) {
        EXPECT_EQ(record["allocated"], *m.allocated);
      } else {
        EXPECT_EQ(record["allocated"], nullptr) << "an absent metric is null, not invented";
      }
      EXPECT_EQ(record["gcCpuSeconds"], nullptr);
    }
  }
  // Catches surplus records, which the loop above would not look at.
  EXPECT_EQ(line, records.size());
}

// Expects reports without a failed analysis: the suite must count no errors, and each case must
// have a null error. Cases follow the order of the reports.
void expectJUnit(const json& doc, const std::vector<Report>& reports) {
  ASSERT_EQ(doc["suites"].size(), 1u);
  const json& suite = doc["suites"][0];
  EXPECT_EQ(suite["name"], "benchmarks");
  EXPECT_EQ(suite["tests"], reports.size());
  EXPECT_EQ(suite["failures"], 0);
  EXPECT_EQ(suite["errors"], 0);
  double total = 0;
  ASSERT_EQ(suite["cases"].size(), reports.size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    const json& c = suite["cases"][i];
    // XML cannot carry the control character, so it is dropped; the markup is escaped and
    // reads back as the original characters.
    std::string expectedName = r.name;
    // This copies the writer's rule for \x01 alone. A fixture name with another character that XML
    // cannot hold would need its own expectation here.
    std::erase_if(expectedName, [](char ch) { return ch == '\x01'; });
    EXPECT_EQ(c["name"], expectedName);
    EXPECT_EQ(c["classname"], "benchmarks");
    EXPECT_EQ(c["error"], nullptr);
    // The console's headline: the regression's time per iteration.
    EXPECT_NEAR(c["time"].get<double>(), r.time.point, 1e-12) << "the time is the regression's";
    total += c["time"].get<double>();
    const std::string out = c["systemOut"];
    // The padding after the label is part of the expected text, so a change to the column width of
    // the summary breaks this line.
    EXPECT_THAT(out, HasSubstr("mean                 " + formatTime(r.mean.point)));
    EXPECT_THAT(
        out, HasSubstr("(" + formatTime(r.mean.lower) + " .. " + formatTime(r.mean.upper) + ")"));
    EXPECT_THAT(out, HasSubstr("std dev"));
    EXPECT_THAT(out, HasSubstr("variance introduced by outliers"));
  }
  // The total is summed from the case times as read back, not from the reports. Its tolerance is
  // wider than that of a single case because the rounding of the cases adds up.
  EXPECT_NEAR(suite["time"].get<double>(), total, 1e-9);
}

// PrintTo makes GoogleTest show the case by its name; without it, a failure would print the raw
// bytes of the struct.
struct FixtureCase {
  const char* name;
  std::vector<Report> reports;
  friend void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }
};

class WriteFiles : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(WriteFiles, EveryFileReadsBackWithAnIndependentReader) {
  const std::vector<Report>& reports = GetParam().reports;
  ScratchDir dir;
  const Config config = allFiles(dir);
  writeFiles(config, reports, twoSecondsAgo());
  // ElementsAre checks the order too, so this relies on entries() returning the names sorted.
  EXPECT_THAT(dir.entries(), ElementsAre("junit.xml", "raw.jsonl", "report.html", "summary.json"))
      << "no temporary file is left";

  expectJsonSummary(read("json", *config.jsonFile), config, reports);
  expectRawData(read("raw", *config.rawDataFile), reports);
  expectJUnit(read("junit", *config.junitFile), reports);

  EXPECT_EQ(read("static", *config.reportFile)["external"], json::array())
      << "the report refers to nothing outside itself";
  const json dom = read("dom", *config.reportFile);
  EXPECT_EQ(dom["scripts"], 0);
  // One chart is there for the run as a whole and two more for each benchmark. The "none" fixture
  // therefore expects 1, and a run with two reports expects 5.
  EXPECT_EQ(dom["charts"].size(), 1 + 2 * reports.size());
  const std::string html = FilesTest::readFile(*config.reportFile);
  for (const Report& r : reports)
    EXPECT_THAT(html, HasSubstr(escapeMarkup(r.name, Markup::html)));

  // The overview shows the time first and the mean beside it, as the console does.
  const std::size_t overview = html.find("<table class=\"overview\">");
  ASSERT_NE(overview, std::string::npos);
  EXPECT_THAT(html.substr(overview, html.find("</thead>", overview) - overview),
              HasSubstr("<th>benchmark</th><th>time</th><th class=\"r2\">R²</th><th>mean</th>"));
  for (const Report& r : reports) {
    const std::size_t row = html.find(escapeMarkup(r.name, Markup::html) + "</a>", overview);
    ASSERT_NE(row, std::string::npos);
    const std::string cells = html.substr(row, html.find("</tr>", row) - row);
    // The angle brackets tie the match to the full text of an element, so part of a longer text
    // cannot match. Both searches take the first hit, so a fixture whose time and mean format to
    // the same text would fail the order check below.
    const std::size_t time = cells.find(">" + formatTime(r.time.point) + "<");
    const std::size_t mean = cells.find(">" + formatTime(r.mean.point) + "<");
    ASSERT_NE(time, std::string::npos) << cells;
    ASSERT_NE(mean, std::string::npos) << cells;
    EXPECT_LT(time, mean) << cells;
  }
}

// The first usable name wins, trimmed at both ends, and other keys serve where "model name" is
// missing. A bare model number such as 85 is not taken as a name, and a malformed byte becomes
// U+FFFD.
TEST(RunContext, NamesTheProcessorAsCpuinfoDoes) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"processor\t: 0\nvendor_id\t: X\nmodel name\t: Example CPU @ 3.00GHz  \nflags\t: a\n"
       "processor\t: 1\nmodel name\t: Example CPU @ 3.00GHz\n",
       "Example CPU @ 3.00GHz"},
      {"processor\t: 0\nHardware\t: Board rev 2\n", "Board rev 2"},
      {"system type\t\t: box\ncpu model\t\t: Core v1\n", "Core v1"},
      {"model name\t:\nmodel\t: 85\n", std::nullopt},  // an empty name and a number only
      {"", std::nullopt},
      {"model name\t: bad \xff byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& [cpuinfo, model] : cases)
    EXPECT_EQ(Files::cpuModelFromCpuinfo(cpuinfo), model) << cpuinfo;
}

// The "none" case runs the same checks with an empty list, so the files must be valid even when
// nothing was measured. The generator's names become part of the test names, which is why they are
// unique and made of letters.
INSTANTIATE_TEST_SUITE_P(Fixtures, WriteFiles,
                         ::testing::Values(FixtureCase{"tiny", FilesTest::tinyReports()},
                                           FixtureCase{"large", FilesTest::largeReports()},
                                           FixtureCase{"none", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteFilesEscaping, TheAwkwardNameIsEscapedInTheReport) {
  ScratchDir dir;
  Config config;
  config.reportFile = dir.file("report.html");
  writeFiles(config, FilesTest::tinyReports());
  const std::string html = FilesTest::readFile(*config.reportFile);
  // The literal is split before the "d" because a hex escape takes in as many hex digits as
  // follow: "\xBDd" would be read as one oversized character.
  EXPECT_THAT(html, HasSubstr("<h2>a&lt;b&gt;&amp;&quot;c&#39;\xEF\xBF\xBD"
                              "d</h2>"));
  EXPECT_THAT(html, Not(HasSubstr("a<b>")));
  EXPECT_EQ(html.find('\x01'), std::string::npos);
  EXPECT_THAT(dir.entries(), ElementsAre("report.html")) << "only the named file is written";
}

TEST(WriteFilesTemplates, ACustomTemplateRendersTheDocumentedVariables) {
  ScratchDir dir;
  // Covers dotted names, lists inside lists and the raw {{{json}}} form in one template. A
  // benchmark renders as a single line, so the test can compare that line as a whole.
  FilesTest::writeFile(
      dir.file("custom.mustache"),
      "{{driver.name}} {{driver.version}} {{benchmarkCount}} "
      "{{config.confidencePercent}} {{config.resamples}}\n"
      "{{#benchmarks}}{{number}}|{{id}}|{{name}}|{{mean.point}}|{{mean.pointValue}}|"
      "{{stdDev.upperValue}}|{{outliers.total}}|{{variance.label}}|{{sampleCount}}|"
      "{{#regressions}}{{responder}}~{{predictors}}~"
      "{{#coefficients}}{{predictor}}={{point}};{{/coefficients}}{{/regressions}}|"
      "{{#samples}}{{index}}:{{iters}}:{{time}}:{{outlier}};{{/samples}}\n"
      "{{/benchmarks}}<script>const data = {{{json}}};</script>\n");
  Config config;
  config.reportFile = dir.file("out.txt");
  config.templateName = dir.file("custom.mustache");
  const std::vector<Report> reports = FilesTest::tinyReports();
  writeFiles(config, reports);
  const std::string out = FilesTest::readFile(*config.reportFile);

  const Report& r = reports[0];
  // Built by hand in the order of the template's fields. The undefined upper bound of the standard
  // deviation prints as null through its Value name, while the undefined coefficient of allocated
  // prints as n/a. Sample indexes start at 1, unlike the batch numbers of the raw data, and
  // nothing stands between the last colon and the semicolon because these samples have no outlier
  // label.
  const std::string expectedLine =
      "0|benchmark-0|a&lt;b&gt;&amp;&quot;c&#39;\xEF\xBF\xBD"
      "d|" +
      formatTime(r.mean.point) + "|" + jsonNumber(r.mean.point) +
      "|null|0|severely inflated|3|time~iters, allocated~iters=4e-06;allocated=n/a;|1:" +
      std::to_string(r.measured[0].iters) + ":" + formatTime(r.samples[0]) +
      ":;2:" + std::to_string(r.measured[1].iters) + ":" + formatTime(r.samples[1]) +
      ":;3:" + std::to_string(r.measured[2].iters) + ":" + formatTime(r.samples[2]) + ":;\n";
  // The numbers come from the two reports and from defaults the config does not override: a
  // confidence level of 0.95 shown as 95%, and 1000 resamples.
  EXPECT_THAT(
      out, HasSubstr("morvent benchmark driver " + std::string(driverVersion()) + " 2 95% 1000\n"));
  EXPECT_THAT(out, HasSubstr(expectedLine));

  // {{{json}}} is the JSON summary, safe inside a script element.
  const std::size_t start = out.find("const data = ") + 13;
  const std::string jsonText = out.substr(start, out.find(";</script>") - start);
  // A literal "</script>" in a name would end the element early. The first report's name contains
  // "<", so this check has something to catch, and the comparison below shows that parsing
  // restores the character.
  EXPECT_EQ(jsonText.find('<'), std::string::npos);
  const json summary = json::parse(jsonText);
  EXPECT_EQ(summary["benchmarks"][0]["name"], FilesTest::awkwardName);
}

// A benchmark whose analysis failed keeps its place in every file: its batches, its samples and
// the reason, and no estimate that could be taken for a measurement.
TEST(WriteFilesFailures, AFailedAnalysisIsKeptInEveryFile) {
  // The angle brackets and the line break are there to be escaped: the reason has to survive JSON,
  // XML and HTML unchanged.
  const std::string why =
      "regression allocated:iters: the responder is <the same>\nin every sample";
  const Report measured = makeReport(0, "broken & gone", 5, 3e-3, 21);
  // The failed report is built from the batches of a good one, so measured.samples can serve as
  // the expected samples below.
  const std::vector<Report> reports{failedReport(0, measured.name, measured.measured, why),
                                    makeReport(1, "plain", 3, 2e-3, 8)};
  ScratchDir dir;
  const Config config = allFiles(dir);
  writeFiles(config, reports);

  const json summary = read("json", *config.jsonFile);
  ASSERT_EQ(summary["benchmarks"].size(), 2u);
  const json& failed = summary["benchmarks"][0];
  std::vector<std::string> keys;
  for (const auto& item : failed.items())
    keys.push_back(item.key());
  // The key set is exact. Estimates must be absent from a failed benchmark, not present as null,
  // so a consumer cannot mistake one for an undefined measurement.
  EXPECT_THAT(keys, ::testing::UnorderedElementsAre("number", "name", "error", "samples"));
  EXPECT_EQ(failed["name"], measured.name);
  EXPECT_EQ(failed.value("error", json()), why);
  ASSERT_EQ(failed["samples"].size(), measured.samples.size());
  for (std::size_t s = 0; s < measured.samples.size(); ++s)
    expectNumber(failed["samples"][s], measured.samples[s], "sample");
  EXPECT_TRUE(summary["benchmarks"][1].contains("error"));
  // The default differs from null on purpose of the check: a missing key yields "absent" and
  // fails, where a null default would hide it.
  EXPECT_EQ(summary["benchmarks"][1].value("error", json("absent")), nullptr);
  expectEstimate(summary["benchmarks"][1]["mean"], reports[1].mean, "mean");

  expectRawData(read("raw", *config.rawDataFile), reports);

  const json junit = read("junit", *config.junitFile);
  const json& suite = junit["suites"][0];
  EXPECT_EQ(suite["tests"], 2);
  EXPECT_EQ(suite["errors"], 1);
  EXPECT_EQ(suite["cases"][0]["name"], measured.name);
  EXPECT_EQ(suite["cases"][0]["error"], why);
  EXPECT_THAT(suite["cases"][0]["systemOut"].get<std::string>(),
              HasSubstr("analysis failed: " + why));
  EXPECT_EQ(suite["cases"][1]["error"], nullptr);

  const std::string html = FilesTest::readFile(*config.reportFile);
  EXPECT_THAT(html, Not(HasSubstr("No benchmarks were run")));
  EXPECT_THAT(html, HasSubstr("The analysis failed: " + escapeMarkup(why, Markup::html)));
  for (const double sample : measured.samples)
    EXPECT_THAT(html, HasSubstr("<td>" + formatTime(sample) + "</td>"));
  EXPECT_EQ(read("static", *config.reportFile)["external"], json::array());
  // With two reports the formula for successful runs would give 5. The failed one adds none, which
  // leaves 1 for the run and 2 for "plain".
  EXPECT_EQ(read("dom", *config.reportFile)["charts"].size(), 1 + 2u)
      << "no fit and no density are drawn for the failed one";

  // A template of its own tells the two apart by the documented names.
  FilesTest::writeFile(dir.file("mine.mustache"),
                       "{{#benchmarks}}{{name}}={{#failed}}failed: {{{error}}}{{/failed}}"
                       "{{^failed}}{{mean.point}}{{/failed}};{{/benchmarks}}");
  Config custom;
  custom.reportFile = dir.file("mine.txt");
  custom.templateName = dir.file("mine.mustache");
  writeFiles(custom, reports);
  // Shows both tag forms: {{name}} escapes the ampersand to &amp;, while {{{error}}} leaves "<the
  // same>" and the line break as they are. The {{^failed}} section renders for the successful
  // report alone.
  EXPECT_EQ(
      FilesTest::readFile(*custom.reportFile),
      "broken &amp; gone=failed: " + why + ";plain=" + formatTime(reports[1].mean.point) + ";");
}

// Tabs and line ends are characters that a name in an XML attribute can carry only as character
// references: written as they are, a reader would see spaces, and removed, the words run
// together.
TEST(WriteFilesEscaping, JUnitWritesTabsAndLineEndsInNamesAsCharacterReferences) {
  ScratchDir dir;
  Config config;
  config.junitFile = dir.file("junit.xml");
  std::vector<Report> reports{makeReport(0, "newline\nand\ttab\r\nend\x01", 3, 1e-3, 5)};
  writeFiles(config, reports);
  const std::string xml = FilesTest::readFile(*config.junitFile);
  // The leading space keeps the match from starting inside classname="...". CR and LF get a
  // reference of their own, &#13; and &#10;, while \x01 is dropped because XML 1.0 has no way to
  // write it.
  EXPECT_THAT(xml, HasSubstr(" name=\"newline&#10;and&#9;tab&#13;&#10;end\""));
  EXPECT_EQ(read("junit", *config.junitFile)["suites"][0]["cases"][0]["name"],
            "newline\nand\ttab\r\nend");
}

// Expects writeFiles to fail with a message holding each of `fragments`.
void expectFailure(const Config& config, const std::vector<std::string>& fragments) {
  // Only FileError counts as the expected failure. Another exception type passes through and fails
  // the calling test.
  try {
    writeFiles(config, FilesTest::tinyReports());
    ADD_FAILURE() << "writeFiles did not fail";
  } catch (const FileError& error) {
    for (const std::string& f : fragments)
      EXPECT_THAT(error.what(), HasSubstr(f));
  }
}

TEST(WriteFilesTemplates, ATemplateFaultNamesTheTemplateAndLeavesNoReport) {
  ScratchDir dir;
  FilesTest::writeFile(dir.file("broken.mustache"), "<p>\n{{#benchmarks}}{{name}}\n");
  FilesTest::writeFile(dir.file("typo.mustache"), "{{#benchmarks}}{{nmae}}{{/benchmarks}}");
  const std::vector<std::pair<std::string, std::string>> cases{
      {dir.file("absent.mustache"),
       "cannot read template \"" + dir.file("absent.mustache") + "\": No such file or directory"},
      {dir.file("broken.mustache"), "template \"" + dir.file("broken.mustache") +
                                        "\": Unclosed section \"benchmarks\" at line 2"},
      {dir.file("typo.mustache"),
       "template \"" + dir.file("typo.mustache") + "\": unknown name \"nmae\""},
  };
  for (const auto& [templatePath, message] : cases) {
    SCOPED_TRACE(templatePath);
    // The output directory is new for each case and separate from the one with the templates, so
    // its listing shows just what this call wrote.
    ScratchDir out;
    Config config;
    config.reportFile = out.file("report.html");
    config.jsonFile = out.file("summary.json");
    config.templateName = templatePath;
    expectFailure(config, {message});
    EXPECT_THAT(out.entries(), ElementsAre("summary.json"))
        << "no report, but the other files are written";
  }
}

TEST(WriteFilesErrors, EveryFailedFileIsReportedAndTheOthersAreWritten) {
  ScratchDir dir;
  Config config;
  config.rawDataFile = dir.file("raw.jsonl");
  config.jsonFile = dir.file("missing/summary.json");
  // On Linux, /dev/full can be opened but refuses writes with "No space left on device". The path
  // above already fails on opening, so the two cover an early and a late error, and a single
  // exception must report both.
  config.junitFile = "/dev/full";
  expectFailure(config, {"cannot write \"" + dir.file("missing/summary.json") +
                             "\": No such file or directory",
                         "cannot write \"/dev/full\": No space left on device"});
  EXPECT_THAT(dir.entries(), ElementsAre("raw.jsonl"));
  EXPECT_EQ(read("raw", dir.file("raw.jsonl")).size(), 6u);
}

TEST(WriteFilesErrors, NoNamedFileMeansNothingIsWritten) {
  ScratchDir dir;
  Config config;
  config.templateName = dir.file("absent.mustache");  // unused without a report file
  // An attempt to read the template would throw, as the absent template does in the test of
  // template faults. Returning quietly shows that the template is left alone when no report is
  // asked for.
  EXPECT_NO_THROW(writeFiles(config, FilesTest::tinyReports()));
  EXPECT_TRUE(dir.entries().empty());
}

// The README's table of template variables is the dialect's contract: every name it lists must
// render, and a template using all of them together must need nothing else.
TEST(WriteFilesTemplates, EveryVariableTheReadmeListsIsDefined) {
  const std::string readme = FilesTest::readFile(MORVENT_FILES_README);
  const std::size_t begin = readme.find("## Template variables");
  ASSERT_NE(begin, std::string::npos);
  // The section ends at the next second-level heading. If there is none, the length is huge and
  // substr stops at the end of the text.
  const std::string section = readme.substr(begin, readme.find("\n## ", begin + 1) - begin);
  const std::regex row(R"(\n\| `([A-Za-z0-9_.\[\]]+)` \|)");
  std::string templateText;
  int names = 0;
  for (auto it = std::sregex_iterator(section.begin(), section.end(), row);
       it != std::sregex_iterator(); ++it, ++names) {
    // "benchmarks[].samples[].index" becomes
    // "{{#benchmarks}}{{#samples}}{{index}}{{/samples}}{{/benchmarks}}".
    std::string path = (*it)[1];
    std::vector<std::string> lists;
    // Cuts the path at each "[]." and stores the list names from the outside in. For
    // "benchmarks[].samples[].index" the lists become benchmarks and samples, and path ends as
    // index.
    for (std::size_t cut; (cut = path.find("[].")) != std::string::npos;) {
      lists.push_back(path.substr(0, cut));
      path = path.substr(cut + 3);
    }
    std::string tag = "{{{" + path + "}}}";
    // Runs backwards so that the innermost list wraps the tag first: samples goes round index,
    // then benchmarks goes round both.
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
      tag = "{{#" + *list + "}}" + tag + "{{/" + *list + "}}";
    }
    templateText += tag + "\n";
  }
  // Guards against an empty pass: if the pattern matched no rows, the template would be empty and
  // would render without an error.
  EXPECT_GT(names, 60) << "the table was found and read";

  ScratchDir dir;
  FilesTest::writeFile(dir.file("all.mustache"), templateText);
  Config config;
  config.reportFile = dir.file("all.txt");
  config.templateName = dir.file("all.mustache");
  // An undefined name makes writeFiles throw, as the misspelled one does in the test of template
  // faults, so a quiet return is the proof. The template text is printed on failure to help find
  // the row at fault.
  EXPECT_NO_THROW(writeFiles(config, FilesTest::tinyReports())) << templateText;
}

}  // namespace
}  // namespace FilesTest
