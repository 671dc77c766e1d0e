// The CSV summary, read back by a real CSV reader (Python's csv module).

#include "bench/driver/Csv.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DriverTesting.hpp"
#include "bench/driver/files/Files.hpp"

namespace DriverTest {

using namespace Bench;
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

// A fresh directory for one test, removed at its end.
class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = fs::temp_directory_path() /
                 ("morvent-csv-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  static std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The records of `path` as Python's csv module reads them: fields separated by US, records
  // by RS, so that commas, quotes and line ends inside fields survive.
  std::vector<std::vector<std::string>> readBack(const fs::path& path) {
    fs::path result = directory_ / "read-back.txt";
    std::string command = std::string(MORVENT_PYTHON) +
                          " -c 'import csv, sys\n"
                          "rows = list(csv.reader(open(sys.argv[1], newline=\"\"), strict=True))\n"
                          "open(sys.argv[2], \"w\", newline=\"\").write("
                          "\"\\x1e\".join(\"\\x1f\".join(r) for r in rows))' '" +
                          path.string() + "' '" + result.string() + "'";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "the CSV reader refused " << path;
      return {};
    }
    std::vector<std::vector<std::string>> records;
    std::string text = contents(result);
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
      std::size_t end = std::min(text.find('\x1e', start), text.size());
      std::vector<std::string> fields;
      std::string record = text.substr(start, end - start);
      std::size_t fieldStart = 0;
      while (true) {
        std::size_t fieldEnd = std::min(record.find('\x1f', fieldStart), record.size());
        fields.push_back(record.substr(fieldStart, fieldEnd - fieldStart));
        if (fieldEnd == record.size()) break;
        fieldStart = fieldEnd + 1;
      }
      records.push_back(fields);
      start = end + 1;
    }
    return records;
  }

  fs::path directory_;
  FakeClock clock_;
  FakeMeter meter_{clock_};
};

TEST(CsvField, QuotesOnlyWhatRfc4180Requires) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      // An empty field is quoted too, so that an empty name keeps its place in the record.
      {"", "\"\""},
      {"Sequential 100,000,000", "\"Sequential 100,000,000\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"semi;colon 'single'", "semi;colon 'single'"},
  };
  for (const auto& [field, quoted] : cases)
    EXPECT_EQ(detail::csvField(field), quoted) << field;
}

TEST_F(CsvTest, AppendsAHeaderForEachRunAndAQuotedRecordPerBenchmark) {
  const fs::path csv = directory_ / "summary.csv";
  const std::string awkward = "He said \"hi\", twice\nthen left";
  std::vector<Benchmark> benchmarks{fakeBenchmark("Sequential 100,000,000", clock_, kCostUnit),
                                    fakeBenchmark(awkward, clock_, 2 * kCostUnit)};
  {
    std::ofstream existing(csv, std::ios::binary);
    existing << "earlier,content\r\n";
  }
  for (int runs = 0; runs < 2; ++runs) {
    RunResult result = runWith(benchmarks, {"--csv", csv.string(), "-L", "0.1"}, meter_);
    EXPECT_FALSE(result.status);
    EXPECT_THAT(result.err, IsEmpty());
  }
  EXPECT_THAT(contents(csv), ::testing::StartsWith("earlier,content\r\nName,Mean,MeanLB,"));

  std::vector<std::vector<std::string>> records = readBack(csv);
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[0], (std::vector<std::string>{"earlier", "content"}));
  const std::vector<std::string> header{"Name",   "Mean",     "MeanLB",  "MeanUB",
                                        "Stddev", "StddevLB", "StddevUB"};
  for (std::size_t run : {1u, 4u}) {
    EXPECT_EQ(records[run], header);
    ASSERT_EQ(records[run + 1].size(), 7u);
    ASSERT_EQ(records[run + 2].size(), 7u);
    EXPECT_EQ(records[run + 1][0], "Sequential 100,000,000");
    EXPECT_EQ(records[run + 2][0], awkward);
    // Exact data: the mean and its bounds are the cost per iteration, the deviation is 0. The
    // text reads back to the very same double.
    for (std::size_t field = 1; field <= 3; ++field) {
      EXPECT_EQ(std::stod(records[run + 1][field]), kCostUnit) << records[run + 1][field];
      EXPECT_EQ(std::stod(records[run + 2][field]), 2 * kCostUnit) << records[run + 2][field];
    }
    for (std::size_t field = 4; field <= 6; ++field)
      EXPECT_EQ(records[run + 1][field], "0");
  }
}

// Every record has seven fields, whatever the name, and the file stays valid UTF-8 as the other
// formats do: malformed bytes become U+FFFD.
TEST_F(CsvTest, WritesEveryNameAsOneUtf8Field) {
  const std::pair<std::string, std::string> names[] = {
      {"", ""},
      {"caf\xC3\xA9 \x80\xFF", "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"tab\tand, \"quote\"", "tab\tand, \"quote\""},
  };
  const fs::path csv = directory_ / "names.csv";
  detail::appendCsvHeader(csv.string());
  for (const auto& [name, written] : names) {
    Report report;
    report.name = name;
    report.mean = {kCostUnit, kCostUnit, kCostUnit, 0.95};
    detail::appendCsvRecord(csv.string(), report);
  }
  const std::vector<std::vector<std::string>> records = readBack(csv);
  ASSERT_EQ(records.size(), std::size(names) + 1);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i].second);
    ASSERT_EQ(records[i + 1].size(), 7u);
    EXPECT_EQ(records[i + 1][0], names[i].second);
    EXPECT_EQ(std::stod(records[i + 1][1]), kCostUnit) << "the mean stays under \"Mean\"";
  }
}

TEST_F(CsvTest, RefusesAnUnwritableFileBeforeRunningAnything) {
  std::vector<std::int64_t> batches;
  std::vector<Benchmark> benchmarks{fakeBenchmark("one", clock_, kCostUnit, &batches)};
  const std::string path = (directory_ / "missing" / "summary.csv").string();
  RunResult result = runWith(benchmarks, {"--csv", path}, meter_);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "morvent-bench: cannot write \"" + path + "\": No such file or directory\n");
  EXPECT_THAT(result.out, IsEmpty());
  EXPECT_TRUE(batches.empty());
}

TEST_F(CsvTest, KeepsRunningWhenTheFileStopsTakingRecords) {
  const fs::path lost = directory_ / "lost";
  fs::create_directories(lost);
  const fs::path csv = lost / "summary.csv";
  std::vector<Benchmark> benchmarks{fakeBenchmark("first", clock_, kCostUnit),
                                    fakeBenchmark("second", clock_, kCostUnit)};
  // The first benchmark takes the CSV file's directory away while it runs.
  auto body = benchmarks[0].batch;
  benchmarks[0].batch = [body, lost](const Environment& env, std::int64_t k) {
    fs::remove_all(lost);
    body(env, k);
  };
  RunResult result = runWith(benchmarks, {"--csv", csv.string(), "-L", "0.1"}, meter_);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "morvent-bench: cannot write \"" + csv.string() + "\": No such file or directory\n")
      << "said once, not per record";
  EXPECT_THAT(result.out, HasSubstr("benchmarking first\ntime "));
  EXPECT_THAT(result.out, HasSubstr("benchmarking second\ntime "));
}

// The file-size limit cuts a write short on any file system and without privileges, as a nearly
// full disk does: the record must then be taken back whole, and the message has the form of
// every other file's.
TEST_F(CsvTest, AppendsARecordWholeOrNotAtAll) {
  const fs::path csv = directory_ / "summary.csv";
  const std::string earlier(1000, 'e');
  {
    std::ofstream existing(csv, std::ios::binary);
    existing << earlier;
  }
  Report report;
  report.name = "a name long enough to pass the limit";
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1060;  // the header fits (50 bytes), a record after it does not
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string headerFailure = "none";
  std::string recordFailure = "none";
  try {
    detail::appendCsvHeader(csv.string());
  } catch (const FileError& error) {
    headerFailure = error.what();
  }
  try {
    detail::appendCsvRecord(csv.string(), report);
  } catch (const FileError& error) {
    recordFailure = error.what();
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(headerFailure, "none");
  EXPECT_EQ(recordFailure, "cannot write \"" + csv.string() + "\": File too large");
  EXPECT_EQ(contents(csv), earlier + "Name,Mean,MeanLB,MeanUB,Stddev,StddevLB,StddevUB\r\n");

  // A header that does not fit either goes in not at all.
  small.rlim_cur = 1070;
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(detail::appendCsvHeader(csv.string()), FileError);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(contents(csv), earlier + "Name,Mean,MeanLB,MeanUB,Stddev,StddevLB,StddevUB\r\n");

  EXPECT_THAT(
      [] {
        try {
          detail::appendCsvHeader("/dev/full");
        } catch (const FileError& error) {
          return std::string(error.what());
        }
        return std::string("no failure");
      }(),
      "cannot write \"/dev/full\": No space left on device");
}

TEST_F(CsvTest, WritesNoCsvInTheOtherModes) {
  const fs::path csv = directory_ / "summary.csv";
  std::vector<Benchmark> benchmarks{fakeBenchmark("one", clock_, kCostUnit)};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--csv", csv.string(), "-n", "2"},
        std::vector<std::string>{"--csv", csv.string(), "nothing"}}) {
    runWith(benchmarks, args, meter_);
    EXPECT_FALSE(fs::exists(csv)) << args.back();
  }
}

}  // namespace
}  // namespace DriverTest
