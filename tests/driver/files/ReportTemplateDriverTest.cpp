// The driver's entry with a report file: the template is loaded and checked whole before the
// first benchmark runs, so a faulty one costs no measuring and leaves no file behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../DriverTesting.hpp"
#include "Support.hpp"
#include "bench/driver/files/Files.hpp"

namespace FilesTest {

using namespace Bench;
namespace {

using namespace DriverTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The templates and the requested outputs live in separate scratch directories, so anything found
// in the output directory was written by the run itself. All three kinds of output are requested,
// to show that none of them is started early.
TEST(ReportTemplateBeforeMeasuring, AFaultyTemplateStopsTheRunBeforeAnyBenchmark) {
  ScratchDir dir;
  writeFile(dir.file("unclosed.mustache"), "<p>\n{{#benchmarks}}{{name}}\n");
  // The misspelt name sits in a section that renders only with --regress.
  writeFile(dir.file("unrendered.mustache"),
            "{{#benchmarks}}\n{{#regressions}} {{respnder}}{{/regressions}}\n"
            "{{/benchmarks}}\n");
  writeFile(dir.file("stray.mustache"), "{{#benchmarks}}{{name}}\n  {{/mean}}\n");
  // The positions count from 1: "{{#regressions}}" takes 16 columns and a blank the 17th, so the
  // misspelt tag starts at column 18. absent.mustache is deliberately never written, which makes
  // loading fail before any parsing.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"unclosed.mustache", "Unclosed section \"benchmarks\" at line 2, column 1"},
      {"unrendered.mustache", "unknown name \"respnder\" at line 2, column 18"},
      {"stray.mustache", "Unopened section \"mean\" at line 2, column 3"},
      {"absent.mustache", "No such file or directory"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    // A new directory, clock and batch list for each case keep one case's traces from showing up
    // in the next.
    ScratchDir out;
    FakeClock clock;
    FakeMeter meter(clock);
    std::vector<std::int64_t> batches;
    const RunResult result =
        runWith({fakeBenchmark("exact", clock, kCostUnit, &batches)},
                {"-L", "0.1", "-t", dir.file(name), "-o", out.file("report.html"), "--csv",
                 out.file("summary.csv"), "--json", out.file("summary.json")},
                meter);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("morvent-bench: "));
    EXPECT_THAT(result.err, HasSubstr("template \"" + dir.file(name) + "\": " + message));
    EXPECT_THAT(result.out, IsEmpty()) << "not even \"benchmarking\" is printed";
    EXPECT_THAT(batches, IsEmpty()) << "nothing is measured";
    EXPECT_THAT(out.entries(), IsEmpty()) << "no file is written, not even the CSV header";
  }
}

TEST(ReportTemplateBeforeMeasuring, ASoundTemplateIsUsedAfterMeasuring) {
  ScratchDir dir;
  writeFile(dir.file("names.mustache"),
            "{{#benchmarks}}[{{name}}{{#regressions}} {{responder}}{{/regressions}}]"
            "{{/benchmarks}}\n");
  FakeClock clock;
  FakeMeter meter(clock);
  const RunResult result = runWith(
      {fakeBenchmark("exact", clock, kCostUnit)},
      {"-v", "0", "-L", "0.1", "-t", dir.file("names.mustache"), "-o", dir.file("report.txt")},
      meter);
  EXPECT_FALSE(result.status);
  EXPECT_THAT(result.err, IsEmpty());
  // Without --regress the inner section shows nothing, so only the name stands between the
  // brackets.
  EXPECT_EQ(readFile(dir.file("report.txt")), "[exact]\n");
  // Without a report file the template is not read at all.
  const RunResult noReport =
      runWith({fakeBenchmark("exact", clock, kCostUnit)},
              {"-v", "0", "-L", "0.1", "-t", dir.file("absent.mustache")}, meter);
  // The template named here does not exist, so a run that tried to load it would fail.
  EXPECT_FALSE(noReport.status);
  // The exact listing also shows that neither run left a temporary file behind.
  EXPECT_THAT(dir.entries(), ElementsAre("names.mustache", "report.txt"));
}

}  // namespace
}  // namespace FilesTest
