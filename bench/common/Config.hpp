#pragma once

// What a run of the driver was asked to do; the driver core fills it from the command line and
// the console, CSV and file writers read it.

#include <optional>
#include <string>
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

}  // namespace Bench
