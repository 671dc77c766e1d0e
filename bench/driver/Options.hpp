#pragma once

// The driver's command line: the option table, the parser and the help and usage texts.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench/driver/Driver.hpp"

namespace Bench::detail {

enum class MatchKind { prefix, glob, pattern, ipattern };

// Run the selected benchmarks `iterations` times each, without measuring.
struct IterationsMode {
  Config config;
  std::int64_t iterations = 0;
  MatchKind match = MatchKind::prefix;
  std::vector<std::string> names;
};
// Measure and analyse the selected benchmarks.
struct RunMode {
  Config config;
  MatchKind match = MatchKind::prefix;
  std::vector<std::string> names;
};
struct ListMode {};
struct VersionMode {};
struct HelpMode {};

using Mode = std::variant<IterationsMode, RunMode, ListMode, VersionMode, HelpMode>;

// An invalid command line. The message is what the user sees before the usage text.
class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that an option's reader refused; the parser adds the option's name.
class ReaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the program's arguments; `defaults` supplies every value the command line leaves out.
// Throws CommandLineError.
Mode parseCommandLine(const Config& defaults, const std::vector<std::string>& args);

// The readers of "--match" and "--regress"; they throw ReaderError.
MatchKind readMatchKind(std::string_view text);
Regression readRegression(std::string_view text);

// "Usage: <program> ..." wrapped at 80 columns, without a final line end.
std::string usageText(std::string_view programName);
// The whole help text, ending with a line end.
std::string helpText(std::string_view programName);

// The number of single-character edits (insertions, deletions, substitutions, swaps of
// neighbours) that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace Bench::detail
