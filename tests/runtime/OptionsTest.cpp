// Start-up parsing from plain values: the program's name, the runtime sections of the command
// line, sizes, and the effective options from the three sources.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/runtime/Options.hpp"

// The case tables name only the fields that matter to each row; GCC 12 warns about the fields a
// designated initializer leaves to their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace RuntimeTest {

using namespace Runtime;
namespace {

using Words = std::vector<std::string>;

TEST(SplitWords, SplitsAtAnyWhiteSpace) {
  EXPECT_EQ(splitWords("  -N2\t-T\n\v\f\r-K1m "), (Words{"-N2", "-T", "-K1m"}));
  EXPECT_EQ(splitWords(""), Words{});
  EXPECT_EQ(splitWords(" \t\n"), Words{});
  EXPECT_EQ(splitWords("-N4"), Words{"-N4"});
}

TEST(SplitCommandLine, SortsWordsByTheMarkers) {
  struct Case {
    const char* why;
    Words words;
    Words runtime;
    Words program;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}},
      {"no section", {"a", "--iters", "1"}, {}, {"a", "--iters", "1"}},
      {"unclosed section to the end", {"+RTS", "-N2"}, {"-N2"}, {}},
      {"closed section", {"a", "+RTS", "-N2", "-RTS", "b"}, {"-N2"}, {"a", "b"}},
      {"several sections", {"+RTS", "-N1", "-RTS", "x", "+RTS", "-N2"}, {"-N1", "-N2"}, {"x"}},
      {"--RTS dropped, later +RTS is an argument", {"--RTS", "+RTS"}, {}, {"+RTS"}},
      {"--RTS inside a section", {"+RTS", "-N2", "--RTS", "-K1m"}, {"-N2"}, {"-K1m"}},
      {"-- kept with all after it",
       {"--", "+RTS", "-N2", "-RTS"},
       {},
       {"--", "+RTS", "-N2", "-RTS"}},
      {"-- inside a section", {"+RTS", "-N2", "--", "x"}, {"-N2"}, {"--", "x"}},
      {"stray -RTS is dropped", {"-RTS", "a"}, {}, {"a"}},
      {"+RTS twice", {"+RTS", "+RTS", "-N2"}, {"-N2"}, {}},
      {"markers are whole words", {"+RTSx", "-RTS-", "--RTS2"}, {}, {"+RTSx", "-RTS-", "--RTS2"}},
      {"empty words keep their place", {"", "+RTS", "", "-RTS"}, {""}, {""}},
  };
  for (const auto& c : cases) {
    const CommandLine line = splitCommandLine(c.words);
    EXPECT_EQ(line.runtimeOptions, c.runtime) << c.why;
    EXPECT_EQ(line.programArgs, c.program) << c.why;
  }
}

TEST(ParseSize, AcceptsDigitsFractionsAndBinarySuffixes) {
  const std::vector<std::pair<std::string, std::size_t>> valid = {
      {"1", 1},
      {"4096", 4096},
      {"512k", 512 << 10},
      {"512K", 512 << 10},
      {"8m", 8 << 20},
      {"8M", 8 << 20},
      {"1g", std::size_t{1} << 30},
      {"1G", std::size_t{1} << 30},
      {"1.5k", 1536},
      {"0.5m", 512 << 10},
      {"3.5m", 3670016},
      {"2.25", 2},                 // rounded down to a whole byte
      {"1.9999999999999k", 2047},  // digits after the ninth are ignored
      {"007k", 7 << 10},
      {"17179869183g", 18446744072635809792u},
      {"17179869183.9999999999g", 18446744073709551614u},
      {"18446744073709551615", 18446744073709551615u},
  };
  for (const auto& [text, size] : valid)
    EXPECT_EQ(parseSize(text), size) << text;

  const std::vector<std::string> invalid = {
      "",
      "k",
      "-1",
      "+1",
      "1.",
      ".5",
      "1x",
      "1kk",
      "1 k",
      " 1",
      "1e3",
      "0",
      "0.0001k",
      "0g",
      "18446744073709551616",  // one more than fits
      "17179869184g",          // 2^64 bytes
  };
  for (const auto& text : invalid)
    EXPECT_EQ(parseSize(text), std::nullopt) << text;
}

TEST(ReadSize, TellsAMalformedTextFromAValueOutOfRange) {
  const std::vector<std::pair<std::string, SizeReading>> cases = {
      {"8m", {8 << 20, SizeFault::none}},
      {"0.5", {0, SizeFault::tooSmall}},
      {"0", {0, SizeFault::tooSmall}},
      {"0g", {0, SizeFault::tooSmall}},
      {"0.0009k", {0, SizeFault::tooSmall}},  // 0.9216 bytes
      {"18446744073709551616", {0, SizeFault::tooLarge}},
      {"17179869184g", {0, SizeFault::tooLarge}},
      {"", {0, SizeFault::malformed}},
      {"0.", {0, SizeFault::malformed}},
      {".5", {0, SizeFault::malformed}},
      {"-0", {0, SizeFault::malformed}},
      {"1kk", {0, SizeFault::malformed}},
  };
  for (const auto& [text, reading] : cases)
    EXPECT_EQ(readSize(text), reading) << text;
}

struct Sources {
  std::string builtin = "-N4";
  std::optional<std::string> environment;
  Words words;
  unsigned processors = 6;
  bool acceptAll = true;
};

Startup resolve(const Sources& sources) {
  StartupConfig config;
  config.builtinOptions = sources.builtin;
  config.acceptAllOptions = sources.acceptAll;
  const auto lookup = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "MORVENT_RTS") return sources.environment;
    return std::nullopt;
  };
  return resolveStartup(sources.words, config, lookup, sources.processors, "prog");
}

Options with(int threads, std::size_t stack = kDefaultStackLimit,
             std::optional<std::size_t> heap = std::nullopt, bool stats = false) {
  return Options{threads, stack, heap, stats};
}

TEST(ResolveStartup, LaterSourcesOverrideEarlierOnes) {
  struct Case {
    const char* why;
    Sources sources;
    Options options;
    Words args = {};
    bool summary = false;
  };
  const std::size_t mib = std::size_t{1} << 20;
  const std::vector<Case> cases = {
      {"built-in only", {}, with(4)},
      {"environment over built-in", {.environment = "-N2"}, with(2)},
      {"command line over environment", {.environment = "-N2", .words = {"+RTS", "-N3"}}, with(3)},
      {"empty environment", {.environment = ""}, with(4)},
      {"later option in one source wins", {.words = {"+RTS", "-N2", "-N3"}}, with(3)},
      {"options of different kinds combine",
       {.environment = "-K1m -T", .words = {"+RTS", "-M2m"}},
       with(4, mib, 2 * mib, true)},
      {"-N alone takes the processors", {.words = {"+RTS", "-N"}, .processors = 6}, with(6)},
      {"-N alone with an unknown processor count",
       {.words = {"+RTS", "-N"}, .processors = 0},
       with(1)},
      {"-N alone on a huge machine",
       {.words = {"+RTS", "-N"}, .processors = 5000},
       with(kMaxThreads)},
      {"-N at its bounds", {.environment = "-N1", .words = {"+RTS", "-N512"}}, with(512)},
      {"no built-in options", {.builtin = ""}, with(1)},
      {"program arguments pass in order",
       {.words = {"--iters", "+RTS", "-N2", "-RTS", "1", "Seq"}},
       with(2),
       {"--iters", "1", "Seq"}},
      {"option summary", {.words = {"+RTS", "-?"}}, with(4), {}, true},
      {"built-in only when disabled",
       {.builtin = "-N4 -T", .acceptAll = false},
       with(4, kDefaultStackLimit, std::nullopt, true)},
  };
  for (const auto& c : cases) {
    const Startup startup = resolve(c.sources);
    EXPECT_EQ(startup.errors, Words{}) << c.why;
    EXPECT_EQ(startup.options, c.options) << c.why;
    EXPECT_EQ(startup.programArgs, c.args) << c.why;
    EXPECT_EQ(startup.showSummary, c.summary) << c.why;
  }
}

TEST(ResolveStartup, RefusesEveryBadOptionByName) {
  const std::string hint = "use `prog +RTS -?' for the list of runtime options";
  const std::string threads = ": the thread count must be a whole number from 1 to 512";
  const std::string size = ": expected a size such as 512k, 8m or 1g";
  const std::string tooSmall = ": the size is too small: it must be at least 1 byte";
  struct Case {
    Sources sources;
    Words errors;
  };
  const std::vector<Case> cases = {
      {{.words = {"+RTS", "-Z"}}, {"unknown runtime option `-Z'", hint}},
      {{.words = {"+RTS", "-N0"}}, {"bad runtime option `-N0'" + threads, hint}},
      {{.words = {"+RTS", "-N513"}}, {"bad runtime option `-N513'" + threads, hint}},
      {{.words = {"+RTS", "-N-1"}}, {"bad runtime option `-N-1'" + threads, hint}},
      {{.words = {"+RTS", "-N2x"}}, {"bad runtime option `-N2x'" + threads, hint}},
      {{.words = {"+RTS", "-N99999999999999999999"}},
       {"bad runtime option `-N99999999999999999999'" + threads, hint}},
      {{.words = {"+RTS", "-K"}}, {"bad runtime option `-K'" + size, hint}},
      // Well-formed sizes that round down to nothing, or do not fit, are no malformed text.
      {{.words = {"+RTS", "-K0"}}, {"bad runtime option `-K0'" + tooSmall, hint}},
      {{.words = {"+RTS", "-K0.5"}}, {"bad runtime option `-K0.5'" + tooSmall, hint}},
      {{.words = {"+RTS", "-M0.0001k"}}, {"bad runtime option `-M0.0001k'" + tooSmall, hint}},
      {{.words = {"+RTS", "-M17179869184g"}},
       {"bad runtime option `-M17179869184g': the size is too large: it must be at most "
        "18446744073709551615 bytes",
        hint}},
      {{.words = {"+RTS", "-M12q"}}, {"bad runtime option `-M12q'" + size, hint}},
      {{.words = {"+RTS", "-Tx"}}, {"unknown runtime option `-Tx'", hint}},
      {{.words = {"+RTS", "-?x"}}, {"unknown runtime option `-?x'", hint}},
      {{.words = {"+RTS", "--RTS2"}}, {"unknown runtime option `--RTS2'", hint}},
      {{.environment = "+RTS -N2"}, {"unknown runtime option `+RTS' (in MORVENT_RTS)", hint}},
      {{.builtin = "-Q"}, {"unknown runtime option `-Q' (in the built-in options)", hint}},
      {{.environment = "-Kx", .words = {"+RTS", "-Z", "-N2", "-Y"}},
       {"bad runtime option `-Kx' (in MORVENT_RTS)" + size, "unknown runtime option `-Z'",
        "unknown runtime option `-Y'", hint}},
      {{.environment = "-T", .words = {"+RTS", "-N2"}, .acceptAll = false},
       {"runtime option `-T' (in MORVENT_RTS) refused: this program takes its runtime options "
        "only from its built-in settings",
        "runtime option `-N2' refused: this program takes its runtime options only from its "
        "built-in settings"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve(c.sources).errors, c.errors);
}

TEST(OptionSummary, NamesEveryOptionAndTheDefaults) {
  const std::string summary = optionSummary("prog");
  for (const char* text : {"Usage: prog [+RTS", "-N<n>", "-K<size>", "default 64m", "-M<size>",
                           "-T ", "-? ", "MORVENT_RTS", "--RTS", "1.5g"}) {
    EXPECT_NE(summary.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace RuntimeTest
