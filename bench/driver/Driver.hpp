#pragma once

// The statistical benchmark driver: owns the command line and all output of a benchmark
// program. The program hands it a configuration and its named benchmarks.

#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Bench {

enum class Verbosity { quiet = 0, normal = 1, verbose = 2 };

// One "--regress" request: a responder and one or more predictors, all metric names.
struct Regression {
  std::string responder;
  std::vector<std::string> predictors;
};

struct Config {
  double confInterval = 0.05;  // the complement of the confidence level
  double timeLimit = 5.0;      // seconds
  int resamples = 1000;
  std::vector<Regression> regressions;
  std::optional<std::string> rawDataFile;
  std::optional<std::string> reportFile;
  std::optional<std::string> csvFile;
  std::optional<std::string> jsonFile;
  std::optional<std::string> junitFile;
  Verbosity verbosity = Verbosity::normal;
  std::string templateName = "default";
};

Config defaultConfig();

// What set-up hands the batch body; the program's benchmarks need nothing.
struct Environment {};

struct Benchmark {
  std::string name;
  std::function<Environment(std::int64_t)> setUp;
  std::function<void(const Environment&, std::int64_t)> batch;
  std::function<void(std::int64_t, const Environment&)> tearDown;
  bool perRun = false;
};

// Asks the program's top-level handler to end the process with `status`.
class ExitRequest : public std::exception {
 public:
  explicit ExitRequest(int status) noexcept : status_(status) {}
  int status() const noexcept { return status_; }
  const char* what() const noexcept override { return "exit requested"; }

 private:
  int status_;
};

// Allocation statistics of the runtime, when it collects them ("+RTS -T").
struct RuntimeStats {
  std::int64_t bytesAllocated = 0;
};
// Installed by the program's runtime; returns nothing when statistics are not collected.
using RuntimeStatsSource = std::function<std::optional<RuntimeStats>()>;
void setRuntimeStatsSource(RuntimeStatsSource source);

// Parses `args` (the program's arguments, without its name) and runs the selected mode,
// writing to `out` and `err`. Help, an invalid command line and names that select nothing end
// with an ExitRequest carrying 0, 1 or 64.
void defaultMainWith(const Config& config, const std::vector<Benchmark>& benchmarks,
                     const std::vector<std::string>& args, std::string_view programName,
                     std::ostream& out, std::ostream& err);

// The version line printed by "--version" and in the help header.
std::string versionLine();

}  // namespace Bench
