// The runtime options: their syntax, their three sources in order, and the option summary.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "bench/runtime/Options.hpp"

namespace Runtime {

namespace {

// Digits past the ninth don't count towards a size. Raising this to eleven or more would let
// readSize()'s product of numerator and multiplier overflow 64 bits with a g suffix.
constexpr int kFractionDigits = 9;

enum class Source { builtin, environment, commandLine };

// The origin named in a complaint. Command-line options get no suffix, so only a complaint about
// the other two sources says where the option came from.
std::string sourceSuffix(Source source) {
  switch (source) {
    case Source::builtin:
      return " (in the built-in options)";
    case Source::environment:
      return std::string(" (in ") + kOptionsVariable + ")";
    case Source::commandLine:
      break;
  }
  return "";
}

// The explicit empty test matters because all_of is true for an empty range: without it "1." and
// "k" would pass as sizes. Signs and blanks are refused too, so callers can subtract '0' from each
// character without checking again.
bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> parseThreads(std::string_view text) {
  if (!allDigits(text)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // Testing inside the loop stops at the first prefix above the maximum, so value can't overflow
    // however many digits follow. Leading zeros are harmless: "007" gives 7.
    if (value > kMaxThreads) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<int>(value);
}

// Applies one option to `startup`, or adds its complaint.
void applyOption(const std::string& option, Source source, unsigned processors, Startup& startup) {
  // Each accepted option simply assigns its field, which is how a later source overrides an
  // earlier one. A refused option leaves the field as it was and adds one complaint, so several
  // mistakes are collected in one pass.
  const std::string_view text = option;
  const auto bad = [&](std::string_view why) {
    startup.errors.push_back("bad runtime option `" + option + "'" + sourceSuffix(source) + ": " +
                             std::string(why));
  };
  if (text.starts_with("-N")) {
    if (text.size() == 2) {
      // The processor count may be 0, as std::thread::hardware_concurrency() returns when it can't
      // tell; the clamp turns that into 1 thread.
      startup.options.threads =
          static_cast<int>(std::clamp<unsigned>(processors, 1, static_cast<unsigned>(kMaxThreads)));
    } else if (const auto n = parseThreads(text.substr(2))) {
      startup.options.threads = *n;
    } else {
      bad("the thread count must be a whole number from 1 to " + std::to_string(kMaxThreads));
    }
  } else if (text.starts_with("-K") || text.starts_with("-M")) {
    // A bare "-K" or "-M" passes an empty text here, which reads as malformed.
    const SizeReading size = readSize(text.substr(2));
    if (size.fault == SizeFault::malformed) {
      bad("expected a size such as 512k, 8m or 1g");
    } else if (size.fault == SizeFault::tooSmall) {
      bad("the size is too small: it must be at least 1 byte");
    } else if (size.fault == SizeFault::tooLarge) {
      bad("the size is too large: it must be at most " +
          std::to_string(std::numeric_limits<std::size_t>::max()) + " bytes");
    } else if (text[1] == 'K') {
      startup.options.stackLimit = size.size;
    } else {
      startup.options.heapLimit = size.size;
    }
  } else if (text == "-T") {
    // This and "-?" need an exact match, so "-Tx" is unknown. Both can only be switched on: no
    // option switches them off again.
    startup.options.collectStats = true;
  } else if (text == "-?") {
    startup.showSummary = true;
  } else {
    startup.errors.push_back("unknown runtime option `" + option + "'" + sourceSuffix(source));
  }
}

// Used when only the built-in options count. Nothing is parsed, so even a well-formed option, "-?"
// included, becomes an error.
void refuse(const std::vector<std::string>& options, Source source, Startup& startup) {
  for (const auto& option : options) {
    startup.errors.push_back("runtime option `" + option + "'" + sourceSuffix(source) +
                             " refused: this program takes its runtime options only from its "
                             "built-in settings");
  }
}

}  // namespace

std::optional<std::size_t> parseSize(std::string_view text) {
  const SizeReading reading = readSize(text);
  // Drops the reason for the failure; callers that must explain a refusal use readSize() directly.
  if (reading.fault != SizeFault::none) return std::nullopt;
  return reading.size;
}

// Strips the suffix, splits the rest at the first point, then scales the two parts separately in
// integers, so no floating-point rounding enters. For "1.5g" the whole part gives 1073741824, the
// fraction 5 * 2^30 / 10 = 536870912, and the sum is 1610612736 bytes.
SizeReading readSize(std::string_view text) {
  constexpr SizeReading malformed{0, SizeFault::malformed};
  constexpr SizeReading tooLarge{0, SizeFault::tooLarge};
  std::uint64_t multiplier = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        multiplier = std::uint64_t{1} << 10;
        break;
      case 'm':
      case 'M':
        multiplier = std::uint64_t{1} << 20;
        break;
      case 'g':
      case 'G':
        multiplier = std::uint64_t{1} << 30;
        break;
      default:
        break;
    }
    // A multiplier other than 1 means that a suffix was recognised. Any other last character stays
    // in the text and fails the digit check below.
    if (multiplier != 1) text.remove_suffix(1);
  }
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // Digits are required on both sides of a point, so ".5" and "1." are malformed. A second point
  // lands in the fraction and fails there.
  if (!allDigits(whole) || (point != std::string_view::npos && !allDigits(fraction))) {
    return malformed;
  }

  constexpr std::uint64_t limit = std::numeric_limits<std::size_t>::max();
  std::uint64_t value = 0;
  for (char c : whole) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Rearranged from value * 10 + digit > limit so that the test itself can't overflow.
    if (value > (limit - digit) / 10) return tooLarge;
    value = value * 10 + digit;
  }
  // Checked by division before multiplying, for the same reason.
  if (value > limit / multiplier) return tooLarge;
  value *= multiplier;

  // At most nine digits keep numerator * multiplier below 10^9 * 2^30 < 2^60: exact in 64 bits.
  std::uint64_t numerator = 0;
  // Grows by ten per digit read, so leading zeros in the fraction keep their weight: "1.05k" has
  // numerator 5 and denominator 100, and adds 5 * 1024 / 100 = 51 bytes to 1024.
  std::uint64_t denominator = 1;
  for (char c : fraction.substr(0, kFractionDigits)) {
    numerator = numerator * 10 + static_cast<std::uint64_t>(c - '0');
    denominator *= 10;
  }
  const std::uint64_t part = numerator * multiplier / denominator;
  if (value > limit - part) return tooLarge;
  value += part;
  // Tested after scaling and rounding, so "0.5" is too small while "0.5k" gives 512.
  if (value == 0) return {0, SizeFault::tooSmall};
  return {static_cast<std::size_t>(value), SizeFault::none};
}

Startup resolveStartup(const std::vector<std::string>& words, const StartupConfig& config,
                       const EnvironmentLookup& environment, unsigned processors,
                       std::string_view programName) {
  Startup startup;
  // Built-in options are applied whatever acceptAllOptions says, and their complaints go to the
  // same error list.
  for (const auto& option : splitWords(config.builtinOptions)) {
    applyOption(option, Source::builtin, processors, startup);
  }

  std::vector<std::string> fromEnvironment;
  if (const auto value = environment(kOptionsVariable)) fromEnvironment = splitWords(*value);
  CommandLine line = splitCommandLine(words);
  // Runtime sections are taken out of the arguments even when their options are refused below.
  // Only programArgs is moved from; line.runtimeOptions is still read afterwards.
  startup.programArgs = std::move(line.programArgs);

  if (config.acceptAllOptions) {
    for (const auto& option : fromEnvironment) {
      applyOption(option, Source::environment, processors, startup);
    }
    for (const auto& option : line.runtimeOptions) {
      applyOption(option, Source::commandLine, processors, startup);
    }
    // Added once, after all complaints. The refusing branch adds no such line, since "-?" would be
    // refused there as well.
    if (!startup.errors.empty()) {
      startup.errors.push_back("use `" + std::string(programName) +
                               " +RTS -?' for the list of runtime options");
    }
  } else {
    refuse(fromEnvironment, Source::environment, startup);
    refuse(line.runtimeOptions, Source::commandLine, startup);
  }
  return startup;
}

std::string optionSummary(std::string_view programName) {
  const std::string name(programName);
  // Starting with a std::string makes every following + an append; two adjacent char pointers
  // could not be added.
  return "Usage: " + name + " [+RTS <runtime options> -RTS] <program arguments>\n" +
         "\n"
         "Runtime options, given between +RTS and -RTS (or up to the end of the command line)\n"
         "or in the environment variable " +
         kOptionsVariable +
         ":\n"
         "\n"
         "  -N<n>     run program code on <n> threads, 1 to " +
         std::to_string(kMaxThreads) +
         "\n"
         "  -N        run program code on as many threads as the machine has processors\n"
         "  -K<size>  limit the main action's call stack to <size> (default " +
         std::to_string(kDefaultStackLimit >> 20) +
         "m)\n"
         "  -M<size>  limit the live heap to <size> (default: no limit)\n"
         "  -T        collect allocation statistics\n"
         "  -?        print this summary and exit\n"
         "\n"
         "<size> is a number of bytes with an optional fraction and an optional suffix\n"
         "k, m or g (times 1024, 1024^2, 1024^3), for example 512k, 8m, 1.5g.\n"
         "\n"
         "Later options override earlier ones: the built-in options first, then " +
         kOptionsVariable +
         ",\n"
         "then the command line. On the command line, --RTS ends the runtime's scanning and\n"
         "is dropped; -- ends it and is passed on with every word after it.\n";
}

}  // namespace Runtime
