// Writing every output file of a run of 2 benchmarks x 200 samples should take well under 50 ms;
// the render benchmarks show where the time goes, without the file system.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Fixtures.hpp"
#include "bench/driver/files/Files.hpp"
#include "bench/driver/files/HtmlReport.hpp"
#include "bench/driver/files/JUnit.hpp"
#include "bench/driver/files/JsonSummary.hpp"
#include "bench/driver/files/RawData.hpp"
#include "bench/driver/files/RunContext.hpp"

namespace {

using namespace Bench;

// The reports are built on the first call and kept for the life of the process; later calls only
// return a reference, so every benchmark here works on the same data.
const std::vector<Report>& reports() {
  static const std::vector<Report> fixture = FilesTest::largeReports();
  return fixture;
}

void writeAllFiles(benchmark::State& state) {
  // mkdtemp overwrites the six X's in place, so the name must be a writable string, and from then
  // on `dir` holds the name of the new directory.
  std::string dir = (std::filesystem::temp_directory_path() / "morvent-perf-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  Config config;
  // All four paths lie in the new directory, so the size sum and the removal below cover them
  // together.
  config.rawDataFile = dir + "/raw.jsonl";
  config.reportFile = dir + "/report.html";
  config.jsonFile = dir + "/summary.json";
  config.junitFile = dir + "/junit.xml";
  for (auto _ : state)
    writeFiles(config, reports());
  // Sizes are read once, after the timed loop, and taken as one iteration's output: 3 MB in the
  // directory after 10 iterations counts as 30 MB processed.
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    bytes += entry.file_size();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  std::filesystem::remove_all(dir);
}
BENCHMARK(writeAllFiles)->Unit(benchmark::kMillisecond);

void renderRawData(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Files::renderRawData(reports()));
}
BENCHMARK(renderRawData)->Unit(benchmark::kMillisecond);

void renderJsonSummary(benchmark::State& state) {
  const Files::RunContext context = Files::currentRunContext();
  for (auto _ : state) {
    // Building the summary is timed together with turning it into text; only the run context is
    // made beforehand.
    benchmark::DoNotOptimize(
        Files::renderJsonSummary(Files::summaryJson(Config{}, reports(), context)));
  }
}
BENCHMARK(renderJsonSummary)->Unit(benchmark::kMillisecond);

void renderJUnit(benchmark::State& state) {
  const Files::RunContext context = Files::currentRunContext();
  for (auto _ : state)
    benchmark::DoNotOptimize(Files::renderJUnit(reports(), context));
}
BENCHMARK(renderJUnit)->Unit(benchmark::kMillisecond);

// Context, template and summary are prepared before the loop, so the time is that of the HTML
// rendering alone, without the summary's construction that renderJsonSummary includes.
void renderReport(benchmark::State& state) {
  const Files::RunContext context = Files::currentRunContext();
  const Files::TemplateSource source = Files::loadTemplate("default");
  const Files::Json summary = Files::summaryJson(Config{}, reports(), context);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Files::renderReport(source, Config{}, reports(), context, summary));
  }
}
BENCHMARK(renderReport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
