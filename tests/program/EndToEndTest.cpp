// The built programs from outside: morvent-bench, and morvent-bench-test (the same program with
// the test benchmarks "Failing 0", whose body fails as a count of zero does, and "Threads",
// which reports the worker count on standard error before it runs k iterations of the parallel
// loop), started with chosen arguments, environment and standard streams. Each row of the
// tables gives what the run must end with.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Version.hpp"
#include "bench/driver/Driver.hpp"
#include "bench/runtime/Heap.hpp"
#include "bench/runtime/Options.hpp"
#include "tests/runtime/Child.hpp"

// The case tables name only the fields that matter to each row; GCC 12 warns about the fields a
// designated initializer leaves to their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ProgramTest {
namespace {

using RuntimeTest::ChildResult;
using RuntimeTest::ChildSpec;
using RuntimeTest::Sink;

struct Expect {
  bool exited = true;  // false: ended by the signal in `status`
  int status = 0;
  std::optional<std::string> out;  // exact
  std::vector<std::string> outHas;
  std::optional<std::string> err;  // exact
  std::vector<std::string> errHas;
  std::optional<int> threads;  // the worker count that "Threads" reports
};

struct Case {
  const char* label;
  ChildSpec spec;
  Expect expect;
  bool needsHeapLimit = false;  // -M is not enforced under ThreadSanitizer
};

ChildSpec bench(std::vector<std::string> args, std::vector<std::string> env = {},
                Sink out = Sink::pipe) {
  return childSpec(MORVENT_BENCH_PATH, "morvent-bench", std::move(args), std::move(env), out);
}

ChildSpec testBench(std::vector<std::string> args, std::vector<std::string> env = {},
                    Sink out = Sink::pipe) {
  return childSpec(MORVENT_BENCH_TEST_PATH, "morvent-bench-test", std::move(args), std::move(env),
                   out);
}

// "Threads" with no iterations, the given words after it: it only reports the worker count.
ChildSpec threads(std::vector<std::string> more, std::vector<std::string> env = {}) {
  std::vector<std::string> args{"--iters", "0", "Threads"};
  args.insert(args.end(), more.begin(), more.end());
  return testBench(std::move(args), std::move(env));
}

struct ThreadReport {
  int threads = -1;  // the facility's thread count
  int tasks = -1;    // the threads of the process
};

std::optional<ThreadReport> threadReport(const std::string& err) {
  const auto at = err.find("threads=");
  ThreadReport report;
  if (at == std::string::npos ||
      std::sscanf(err.c_str() + at, "threads=%d tasks=%d", &report.threads, &report.tasks) != 2) {
    return std::nullopt;
  }
  return report;
}

ChildResult check(const Case& row) {
  SCOPED_TRACE(row.label);
  if (row.needsHeapLimit && !Runtime::detail::kHeapAccounting) {
    std::cout << "[ skipped  ] " << row.label << ": -M is not enforced in this build\n";
    return {};
  }
  const ChildResult result = RuntimeTest::runChild(row.spec);
  const Expect& expect = row.expect;
  RuntimeTest::expectOutcome(result, expect);
  if (expect.threads) {
    const auto report = threadReport(result.err);
    EXPECT_TRUE(report) << RuntimeTest::describe(result);
    if (report) {
      EXPECT_EQ(report->threads, *expect.threads);
    }
  }
  return result;
}

void checkAll(const std::vector<Case>& rows) {
  for (const auto& row : rows)
    check(row);
}

int machineThreads() {
  return static_cast<int>(
      std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, Runtime::kMaxThreads));
}

const std::string kSequential = "benchmarking Sequential 100,000,000\n";
const std::string kParallel = "benchmarking Parallel 100,000,000\n";
const std::string kThreadsLine = "benchmarking Threads\n";
const std::string kListing = "Parallel 100,000,000\nSequential 100,000,000\n";
const std::string kNoMatch =
    "Error: none of the specified names matches a benchmark\n"
    "Run \"morvent-bench --help\" for usage information\n";
const std::string kFullDevice =
    "morvent-bench: cannot write to standard output: No space left on device\n";

TEST(ProgramEndToEnd, WorkerCountFromTheThreeSources) {
  checkAll({
      {"built in: 4", threads({}), {.out = kThreadsLine, .threads = 4}},
      {"the environment", threads({}, {"MORVENT_RTS=-N2"}), {.threads = 2}},
      {"the environment split at white space",
       threads({}, {"MORVENT_RTS=\t-T  -N3 \n"}),
       {.threads = 3}},
      {"the command line beats the environment",
       threads({"+RTS", "-N3", "-RTS"}, {"MORVENT_RTS=-N2"}),
       {.out = kThreadsLine, .threads = 3}},
      {"a later option beats an earlier one",
       threads({"+RTS", "-N2", "-RTS", "+RTS", "-N5"}, {"MORVENT_RTS=-N7"}),
       {.threads = 5}},
      {"-N alone: the machine's processors",
       threads({"+RTS", "-N"}),
       {.threads = machineThreads()}},
      {"one thread: no workers", threads({"+RTS", "-N1"}), {.threads = 1}},
  });
}

// The workers are real threads: one more for each further thread of the count, whatever other
// threads the runtime (or a sanitizer) keeps.
TEST(ProgramEndToEnd, WorkerCountStartsThatManyThreads) {
  std::vector<ThreadReport> reports;
  for (const char* option : {"-N1", "-N3", "-N8"}) {
    const ChildResult result = check({option, threads({"+RTS", option}), {}});
    const auto report = threadReport(result.err);
    ASSERT_TRUE(report) << RuntimeTest::describe(result);
    reports.push_back(*report);
  }
  for (const auto& report : reports)
    EXPECT_EQ(report.tasks - report.threads, reports[0].tasks - reports[0].threads);
  EXPECT_EQ(reports.back().tasks - reports.front().tasks, 7);
}

TEST(ProgramEndToEnd, RuntimeSectionsAreTakenOutOfTheCommandLine) {
  checkAll({
      // The driver would refuse "-N3" if it reached it.
      {"an unclosed section at the end",
       threads({"+RTS", "-N3"}),
       {.out = kThreadsLine, .threads = 3}},
      {"a section before the driver's words",
       testBench({"+RTS", "-N2", "-RTS", "--iters", "0", "Threads"}),
       {.out = kThreadsLine, .threads = 2}},
      {"a section between the driver's words",
       testBench({"--iters", "+RTS", "-N6", "-RTS", "0", "Threads"}),
       {.out = kThreadsLine, .threads = 6}},
      {"--RTS is dropped and passes +RTS to the driver",
       bench({"--iters", "0", "--RTS", "+RTS"}),
       {.status = 64, .out = "", .err = kNoMatch}},
      {"--RTS ends a section and passes what follows",
       threads({"+RTS", "-N2", "--RTS", "-N3"}),
       {.status = 1, .out = "", .errHas = {"Invalid option `-N3'"}}},
      // "--" and the section behind it reach the driver as names; no option is set.
      {"-- passes itself and every later word",
       threads({"--", "+RTS", "-N2", "-RTS"}),
       {.out = kThreadsLine, .threads = 4}},
      {"-T is accepted", threads({"+RTS", "-T"}), {.out = kThreadsLine, .threads = 4}},
  });
}

// The runtime's own tests hold every refused option; here, that the real program refuses one from
// each source before its main action, under its own name.
TEST(ProgramEndToEnd, RefusedRuntimeOptionsEndBeforeTheMainAction) {
  const std::string hint =
      "morvent-bench: use `morvent-bench +RTS -?' for the list of runtime options\n";
  checkAll({
      {"an unknown option",
       bench({"--list", "+RTS", "-Z"}),
       {.status = 1, .out = "", .err = "morvent-bench: unknown runtime option `-Z'\n" + hint}},
      {"a malformed size in the environment",
       bench({"--list"}, {"MORVENT_RTS=-Kfoo"}),
       {.status = 1,
        .out = "",
        .errHas = {"morvent-bench: bad runtime option `-Kfoo' (in MORVENT_RTS)"}}},
      {"the runtime's option summary",
       bench({"--list", "+RTS", "-?"}),
       {.outHas = {"Usage: morvent-bench [+RTS", "-N<n>", "-K<size>", "-M<size>", "MORVENT_RTS"},
        .err = ""}},
  });
}

TEST(ProgramEndToEnd, ProgramNameIsTheLastPathComponent) {
  const auto under = [](ChildSpec spec, const char* path) {
    spec.argv0 = path;
    return spec;
  };
  checkAll({
      {"a refused option",
       under(bench({"+RTS", "-Z"}), "/some/where/renamed"),
       {.status = 1,
        .err = "renamed: unknown runtime option `-Z'\n"
               "renamed: use `renamed +RTS -?' for the list of runtime options\n"}},
      {"the driver's usage hint",
       under(bench({"seq"}), "relative/dir/renamed"),
       {.status = 64, .errHas = {"Run \"renamed --help\" for usage information\n"}}},
      {"the help text", under(bench({"--help"}), "/x/renamed"), {.outHas = {"Usage: renamed "}}},
      {"an error in a benchmark",
       under(testBench({"--iters", "1", "Failing"}), "/x/y/renamed"),
       {.status = 1, .err = "renamed: std.last: empty list\n"}},
  });
}

// What only the real program shows: its own benchmarks and the driver's texts on its standard
// output, and the status of an invalid command line as the process's own. How names select and
// how each fault is worded belong to the driver's tables (DriverTest, OptionsTest).
TEST(ProgramEndToEnd, DriverModesThroughTheProgram) {
  checkAll({
      {"list", bench({"--list"}), {.out = kListing, .err = ""}},
      {"version", bench({"--version"}), {.out = Bench::versionLine() + "\n", .err = ""}},
      {"help",
       bench({"--iters", "1", "--help"}),
       {.outHas = {"Microbenchmark suite - " + Bench::versionLine() + "\n", "Usage: morvent-bench ",
                   "Available options:", "Regression metrics (for use with --regress):"},
        .err = ""}},
      {"an invalid command line",
       bench({"--lis"}),
       {.status = 1,
        .out = "",
        .errHas = {"Invalid option `--lis'", "Did you mean this?", "Usage: morvent-bench "}}},
  });
}

TEST(ProgramEndToEnd, BothBenchmarksRunOnce) {
  checkAll({
      {"--iters 1 runs both, in list order",
       bench({"--iters", "1"}),
       {.out = kSequential + kParallel, .err = ""}},
      {"the parallel loop on the calling thread alone",
       bench({"--iters", "1", "Par", "+RTS", "-N1"}),
       {.out = kParallel, .err = ""}},
  });
}

TEST(ProgramEndToEnd, AnErrorInABenchmarkEndsTheProgram) {
  const std::string report = "morvent-bench-test: std.last: empty list\n";
  checkAll({
      {"fixed iterations",
       testBench({"--iters", "1", "Failing"}),
       {.status = 1, .out = "benchmarking Failing 0\n", .err = report}},
      {"measuring", testBench({"-L", "0.1", "Failing"}), {.status = 1, .err = report}},
      {"on the smallest call stack",
       testBench({"--iters", "1", "Failing", "+RTS", "-K1k"}),
       {.status = 1, .out = "benchmarking Failing 0\n", .errHas = {report}}},
  });
}

TEST(ProgramEndToEnd, RuntimeLimits) {
  checkAll({
      // The loops keep one board and nest no calls: 99,999,999 steps fit in the smallest stack
      // (a sanitizer may warn on standard error that it is small).
      {"both benchmarks on the smallest call stack",
       bench({"--iters", "1", "+RTS", "-K1k"}),
       {.out = kSequential + kParallel}},
      {"a tiny heap limit",
       bench({"--iters", "1", "Seq", "+RTS", "-M1"}),
       {.status = 251,
        .out = "",
        .err = "morvent-bench: Heap exhausted;\n"
               "morvent-bench: Current maximum heap size is 1 bytes (0 MB).\n"
               "morvent-bench: Use `+RTS -M<size>' to increase it.\n"},
       true},
      // ... and in little memory.
      {"the sequential loop in 64 KiB of heap",
       bench({"--iters", "1", "Seq", "+RTS", "-M64k"}),
       {.out = kSequential, .err = ""},
       true},
      {"the parallel loop in 1 MiB of heap",
       bench({"--iters", "1", "Par", "+RTS", "-M1m"}),
       {.out = kParallel, .err = ""},
       true},
  });
}

TEST(ProgramEndToEnd, StandardOutputFailures) {
  checkAll({
      {"closed pipe: list", bench({"--list"}, {}, Sink::closedPipe), {.err = ""}},
      {"closed pipe: help", bench({"--help"}, {}, Sink::closedPipe), {.err = ""}},
      {"closed pipe: a run", bench({"--iters", "1", "Seq"}, {}, Sink::closedPipe), {.err = ""}},
      {"full device: list",
       bench({"--list"}, {}, Sink::devFull),
       {.status = 1, .err = kFullDevice}},
      {"full device: version",
       bench({"--version"}, {}, Sink::devFull),
       {.status = 1, .err = kFullDevice}},
      {"full device: help is no success",
       bench({"--help"}, {}, Sink::devFull),
       {.status = 1, .err = kFullDevice}},
      {"full device: a run",
       bench({"--iters", "1"}, {}, Sink::devFull),
       {.status = 1, .err = kFullDevice}},
      {"full device: a failure status stays",
       bench({"seq"}, {}, Sink::devFull),
       {.status = 64, .err = kNoMatch}},
  });
}

TEST(ProgramEndToEnd, InterruptDuringARunEndsBySigint) {
  // A run of the parallel loop far longer than the test, interrupted once it is under way.
  ChildSpec spec = testBench({"--iters", "1000000000", "Threads"});
  spec.interruptWhenErrHas = "tasks=";
  const ChildResult result = check({"interrupted", spec, {.exited = false, .status = SIGINT}});
  // Standard output is a pipe, so its line reached it through the flush before the end.
  EXPECT_EQ(result.out, kThreadsLine);
  EXPECT_TRUE(result.err.starts_with("threads=4 tasks=")) << result.err;
}

}  // namespace
}  // namespace ProgramTest
