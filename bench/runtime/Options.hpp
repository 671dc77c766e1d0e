#pragma once

// Start-up parsing: the split of the command line into runtime sections and program arguments,
// and the runtime options from their three sources. Pure functions: the environment and the
// machine's processor count come in as parameters so that tests parse from plain values.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/runtime/Runtime.hpp"
#include "engine/hints/Hints.hpp"

namespace Runtime {

// The environment variable that holds runtime options.
inline constexpr const char* kOptionsVariable = "MORVENT_RTS";

// The largest thread count -N accepts: as many as the task-hint facility runs.
inline constexpr int kMaxThreads = Lib::hints::kMaxThreads;

// `text` split at white space (blank, tab, line end, vertical tab, form feed, carriage return).
std::vector<std::string> splitWords(std::string_view text);

struct CommandLine {
  std::vector<std::string> runtimeOptions;
  std::vector<std::string> programArgs;
};

// Sorts the words after the program's name by the markers "+RTS" (runtime options follow),
// "-RTS" (program arguments follow), "--RTS" (dropped; scanning stops) and "--" (scanning stops;
// it and every later word are program arguments). Several sections may appear; one that is not
// closed runs to the end.
CommandLine splitCommandLine(const std::vector<std::string>& words);

// A size: digits, optionally '.' and more digits, optionally one of k/K, m/M, g/G (powers of
// 1024). The fraction is rounded down to a whole byte; digits beyond the ninth after the point
// are ignored. Nothing for a malformed text, zero, or a size that does not fit.
std::optional<std::size_t> parseSize(std::string_view text);

// The same reading, telling why a text gives no size: a malformed text, a well-formed one whose
// value rounds down to zero bytes ("0", "0.5", "0k"), or one whose value does not fit.
enum class SizeFault { none, malformed, tooSmall, tooLarge };
struct SizeReading {
  std::size_t size = 0;  // when `fault` is none
  SizeFault fault = SizeFault::none;

  friend bool operator==(const SizeReading&, const SizeReading&) = default;
};
SizeReading readSize(std::string_view text);

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

struct Startup {
  Options options;
  std::vector<std::string> programArgs;
  bool showSummary = false;         // "-?" was given
  std::vector<std::string> errors;  // one complaint per line, without the program's name
};

// The effective options: `config.builtinOptions`, then the environment variable (looked up
// through `environment`), then the command line's runtime sections; a later option overrides an
// earlier one. `words` are the arguments after the program's name; "-N" alone takes
// `processors` (at least 1, at most kMaxThreads). Every refused option leaves one line in
// `errors`, followed by a line that points to "-?".
Startup resolveStartup(const std::vector<std::string>& words, const StartupConfig& config,
                       const EnvironmentLookup& environment, unsigned processors,
                       std::string_view programName);

// The option summary that "-?" prints on standard output.
std::string optionSummary(std::string_view programName);

}  // namespace Runtime
