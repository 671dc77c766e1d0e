/*
 * Turns the program's argument words into one Mode value that says what to do and with which
 * settings. parseCommandLine first scans for a help request, then for a leading list or version
 * option, and only then reads the words in order, looking up each option in one constant table and
 * storing its value over a copy of the defaults. Value readers throw ReaderError without knowing
 * the option, and the parser rethrows it as CommandLineError with the option's name in front.
 * Unknown options are compared with the table by edit distance to offer suggestions.
 */
#include "bench/driver/Options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>

#include "bench/common/Format.hpp"
#include "bench/driver/Metrics.hpp"
#include "bench/driver/OptionTable.hpp"

namespace Bench::detail {

namespace {

// An entry with a value name takes the following word as its value; an empty one marks a switch.
// The three switches have no storing code in apply, so parseCommandLine must deal with a new one
// before it reads values.
const std::array<OptionSpec, 16> kOptions{{
    {OptionId::ci, "--ci", "-I", "CI", "Confidence interval"},
    {OptionId::timeLimit, "--time-limit", "-L", "SECS", "Time limit to run a benchmark"},
    {OptionId::resamples, "--resamples", "", "COUNT", "Number of bootstrap resamples to perform"},
    {OptionId::regress, "--regress", "", "RESP:PRED..", "Regressions to perform"},
    {OptionId::raw, "--raw", "", "FILE", "File to write raw data to"},
    {OptionId::output, "--output", "-o", "FILE", "File to write report to"},
    {OptionId::csv, "--csv", "", "FILE", "File to write CSV summary to"},
    {OptionId::json, "--json", "", "FILE", "File to write JSON summary to"},
    {OptionId::junit, "--junit", "", "FILE", "File to write JUnit summary to"},
    {OptionId::verbosity, "--verbosity", "-v", "LEVEL", "Verbosity level"},
    {OptionId::templateName, "--template", "-t", "FILE", "Template to use for report"},
    {OptionId::iters, "--iters", "-n", "ITERS", "Run benchmarks, don't analyse"},
    {OptionId::match, "--match", "-m", "MATCH",
     "How to match benchmark names (\"prefix\", \"glob\", \"pattern\", or \"ipattern\")"},
    {OptionId::list, "--list", "-l", "", "List benchmarks"},
    {OptionId::version, "--version", "", "", "Show version info"},
    {OptionId::help, "--help", "-h", "", "Show this help text"},
}};

// Matches whole words only, so "--out" does not find "--output". Without the test for an empty
// short name, an empty word would match the first entry that has none, "--resamples".
const OptionSpec* findOption(std::string_view word) {
  for (const OptionSpec& spec : kOptions) {
    if (word == spec.longName || (!spec.shortName.empty() && word == spec.shortName)) return &spec;
  }
  return nullptr;
}

// A lone "-" is too short and counts as a benchmark name. "--" does pass, so callers have to test
// for it separately.
bool looksLikeOption(std::string_view word) {
  return word.size() >= 2 && word.front() == '-';
}

std::string quoted(std::string_view text) {
  return concat({"\"", text, "\""});
}

// A fixed set of characters, independent of the locale, that also takes negative char values,
// which std::isspace must not be given.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result views the caller's characters and is valid only as long as they are; text of blanks
// alone gives an empty view.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// "Invalid option `--lis'", with the known long options within two edits as suggestions.
CommandLineError invalidOption(std::string_view word) {
  std::string message = "Invalid option `" + std::string(word) + "'";
  // A known option can arrive here when it stands in the wrong place, such as "--list" after a
  // name. Its distance to itself is 0, so without this return the message would suggest the very
  // word it refuses.
  if (findOption(word) != nullptr) return CommandLineError(message);
  // Two edits are a near miss for a long name but turn "--lis" into "--ci"; short names allow one.
  std::vector<std::string_view> candidates;
  for (const OptionSpec& spec : kOptions) {
    // The length includes the dashes: "--list" has six characters and allows two edits, "--csv"
    // has five and allows one.
    std::size_t allowed = spec.longName.size() >= 6 ? 2 : 1;
    if (editDistance(word, spec.longName) <= allowed) candidates.push_back(spec.longName);
  }
  if (!candidates.empty()) {
    message += candidates.size() == 1 ? "\n\nDid you mean this?" : "\n\nDid you mean one of these?";
    for (std::string_view candidate : candidates)
      message += "\n    " + std::string(candidate);
  }
  return CommandLineError(message);
}

// Once "--" has been passed, a word with a dash is an ordinary argument, so it gets the plain
// message and no suggestions.
CommandLineError surplusWord(std::string_view word, bool afterEndOfOptions) {
  if (!afterEndOfOptions && looksLikeOption(word)) return invalidOption(word);
  return CommandLineError("Invalid argument `" + std::string(word) + "'");
}

std::string boundText(double bound) {
  return formatRoundTrip(bound);
}
std::string boundText(std::int64_t bound) {
  return std::to_string(bound);
}

// A number from `lowest` to `highest`, written in full: a double that is finite, or a whole
// number.
template <typename Number>
Number readInRange(std::string_view text, Number lowest, Number highest) {
  Number value{};
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // On overflow from_chars leaves value at its initial 0, which could lie within the bounds, so
  // the error code has to be kept. "1e999" is therefore reported as outside the range, not as
  // malformed.
  const bool outOfRange = result.ec == std::errc::result_out_of_range;
  bool finite = true;
  // from_chars accepts "inf" and "nan". A NaN compares false with both bounds and would slip
  // through the range test below.
  if constexpr (std::is_floating_point_v<Number>) finite = std::isfinite(value);
  if (text.empty() || result.ptr != text.data() + text.size() ||
      (result.ec != std::errc{} && !outOfRange) || !finite) {
    throw ReaderError(quoted(text) + " is not a number");
  }
  if (outOfRange || value < lowest || value > highest) {
    throw ReaderError(std::string(text) + " is outside range (" + boundText(lowest) + ", " +
                      boundText(highest) + ")");
  }
  return value;
}

std::int64_t readIterations(std::string_view text) {
  std::int64_t value = 0;
  std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters are refused, as in "10x", and a number too large for 64 bits gets the same
  // message as malformed text.
  if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
    throw ReaderError("cannot parse value `" + std::string(text) + "'");
  }
  return value;
}

// What the options add up to while parsing. Whether iterations holds a value later decides between
// IterationsMode and RunMode.
struct RunOptions {
  Config config;
  std::optional<std::int64_t> iterations;
  MatchKind match = MatchKind::prefix;
};

void apply(const OptionSpec& spec, std::string_view value, RunOptions& run) {
  Config& config = run.config;
  switch (spec.id) {
    case OptionId::ci:
      // The user gives the confidence level but the complement is stored: "0.95" becomes 0.05.
      config.confInterval = 1 - readInRange(value, 0.001, 0.999);
      break;
    case OptionId::timeLimit:
      config.timeLimit = readInRange(value, 0.1, 86400.0);
      break;
    case OptionId::resamples:
      // The upper bound fits an int, so the cast loses nothing. The type is named because the
      // literals alone would deduce int, for which boundText has no exact overload.
      config.resamples = static_cast<int>(readInRange<std::int64_t>(value, 1, 1000000));
      break;
    case OptionId::regress:
      // Regressions are appended, so they add to those in the defaults, while the other options
      // overwrite.
      config.regressions.push_back(readRegression(value));
      break;
    case OptionId::raw:
      config.rawDataFile = std::string(value);
      break;
    case OptionId::output:
      config.reportFile = std::string(value);
      break;
    case OptionId::csv:
      config.csvFile = std::string(value);
      break;
    case OptionId::json:
      config.jsonFile = std::string(value);
      break;
    case OptionId::junit:
      config.junitFile = std::string(value);
      break;
    case OptionId::verbosity:
      // The range check runs before the cast, so only 0, 1 or 2 reaches the enum.
      config.verbosity = static_cast<Verbosity>(readInRange<std::int64_t>(value, 0, 2));
      break;
    case OptionId::templateName:
      config.templateName = std::string(value);
      break;
    case OptionId::iters:
      run.iterations = readIterations(value);
      break;
    case OptionId::match:
      run.match = readMatchKind(value);
      break;
    case OptionId::list:
    case OptionId::version:
    case OptionId::help:
      break;  // switches; the parser handles them before values are read
  }
}

// "--list" and "--version" stand alone: any word after them is surplus.
Mode parseAloneMode(OptionId id, const std::vector<std::string>& args) {
  bool afterEndOfOptions = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Only the first "--" is skipped: "--list --" is accepted, while a second "--" is surplus.
    if (args[i] == "--" && !afterEndOfOptions) {
      afterEndOfOptions = true;
      continue;
    }
    throw surplusWord(args[i], afterEndOfOptions);
  }
  if (id == OptionId::list) return ListMode{};
  return VersionMode{};
}

}  // namespace

std::span<const OptionSpec> optionTable() {
  return kOptions;
}

MatchKind readMatchKind(std::string_view text) {
  std::string lower = lowerAscii(text);
  // Any leading part of a name is enough, in either case, so the order of the tests settles
  // ambiguity: "p" means prefix, "pa" means pattern. Empty text begins every name and also gives
  // prefix.
  auto isPrefixOf = [&](std::string_view whole) { return whole.starts_with(lower); };
  if (isPrefixOf("pfx") || isPrefixOf("prefix")) return MatchKind::prefix;
  if (isPrefixOf("glob")) return MatchKind::glob;
  if (isPrefixOf("pattern")) return MatchKind::pattern;
  if (isPrefixOf("ipattern")) return MatchKind::ipattern;
  throw ReaderError(quoted(text) +
                    " is not a known match typeTry \"prefix\", \"pattern\", \"ipattern\" or "
                    "\"glob\".");
}

Regression readRegression(std::string_view text) {
  std::size_t colon = text.find(':');
  Regression regression;
  // Without a colon, substr(0, npos) takes the whole text as responder, and the empty rest then
  // fails as having no predictors.
  regression.responder = std::string(trimmed(text.substr(0, colon)));
  if (regression.responder.empty()) throw ReaderError("no responder specified");
  std::string rest = colon == std::string_view::npos ? "" : std::string(text.substr(colon + 1));
  // Commas become blanks, so mixed or repeated separators collapse: "a:b,, c" gives the predictors
  // "b" and "c". The view below points into rest, which must stay unchanged during the loop.
  std::replace(rest.begin(), rest.end(), ',', ' ');
  std::string_view remaining = rest;
  while (true) {
    remaining = trimmed(remaining);
    if (remaining.empty()) break;
    std::size_t end = 0;
    while (end < remaining.size() && !isBlank(remaining[end]))
      ++end;
    regression.predictors.emplace_back(remaining.substr(0, end));
    remaining.remove_prefix(end);
  }
  if (regression.predictors.empty()) throw ReaderError("no predictors specified");

  std::set<std::string> seen;
  // The responder goes into the same set as the predictors, so a metric cannot be used to predict
  // itself.
  auto check = [&](const std::string& name) {
    if (findMetric(name) == nullptr) throw ReaderError("unknown metric " + quoted(name));
    if (!seen.insert(name).second) throw ReaderError("duplicated metric " + quoted(name));
  };
  check(regression.responder);
  for (const std::string& predictor : regression.predictors)
    check(predictor);
  return regression;
}

Mode parseCommandLine(const Config& defaults, const std::vector<std::string>& args) {
  // A "--" ends the options only where it is not an option's value, as in the parse below.
  bool isValue = false;
  for (const std::string& word : args) {
    if (word == "--" && !isValue) break;
    // This is tested before any value is read or checked, so a help request wins over a mistake
    // earlier on the line, and even in the place of an option's value.
    if (word == "--help" || word == "-h") return HelpMode{};
    const OptionSpec* spec = isValue ? nullptr : findOption(word);
    isValue = spec != nullptr && !spec->valueName.empty();
  }
  if (!args.empty()) {
    // List and version are honoured only as the first word; the loop below refuses them elsewhere.
    const OptionSpec* first = findOption(args.front());
    if (first != nullptr && (first->id == OptionId::list || first->id == OptionId::version)) {
      return parseAloneMode(first->id, args);
    }
  }

  RunOptions run{defaults, std::nullopt, MatchKind::prefix};
  std::vector<std::string> names;
  std::set<OptionId> seen;
  bool afterEndOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (afterEndOfOptions || !looksLikeOption(word)) {
      names.push_back(word);
      continue;
    }
    if (word == "--") {
      afterEndOfOptions = true;
      continue;
    }
    const OptionSpec* spec = findOption(word);
    if (spec == nullptr || spec->id == OptionId::list || spec->id == OptionId::version) {
      throw invalidOption(word);
    }
    // The set holds ids, not spellings, so "-n 5 --iters 6" counts as a repeat. Only "--regress"
    // may be given again.
    if (spec->id != OptionId::regress && !seen.insert(spec->id).second) {
      throw CommandLineError("Invalid option `" + word + "' (given more than once)");
    }
    // Each option that gets this far takes a value: list and version were refused above, and help
    // has already returned.
    if (i + 1 == args.size()) {
      throw CommandLineError("The option `" + word + "` expects an argument.");
    }
    // The next word is taken as it stands, even with a leading dash, and the index moves past it
    // so that it is not read again as an option or name.
    const std::string& value = args[++i];
    try {
      apply(*spec, value, run);
    } catch (const ReaderError& error) {
      throw CommandLineError("option " + word + ": " + error.what());
    }
  }

  if (run.iterations) {
    // Only the config member is moved from, so the iteration count and match kind can still be
    // read in the same expression.
    return IterationsMode{std::move(run.config), *run.iterations, run.match, std::move(names)};
  }
  return RunMode{std::move(run.config), run.match, std::move(names)};
}

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Optimal string alignment: Levenshtein plus the swap of two neighbouring characters.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // d[i][j] is the distance between the first i characters of a and the first j of b. Against an
  // empty string it is the other's length, which fills the first column and row.
  for (std::size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // For "ab" and "ba" this gives d[0][0] + 1 = 1, where substitutions alone would need 2. The
      // index guards keep the look two cells back inside the table.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace Bench::detail
