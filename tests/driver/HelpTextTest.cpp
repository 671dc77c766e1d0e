// The help text's fixed parts, written out here as the driver's users read them: every option's
// forms, value name and description, and the regression metrics with their descriptions, in
// order. The tables below are the reference; the driver's own tables are not consulted.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/driver/Options.hpp"

namespace Bench::detail {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

const Entries kOptions = {
    {"-I,--ci CI", "Confidence interval"},
    {"-L,--time-limit SECS", "Time limit to run a benchmark"},
    {"--resamples COUNT", "Number of bootstrap resamples to perform"},
    {"--regress RESP:PRED..", "Regressions to perform"},
    {"--raw FILE", "File to write raw data to"},
    {"-o,--output FILE", "File to write report to"},
    {"--csv FILE", "File to write CSV summary to"},
    {"--json FILE", "File to write JSON summary to"},
    {"--junit FILE", "File to write JUnit summary to"},
    {"-v,--verbosity LEVEL", "Verbosity level"},
    {"-t,--template FILE", "Template to use for report"},
    {"-n,--iters ITERS", "Run benchmarks, don't analyse"},
    {"-m,--match MATCH",
     "How to match benchmark names (\"prefix\", \"glob\", \"pattern\", or \"ipattern\")"},
    {"-l,--list", "List benchmarks"},
    {"--version", "Show version info"},
    {"-h,--help", "Show this help text"},
};

const Entries kMetrics = {
    {"time", "wall-clock time"},
    {"cpuTime", "CPU time"},
    {"cycles", "CPU cycles"},
    {"iters", "loop iterations"},
    {"allocated", "(+RTS -T) bytes allocated"},
    {"numGcs", "(+RTS -T) number of garbage collections"},
    {"bytesCopied", "(+RTS -T) number of bytes copied during GC"},
    {"mutatorWallSeconds", "(+RTS -T) wall-clock time for mutator threads"},
    {"mutatorCpuSeconds", "(+RTS -T) CPU time spent running mutator threads"},
    {"gcWallSeconds", "(+RTS -T) wall-clock time spent doing GC"},
    {"gcCpuSeconds", "(+RTS -T) CPU time spent doing GC"},
};

// The entries of the list under `heading`, up to the next empty line or the end: an entry starts
// two blanks in; its description follows after two or more blanks, on the same line or wrapped
// onto further, more deeply indented lines, which are joined with one blank.
Entries entriesUnder(const std::string& help, const std::string& heading) {
  Entries entries;
  const std::size_t start = help.find(heading + "\n");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no \"" << heading << "\" in\n" << help;
    return entries;
  }
  std::istringstream lines(help.substr(start + heading.size() + 1));
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    const std::size_t text = line.find_first_not_of(' ');
    if (text == 2) {
      const std::size_t gap = line.find("  ", text);
      const std::string name = line.substr(text, gap - text);
      const std::size_t description =
          gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
      entries.emplace_back(name, description == std::string::npos ? "" : line.substr(description));
    } else if (!entries.empty() && text != std::string::npos) {
      std::string& description = entries.back().second;
      if (!description.empty()) description += ' ';
      description += line.substr(text);
    }
  }
  return entries;
}

TEST(HelpText, ListsEveryOptionWithItsFormsValueNameAndDescription) {
  EXPECT_EQ(entriesUnder(helpText("morvent-bench"), "Available options:"), kOptions);
}

TEST(HelpText, EndsWithTheRegressionMetricsInOrder) {
  const std::string help = helpText("morvent-bench");
  EXPECT_EQ(entriesUnder(help, "Regression metrics (for use with --regress):"), kMetrics);
  EXPECT_THAT(help, ::testing::StartsWith("Microbenchmark suite - "));
  EXPECT_LT(help.find("\nUsage: morvent-bench "), help.find("\nAvailable options:\n"));
  EXPECT_LT(help.find("\nAvailable options:\n"), help.find("\nRegression metrics"));
}

}  // namespace
}  // namespace Bench::detail
