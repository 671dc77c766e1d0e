// The driver's entry end to end: command lines against fake benchmarks on a fake clock, with the
// exit status and both streams checked together.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "DriverTesting.hpp"
#include "bench/common/Format.hpp"
#include "bench/common/Version.hpp"
#include "bench/driver/Options.hpp"

namespace DriverTest {

using namespace Bench;
namespace {

using ::testing::ContainsRegex;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

namespace fs = std::filesystem;

const char* const kSequential = "Sequential 100,000,000";
const char* const kParallel = "Parallel 100,000,000";
// Goes with status 64 when names were given and none of them selects a benchmark.
const std::string kNoMatch =
    "Error: none of the specified names matches a benchmark\n"
    "Run \"morvent-bench --help\" for usage information\n";

// The program's two benchmarks, in its order, with batches of known cost.
class DriverEntry : public ::testing::Test {
 protected:
  // Uses the fixture's own benchmarks, clock and meter, so a test may change benchmarks_ before
  // the call. Several runs in one test share the clock and the batch lists, which have to be
  // cleared between runs if each is to be judged alone.
  RunResult run(const std::vector<std::string>& args, Encoding encoding = Encoding::utf8) {
    return runWith(benchmarks_, args, meter_, encoding);
  }
  std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    // The search resumes one character after each hit, so overlapping occurrences count as well:
    // "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  }

  // Members are initialised in the order of declaration. clock_ has to precede meter_ and
  // benchmarks_, whose initialisers use it, and the two batch lists have to precede benchmarks_,
  // which is handed their addresses.
  FakeClock clock_;
  FakeMeter meter_{clock_};
  // The iteration count of each batch that ran, in order; an empty list means that the benchmark
  // was never started.
  std::vector<std::int64_t> sequentialBatches_;
  std::vector<std::int64_t> parallelBatches_;
  // kCostUnit is 976.5625 μs, which is 2^-10 s, so an iteration costs 62.5 ms here and 15.625 ms
  // in the parallel one. Powers of two are exact in a double, which keeps rounding out of the
  // expected figures.
  std::vector<Benchmark> benchmarks_{
      fakeBenchmark(kSequential, clock_, 64 * kCostUnit, &sequentialBatches_),
      fakeBenchmark(kParallel, clock_, 16 * kCostUnit, &parallelBatches_)};
};

TEST_F(DriverEntry, HandlesTheCommandLinesOfTheProgram) {
  struct Case {
    std::vector<std::string> args;
    // Empty when the driver returns without asking for an exit status. That is distinct from an
    // explicit 0, which --help gives.
    std::optional<int> status;
    bool runsSequential;
    bool runsParallel;
    std::string err;  // exactly, or the start of it for an invalid command line
  };
  // By default a name is a case-sensitive prefix, so "Seq" selects and "seq" does not. "pattern"
  // finds the text anywhere in the name and "ipattern" also ignores case, while a glob has to
  // cover the whole name: "*,000" matches both, "Seq" neither. One name that matches is enough for
  // a run, but a malformed glob stops it even after a good one.
  const Case cases[] = {
      {{}, std::nullopt, true, true, ""},
      {{"Seq"}, std::nullopt, true, false, ""},
      {{"seq"}, 64, false, false, kNoMatch},
      {{"Seq", "seq"}, std::nullopt, true, false, ""},
      {{"-m", "ipattern", "seq"}, std::nullopt, true, false, ""},
      {{"--match", "pattern", "100"}, std::nullopt, true, true, ""},
      {{"--match", "PAT", "100"}, std::nullopt, true, true, ""},
      {{"-m", "glob", "*,000"}, std::nullopt, true, true, ""},
      {{"-m", "glob", "P*"}, std::nullopt, false, true, ""},
      {{"-m", "glob", "Seq"}, 64, false, false, kNoMatch},
      {{"-m", "glob", "[Seq"},
       64,
       false,
       false,
       "Error: glob pattern \"[Seq\": unterminated character class\n"
       "Run \"morvent-bench --help\" for usage information\n"},
      {{"-m", "glob", "P*", "[x"},
       64,
       false,
       false,
       "Error: glob pattern \"[x\": unterminated character class\n"
       "Run \"morvent-bench --help\" for usage information\n"},
      // An invalid command line: the parser's message (its table is in OptionsTest), a blank
      // line and the usage, whatever kind of fault it is.
      {{"--ci", "1"}, 1, false, false, "option --ci: 1 is outside range (0.001, 0.999)\n\n"},
      {{"--lis"}, 1, false, false, "Invalid option `--lis'\n\nDid you mean this?\n    --list\n\n"},
      {{"-n"}, 1, false, false, "The option `-n` expects an argument.\n\n"},
      // The words that follow a runtime section's "--" reach the driver as names.
      {{"--", "+RTS", "-N2", "-RTS"}, 64, false, false, kNoMatch},
  };
  for (const Case& c : cases) {
    // Without this, the batches of an earlier case would make a benchmark look as if it had run in
    // this one.
    sequentialBatches_.clear();
    parallelBatches_.clear();
    RunResult result = run(c.args);
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.status, c.status) << args;
    EXPECT_EQ(!sequentialBatches_.empty(), c.runsSequential) << args;
    EXPECT_EQ(!parallelBatches_.empty(), c.runsParallel) << args;
    // Status 1 marks a command line that the parser refused. The long usage text follows the
    // message, so only the start, the first usage line and the end are compared; for every other
    // outcome, 64 included, the error stream has to match in full.
    if (c.status == 1) {
      EXPECT_THAT(result.err, StartsWith(c.err)) << args;
      EXPECT_THAT(result.err, HasSubstr("\n\nUsage: morvent-bench [-I|--ci CI]")) << args;
      EXPECT_THAT(result.err, EndsWith("[--version]\n")) << args;
    } else {
      EXPECT_EQ(result.err, c.err) << args;
    }
    // Each case with a status stops before a benchmark starts, so standard output stays empty. The
    // others print one heading per selected benchmark.
    if (c.status) {
      EXPECT_THAT(result.out, IsEmpty()) << args;
    } else {
      EXPECT_EQ(count(result.out, "benchmarking "),
                (c.runsSequential ? 1u : 0u) + (c.runsParallel ? 1u : 0u))
          << args;
    }
  }
}

// The names are given in the opposite order on purpose: they only select, and the order of
// benchmarks_ decides what runs first.
TEST_F(DriverEntry, RunsTheSelectedBenchmarksInListOrder) {
  RunResult result = run({"Par", "Seq"});
  EXPECT_FALSE(result.status);
  std::size_t first = result.out.find("benchmarking Sequential 100,000,000\n");
  std::size_t second = result.out.find("benchmarking Parallel 100,000,000\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

TEST_F(DriverEntry, ListsTheNamesSortedByCharacterCode) {
  benchmarks_.push_back(fakeBenchmark("lower case", clock_, kCostUnit));
  benchmarks_.push_back(fakeBenchmark("Zeta", clock_, kCostUnit));
  // Places the sort order beyond ASCII: capitals come before small letters ('Z' is 5A, 'l' is 6C),
  // and μ, encoded as CE BC, comes last, which a comparison of signed bytes would get wrong.
  benchmarks_.push_back(fakeBenchmark("\u03bc-bench", clock_, kCostUnit));
  for (const char* option : {"--list", "-l"}) {
    RunResult result = run({option});
    EXPECT_FALSE(result.status);
    EXPECT_EQ(result.out,
              "Parallel 100,000,000\nSequential 100,000,000\nZeta\nlower case\n\u03bc-bench\n");
    EXPECT_THAT(result.err, IsEmpty());
  }
  EXPECT_TRUE(sequentialBatches_.empty());
}

TEST_F(DriverEntry, PrintsHelpAndVersion) {
  // --help wins over the benchmark name beside it: the text is printed, the status is 0 and no
  // batch runs.
  RunResult help = run({"Seq", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, detail::helpText("morvent-bench"));
  EXPECT_THAT(help.err, IsEmpty());
  EXPECT_TRUE(sequentialBatches_.empty());
  EXPECT_EQ(run({"-h"}).status, 0);

  RunResult version = run({"--version"});
  // Unlike --help, --version ends without an explicit status.
  EXPECT_FALSE(version.status);
  EXPECT_EQ(version.out, versionLine() + "\n");
  EXPECT_THAT(versionLine(), MatchesRegex("morvent benchmark driver [0-9]+\\.[0-9]+\\.[0-9]+"));
}

TEST_F(DriverEntry, RunsAFixedNumberOfIterationsWithoutMeasuring) {
  RunResult result = run({"--iters", "3", "Seq"});
  EXPECT_FALSE(result.status);
  EXPECT_EQ(result.out, "benchmarking Sequential 100,000,000\n");
  EXPECT_THAT(result.err, IsEmpty());
  // The count reaches the benchmark as one batch of 3, not as three batches of 1.
  EXPECT_EQ(sequentialBatches_, (std::vector<std::int64_t>{3}));
  EXPECT_TRUE(parallelBatches_.empty());

  // No name is given, so both benchmarks run. Only the parallel list is checked, because the
  // sequential one still holds the 3 from the first run. A count of 0 still calls the batch once,
  // with 0.
  RunResult quiet = run({"-n", "0", "-v", "0"});
  EXPECT_THAT(quiet.out, IsEmpty());
  EXPECT_EQ(parallelBatches_, (std::vector<std::int64_t>{0}));
}

TEST_F(DriverEntry, PrintsNothingOnStandardOutputAtVerbosityZero) {
  RunResult result = run({"-v", "0"});
  EXPECT_FALSE(result.status);
  EXPECT_THAT(result.out, IsEmpty());
  EXPECT_THAT(result.err, IsEmpty());
  // Shows that the silence comes from the verbosity and not from a run that measured nothing.
  EXPECT_FALSE(sequentialBatches_.empty());
  EXPECT_FALSE(parallelBatches_.empty());
}

// A benchmark of exactly 976.5625 μs per iteration: every statistic is known exactly.
TEST_F(DriverEntry, PrintsTheAnalysisLinesOfExactMeasurements) {
  benchmarks_ = {fakeBenchmark("exact", clock_, kCostUnit)};
  // Each batch costs exactly its iterations times kCostUnit, so the points lie on one line: R² is
  // 1, the deviation is 0 and each interval shrinks to its estimate. The slope of cpuTime over
  // iters is the same cost in seconds, 0.0009765625, shown as 0.000977.
  const std::string expected =
      "benchmarking exact\n"
      "analysing with 1000 resamples\n"
      "time                 976.6 \u03bcs   (976.6 \u03bcs .. 976.6 \u03bcs)\n"
      "                     1.000 R\u00b2   (1.000 R\u00b2 .. 1.000 R\u00b2)\n"
      "mean                 976.6 \u03bcs   (976.6 \u03bcs .. 976.6 \u03bcs)\n"
      "std dev              0 s        (0 s .. 0 s)\n"
      "cpuTime:             1.000 R\u00b2   (1.000 R\u00b2 .. 1.000 R\u00b2)\n"
      "  iters              0.000977   (0.000977 .. 0.000977)\n"
      "variance introduced by outliers: 0% (unaffected)\n"
      "\n";
  RunResult result = run({"-v", "2", "-L", "0.1", "--regress", "cpuTime:iters"});
  EXPECT_FALSE(result.status);
  EXPECT_EQ(result.out, expected);
  EXPECT_THAT(result.err, IsEmpty());

  // At the default verbosity the resampling line and the "unaffected" variance line are left out,
  // while the estimates stay the same.
  RunResult normal = run({"-L", "0.1"});
  EXPECT_EQ(normal.out,
            "benchmarking exact\n"
            "time                 976.6 \u03bcs   (976.6 \u03bcs .. 976.6 \u03bcs)\n"
            "                     1.000 R\u00b2   (1.000 R\u00b2 .. 1.000 R\u00b2)\n"
            "mean                 976.6 \u03bcs   (976.6 \u03bcs .. 976.6 \u03bcs)\n"
            "std dev              0 s        (0 s .. 0 s)\n"
            "\n");

  // Padding counts characters, not bytes, and fills the first column to 11: "1.000 R²" has 8
  // characters and takes three spaces, "1.000 R^2" has 9 and takes two. Both encodings therefore
  // align.
  RunResult ascii = run({"-L", "0.1"}, Encoding::ascii);
  EXPECT_THAT(ascii.out, HasSubstr("time                 976.6 us   (976.6 us .. 976.6 us)\n"));
  EXPECT_THAT(ascii.out, HasSubstr("                     1.000 R^2  (1.000 R^2 .. 1.000 R^2)\n"));
}

// The files record the command line that the driver was given, under the program's name.
TEST_F(DriverEntry, HandsItsCommandLineToTheFiles) {
  // The process id in the name keeps test processes that run at the same time from sharing the
  // file.
  const std::filesystem::path json =
      std::filesystem::temp_directory_path() /
      ("morvent-driver-" + std::to_string(::getpid()) + "-summary.json");
  const std::vector<std::string> args{"-L", "0.1", "--json", json.string(), "-v", "0", "Seq"};
  RunResult result = run(args);
  EXPECT_FALSE(result.status);
  std::ifstream in(json);
  // With exceptions turned off, a malformed file yields a discarded value instead of a throw, so
  // the file is removed before the assertion below can end the test.
  const nlohmann::json summary = nlohmann::json::parse(in, nullptr, false);
  std::filesystem::remove(json);
  ASSERT_FALSE(summary.is_discarded());
  std::vector<std::string> expected{"morvent-bench"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(summary["context"]["commandLine"], nlohmann::json(expected));
  EXPECT_GE(summary["context"]["durationSeconds"].get<double>(), 0.0);
}

TEST_F(DriverEntry, AddsTheConfidenceLevelToEveryEstimateLineUnlessItIsTheDefault) {
  benchmarks_ = {fakeBenchmark("exact", clock_, kCostUnit)};
  RunResult result = run({"--ci", "0.99", "-L", "0.1", "--regress", "cycles:iters"});
  std::istringstream lines(result.out);
  std::size_t estimateLines = 0;
  for (std::string line; std::getline(lines, line);) {
    // Only lines with an interval contain " .. "; headings and blank lines are skipped.
    if (line.find(" .. ") == std::string::npos) continue;
    ++estimateLines;
    EXPECT_THAT(line, EndsWith(", ci 0.990)")) << line;
  }
  // The six are time and its R², mean, standard deviation, and the regression's R² and iters
  // coefficient.
  EXPECT_EQ(estimateLines, 6u);
  // The default configuration's level adds nothing; the same level given on the command line is
  // stored as 1 − 0.95, not exactly the default's 0.05, and is shown.
  EXPECT_THAT(run({"-L", "0.1"}).out, ::testing::Not(HasSubstr(", ci ")));
  EXPECT_THAT(run({"-I", "0.95", "-L", "0.1"}).out, HasSubstr(", ci 0.950)\n"));
}

TEST_F(DriverEntry, ReportsOutliersAndTheirEffectOnTheVariance) {
  // Every seventh batch takes three times as long per iteration.
  int batch = 0;
  Benchmark spiky;
  spiky.name = "spiky";
  spiky.batch = [&](const Environment&, std::int64_t k) {
    // The counter goes up before the test, so batches 7, 14, 21 and so on are the slow ones.
    double factor = ++batch % 7 == 0 ? 3.0 : 1.0;
    clock_.advance(factor * kCostUnit * static_cast<double>(k));
  };
  benchmarks_ = {spiky};
  RunResult verbose = run({"-v", "2", "-L", "1"});
  // The number of outliers is left open; the pattern fixes the form of the lines, their severity
  // class and the blank line that ends the report.
  EXPECT_THAT(
      verbose.out,
      ContainsRegex("\nfound [0-9]+ outliers among [0-9]+ samples \\([0-9.e+]+%\\)\n"
                    "  [0-9]+ \\([0-9.e+]+%\\) high severe\n"
                    "variance introduced by outliers: [0-9]+% \\(severely inflated\\)\n\n$"));
  // Starts the pattern of slow batches afresh, so that the second run sees it in the same phase as
  // the first.
  batch = 0;
  RunResult normal = run({"-L", "1"});
  EXPECT_THAT(normal.out, ::testing::Not(HasSubstr("outliers among")));
  // This line shows at the default verbosity here, though it did not for the exact measurements,
  // where outliers had no effect.
  EXPECT_THAT(normal.out, HasSubstr("variance introduced by outliers: "));
}

TEST_F(DriverEntry, SaysWhenMeasuringTookLongerThanTheLimit) {
  benchmarks_ = {fakeBenchmark("slow", clock_, 0.25)};  // 1 + 2 + 3 + 4 iterations: 2.5 s
  RunResult verbose = run({"-v", "2", "-L", "0.1"});
  EXPECT_THAT(verbose.out, StartsWith("benchmarking slow\nmeasurement took 2.500 s\n"
                                      "analysing with 1000 resamples\ntime "));
  // An overrun of the limit is mentioned at verbosity 2 but not at the default.
  EXPECT_THAT(run({"-L", "0.1"}).out, ::testing::Not(HasSubstr("measurement took")));
}

TEST_F(DriverEntry, WritesAnAnalysisErrorAndGoesOn) {
  // The faulty regression is reported once for each benchmark, and the run still ends without a
  // failing status. Each heading is printed with a blank line where the estimates would be.
  RunResult result = run({"-L", "0.1", "--regress", "numGcs:iters"});
  EXPECT_FALSE(result.status);
  EXPECT_EQ(result.err,
            "*** Error: regression numGcs:iters: metric \"numGcs\" is not measured by this "
            "driver\n"
            "*** Error: regression numGcs:iters: metric \"numGcs\" is not measured by this "
            "driver\n");
  EXPECT_EQ(result.out,
            "benchmarking Sequential 100,000,000\n\nbenchmarking Parallel 100,000,000\n\n");
  // Verbosity 0 silences standard output only; analysis errors still reach the error stream.
  RunResult quiet = run({"-v", "0", "-L", "0.1", "--regress", "allocated:iters"});
  EXPECT_THAT(quiet.err, StartsWith("*** Error: regression allocated:iters: metric \"allocated\""));
  EXPECT_THAT(quiet.out, IsEmpty());

  clock_.statistics = true;  // "+RTS -T": the allocation counter is read
  RunResult measured = run({"-L", "0.1", "--regress", "allocated:iters", "Seq"});
  EXPECT_THAT(measured.err, IsEmpty());
  EXPECT_THAT(measured.out, HasSubstr("\n  iters              64         (64 .. 64)\n"));
}

// Unlike a failed analysis, which becomes an error line, an exception thrown by a benchmark's own
// code is not caught by the driver: it reaches the caller with its message intact.
TEST_F(DriverEntry, LetsAFailureOfABenchmarkPassUnchanged) {
  benchmarks_[0].batch = [](const Environment&, std::int64_t) {
    throw std::runtime_error("Prelude.last: empty list");
  };
  try {
    run({});
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Prelude.last: empty list");
  }
}

// The output files around a run: a fresh directory per test, removed at its end.
class DriverFiles : public DriverEntry {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id separates simultaneous runs and the test's name separates the tests of one
    // run. Clearing the directory first removes leftovers of an interrupted run that had the same
    // id.
    directory_ = fs::temp_directory_path() /
                 ("morvent-driver-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string file(const std::string& name) const { return (directory_ / name).string(); }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // comparison and not as an error of its own.
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path directory_;
};

std::string cannotWrite(const std::string& path, const std::string& reason) {
  return "morvent-bench: cannot write \"" + path + "\": " + reason + "\n";
}

// A file that cannot be made is found before the first benchmark runs, whichever option names
// it: nothing is measured, nothing printed on standard output, and not even the CSV file that
// could be written gets a header.
TEST_F(DriverFiles, ChecksEveryNamedFileBeforeMeasuring) {
  // Two ways to fail: "taken" exists but is a directory, and "missing/out" lies in a directory
  // that does not exist.
  fs::create_directory(directory_ / "taken");
  const std::string missing = file("missing/out");
  const std::string taken = file("taken");
  const std::string csv = file("fine.csv");
  for (const char* option : {"--raw", "-o", "--csv", "--json", "--junit"}) {
    for (const auto& [path, reason] :
         {std::pair{missing, "No such file or directory"}, std::pair{taken, "Is a directory"}}) {
      SCOPED_TRACE(std::string(option) + " " + path);
      sequentialBatches_.clear();
      // Each run also names a second file that could be written, to prove that it is not created
      // either. That is the CSV file, or a JSON file when --csv itself is the option under test.
      const bool csvFaulty = std::string(option) == "--csv";
      RunResult result =
          run({option, path, csvFaulty ? "--json" : "--csv", csvFaulty ? file("fine.json") : csv});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, cannotWrite(path, reason));
      EXPECT_THAT(result.out, IsEmpty());
      EXPECT_TRUE(sequentialBatches_.empty());
      EXPECT_FALSE(fs::exists(csv));
      EXPECT_FALSE(fs::exists(file("fine.json")));
    }
  }
  // Every file that fails its check has its line, in the order of the options' table.
  RunResult both = run({"--junit", taken, "--json", missing, "-o", file("fine.html")});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, cannotWrite(missing, "No such file or directory") +
                          cannotWrite(taken, "Is a directory"));
  EXPECT_TRUE(sequentialBatches_.empty());
  EXPECT_FALSE(fs::exists(file("fine.html")));
}

// While the benchmarks run, the check has left no trace: a new file is not there yet (not even
// the target of a dangling link), an existing one has its contents and its modification time.
TEST_F(DriverFiles, TheCheckLeavesNothingBehind) {
  const std::string existing = file("summary.json");
  { std::ofstream(existing, std::ios::binary) << "an earlier run"; }
  // Moving the time back an hour makes a rewrite visible even where file times are coarse; with a
  // current time, a touch during the check could go unnoticed.
  const fs::file_time_type earlier = fs::last_write_time(existing) - std::chrono::hours(1);
  fs::last_write_time(existing, earlier);
  // The link's target is relative to directory_ and does not exist yet. Opening the link for
  // writing would create it, which is how a careless check would give itself away.
  fs::create_symlink("made-by-link.xml", directory_ / "junit.xml");
  const std::string fresh = file("raw.jsonl");
  bool checked = false;
  benchmarks_ = {fakeBenchmark("observer", clock_, kCostUnit)};
  // A copy of the original batch is needed, because the wrapper replaces it in benchmarks_[0] and
  // would otherwise call itself without end.
  auto body = benchmarks_[0].batch;
  benchmarks_[0].batch = [&, body](const Environment& env, std::int64_t k) {
    // The first batch is the moment to look: the check is over and the results are not yet
    // written. The flag limits the look to one batch, and its value after the run proves that it
    // took place.
    if (!checked) {
      checked = true;
      EXPECT_FALSE(fs::exists(fresh));
      EXPECT_FALSE(fs::exists(file("made-by-link.xml")));
      EXPECT_TRUE(fs::is_symlink(file("junit.xml")));
      EXPECT_EQ(contents(existing), "an earlier run");
      EXPECT_EQ(fs::last_write_time(existing), earlier);
      EXPECT_FALSE(fs::exists(file("report.html")));
      EXPECT_EQ(contents(file("summary.csv")),
                "Name,Mean,MeanLB,MeanUB,Stddev,StddevLB,StddevUB\r\n")
          << "only the CSV file's header goes in before measuring";
    }
    body(env, k);
  };
  RunResult result =
      run({"-L", "0.1", "--raw", fresh, "--json", existing, "--junit", file("junit.xml"), "-o",
           file("report.html"), "--csv", file("summary.csv")});
  EXPECT_TRUE(checked);
  EXPECT_FALSE(result.status);
  EXPECT_THAT(result.err, IsEmpty());
  EXPECT_THAT(contents(fresh), StartsWith("{\"benchmark\":\"observer\""));
  EXPECT_THAT(contents(existing), StartsWith("{"));
  // The results are written through the link: its target now has the XML, and the link itself has
  // not been replaced by a file.
  EXPECT_THAT(contents(file("made-by-link.xml")), StartsWith("<?xml"));
  EXPECT_TRUE(fs::is_symlink(file("junit.xml")));
}

// A named pipe is not opened by the check: closing it would end its reader's input, and the
// summary would then find no reader. The reader sees one writer, and the whole summary.
TEST_F(DriverFiles, TheCheckLeavesAPipeToItsReader) {
  const std::string pipe = file("summary.pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  int opens = 0;
  std::string received;
  // Opening a pipe for reading waits for a writer, hence the separate thread. A writer that opens
  // and closes without writing leaves received empty and sends the loop round again, so opens
  // counts such visits; the limit of 5 bounds the retries. Both variables are read by the test
  // only after join.
  std::thread reader([&] {
    while (received.empty() && opens < 5) {
      std::ifstream in(pipe, std::ios::binary);
      ++opens;
      std::ostringstream text;
      text << in.rdbuf();
      received = text.str();
    }
  });
  RunResult result = run({"-L", "0.1", "--json", pipe, "Seq"});
  reader.join();
  EXPECT_FALSE(result.status);
  EXPECT_THAT(result.err, IsEmpty());
  EXPECT_EQ(opens, 1);
  EXPECT_THAT(received, StartsWith("{"));
  EXPECT_THAT(received, HasSubstr(kSequential));
}

// A benchmark whose analysis fails is still in every file, with its samples and the reason; the
// console and the exit status are as for any failed analysis.
TEST_F(DriverFiles, KeepsAFailedAnalysisInTheFiles) {
  clock_.statistics = true;  // "+RTS -T": the allocation counter is read
  Benchmark idle;            // allocates nothing: "allocated" cannot be regressed on
  idle.name = "idle";
  // Only the clock moves, so the allocation counter is the same in each sample and the regression
  // has no variation to explain.
  idle.batch = [this](const Environment&, std::int64_t k) {
    clock_.advance(kCostUnit * static_cast<double>(k));
  };
  benchmarks_ = {idle, fakeBenchmark("busy", clock_, kCostUnit)};
  const std::string error = "regression allocated:iters: the responder is the same in every sample";
  for (const char* verbosity : {"0", "1"}) {
    RunResult result = run({"-L", "0.1", "-v", verbosity, "--regress", "allocated:iters", "--raw",
                            file("raw.jsonl"), "--json", file("summary.json"), "--junit",
                            file("junit.xml"), "-o", file("report.html")});
    EXPECT_FALSE(result.status);
    // Exactly one error line: "busy" does allocate, so the same regression succeeds for it.
    EXPECT_EQ(result.err, "*** Error: " + error + "\n");
    if (std::string(verbosity) == "0") {
      EXPECT_THAT(result.out, IsEmpty());
    } else {
      EXPECT_THAT(result.out, StartsWith("benchmarking idle\n\nbenchmarking busy\ntime"));
    }
  }

  // Read after both rounds. The text parses as one JSON document, so the second round replaced the
  // first one's summary and did not append to it.
  const nlohmann::json summary = nlohmann::json::parse(contents(file("summary.json")));
  ASSERT_EQ(summary["benchmarks"].size(), 2u);
  const nlohmann::json& failed = summary["benchmarks"][0];
  EXPECT_EQ(failed["name"], "idle");
  EXPECT_EQ(failed["number"], 0);
  // The object is const, where operator[] must not be used on an absent key; value() returns a
  // default instead, and the comparison then fails cleanly.
  EXPECT_EQ(failed.value("error", nlohmann::json()), error);
  EXPECT_FALSE(failed.contains("mean"));
  EXPECT_GE(failed["samples"].size(), 4u);
  // Samples are times per iteration, so they are all equal although the batches differ in length.
  for (const nlohmann::json& sample : failed["samples"])
    EXPECT_EQ(sample, kCostUnit);
  EXPECT_EQ(summary["benchmarks"][1]["name"], "busy");
  // The default "absent" differs from null, so this passes only if the key is present and holds
  // null; a missing key would fail.
  EXPECT_EQ(summary["benchmarks"][1].value("error", nlohmann::json("absent")), nullptr);

  const std::string junit = contents(file("junit.xml"));
  // An analysis that fails is counted as an error, not as a failure, and its benchmark still
  // counts among the tests.
  EXPECT_THAT(junit, HasSubstr("tests=\"2\" failures=\"0\" errors=\"1\""));
  EXPECT_THAT(junit, HasSubstr("<testcase classname=\"benchmarks\" name=\"idle\""));
  EXPECT_THAT(junit, HasSubstr("<error message=\"" + error + "\""));

  const std::string raw = contents(file("raw.jsonl"));
  EXPECT_THAT(raw, StartsWith("{\"benchmark\":\"idle\",\"number\":0,\"batch\":0,"));
  // The leading newline shows that the record starts its own line. Benchmarks are numbered from 0
  // in run order and batches restart at 0 for each of them.
  EXPECT_THAT(raw, HasSubstr("\n{\"benchmark\":\"busy\",\"number\":1,\"batch\":0,"));

  const std::string report = contents(file("report.html"));
  EXPECT_THAT(report, Not(HasSubstr("No benchmarks were run")));
  EXPECT_THAT(report, HasSubstr("The analysis failed: " + error));
  EXPECT_THAT(report, HasSubstr("<td>" + formatTime(kCostUnit) + "</td>")) << "its samples";
}

TEST(DefaultMainWith, MeasuresARealBenchmarkOnTheSystemClocks) {
  Benchmark spin;
  spin.name = "spin";
  // Waits on the steady clock for 50 μs per iteration, so a batch can take longer than asked but
  // not end early.
  spin.batch = [](const Environment&, std::int64_t k) {
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50 * k);
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  std::ostringstream out;
  std::ostringstream err;
  defaultMainWith(defaultConfig(), {spin}, {"-L", "0.1", "-v", "2"}, "/bin/morvent-bench", out,
                  err);
  EXPECT_THAT(err.str(), IsEmpty());
  // Allows a sign, an exponent and either spelling of the microsecond, since real measurements fix
  // neither the values nor the unit.
  const std::string time = "-?[0-9.]+(e[-+][0-9]+)? (s|ms|\u03bcs|us|ns|ps|fs|as)";
  EXPECT_THAT(out.str(), StartsWith("benchmarking spin\nanalysing with 1000 resamples\n"));
  EXPECT_THAT(out.str(),
              ContainsRegex("\ntime +" + time + " +\\(" + time + " \\.\\. " + time + "\\)\n"));
  // About 50 μs per iteration, whatever else the machine is doing.
  std::smatch match;
  std::string text = out.str();
  // The unit is part of the pattern, so the captured number is in microseconds and needs no
  // conversion; a mean printed in another unit fails here.
  ASSERT_TRUE(std::regex_search(text, match, std::regex("\nmean +([0-9.]+) (\u03bcs|us)")));
  double mean = std::stod(match[1]);
  // The lower bound is tight because the loop cannot finish early, with 1 μs left for measuring
  // error. The upper bound is ten times the nominal cost, to tolerate a busy machine.
  EXPECT_GE(mean, 49.0);
  EXPECT_LT(mean, 500.0);
}

}  // namespace
}  // namespace DriverTest
