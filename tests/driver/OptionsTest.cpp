/*
 * Checks the command line from words to settings, together with the texts shown to the user.
 * Parsing yields one of several modes, and the tests ask first which mode was chosen and then what
 * configuration and names it carries. Faulty lines are compared by their whole message. Further
 * tests cover the readers for match kinds and regressions, the layout of the help and usage texts,
 * and the edit distance between option names. Nothing is kept between tests; each parse starts
 * from a configuration passed in.
 */
#include "bench/driver/Options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "bench/common/Version.hpp"
#include "bench/driver/Metrics.hpp"

namespace DriverTest {

using namespace Bench;
using namespace Bench::detail;
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Parses against the standard defaults. A faulty command line leaves as an exception, which ends a
// test that did not expect it.
Mode parse(const std::vector<std::string>& args) {
  return parseCommandLine(defaultConfig(), args);
}

// The parser's message for `args`, or a note that it accepted them.
std::string failure(const std::vector<std::string>& args) {
  // Only the parser's own error type is turned into text; any other exception escapes and fails
  // the test.
  try {
    parse(args);
  } catch (const CommandLineError& error) {
    return error.what();
  }
  // No expected message equals this text, so a faulty line that is accepted shows up as a plain
  // mismatch.
  return "<accepted>";
}

TEST(ParseCommandLine, ChoosesTheModeByItsOptions) {
  EXPECT_TRUE(std::holds_alternative<RunMode>(parse({})));
  EXPECT_TRUE(std::holds_alternative<RunMode>(parse({"Seq", "-L", "1"})));
  EXPECT_TRUE(std::holds_alternative<ListMode>(parse({"--list"})));
  EXPECT_TRUE(std::holds_alternative<ListMode>(parse({"-l"})));
  // Listing and showing the version are modes of their own; words that belong to a run are
  // rejected beside them, as the table of faulty lines shows.
  EXPECT_TRUE(std::holds_alternative<VersionMode>(parse({"--version"})));
  EXPECT_TRUE(std::holds_alternative<IterationsMode>(parse({"-n", "3"})));
  // Help wins wherever it stands, even over a fault elsewhere, but not after "--".
  EXPECT_TRUE(std::holds_alternative<HelpMode>(parse({"--ci", "7", "--help"})));
  // An unknown option would normally be an error, so the search for help must come before faults
  // are reported.
  EXPECT_TRUE(std::holds_alternative<HelpMode>(parse({"--bogus", "-h"})));
  // After "--" the word "-h" is a benchmark name, which leaves an ordinary run.
  EXPECT_TRUE(std::holds_alternative<RunMode>(parse({"--", "-h"})));
  // A "--" that is an option's value ends nothing: the help after it is an option.
  EXPECT_TRUE(std::holds_alternative<HelpMode>(parse({"--csv", "--", "--help"})));
  EXPECT_TRUE(std::holds_alternative<HelpMode>(parse({"-t", "--", "-v", "9", "-h"})));
  // The first "--" is the file name given to -o and the second one ends the options, so "-h" is a
  // name again. A search for help that merely looked for the first "--" would get the two lines
  // above wrong.
  EXPECT_TRUE(std::holds_alternative<RunMode>(parse({"-o", "--", "--", "-h"})));
}

TEST(ParseCommandLine, FillsTheConfigurationFromTheOptions) {
  // Mixes short and long forms and puts a name at the start and another between options, so the
  // result may not depend on names coming last.
  Mode mode = parse({"Seq",         "-I",
                     "0.99",        "--time-limit",
                     "2.5",         "--resamples",
                     "10",          "--raw",
                     "r.dat",       "-o",
                     "report.html", "--csv",
                     "s.csv",       "--json",
                     "s.json",      "--junit",
                     "s.xml",       "-v",
                     "2",           "-t",
                     "my.tpl",      "-m",
                     "glob",        "Par*",
                     "--regress",   "cpuTime:iters",
                     "--regress",   "time:iters,cycles"});
  // Fatal, since std::get on the wrong alternative would throw.
  ASSERT_TRUE(std::holds_alternative<RunMode>(mode));
  const RunMode& run = std::get<RunMode>(mode);
  // The option takes the confidence level while the configuration holds its complement: 0.99
  // becomes 1 - 0.99 = 0.01. The subtraction is not exact in binary, hence the tolerance.
  EXPECT_NEAR(run.config.confInterval, 0.01, 1e-15);
  EXPECT_EQ(run.config.timeLimit, 2.5);
  EXPECT_EQ(run.config.resamples, 10);
  EXPECT_EQ(run.config.rawDataFile, "r.dat");
  EXPECT_EQ(run.config.reportFile, "report.html");
  EXPECT_EQ(run.config.csvFile, "s.csv");
  EXPECT_EQ(run.config.jsonFile, "s.json");
  EXPECT_EQ(run.config.junitFile, "s.xml");
  // The level is given as a number; 2, the top of the range, is verbose.
  EXPECT_EQ(run.config.verbosity, Verbosity::verbose);
  EXPECT_EQ(run.config.templateName, "my.tpl");
  EXPECT_EQ(run.match, MatchKind::glob);
  // Names keep their order on the command line, whatever options stand between them.
  EXPECT_EQ(run.names, (std::vector<std::string>{"Seq", "Par*"}));
  // Every --regress adds an entry and keeps the order given, whereas other options may be given
  // only once.
  ASSERT_EQ(run.config.regressions.size(), 2u);
  EXPECT_EQ(run.config.regressions[1].responder, "time");
  EXPECT_EQ(run.config.regressions[1].predictors, (std::vector<std::string>{"iters", "cycles"}));
}

TEST(ParseCommandLine, KeepsTheGivenDefaultsForWhatItLeavesOut) {
  Config defaults = defaultConfig();
  defaults.timeLimit = 0.5;
  defaults.templateName = "plain";
  // The "-7" is consumed as the value of --iters in spite of its dash, and "--ci" after the "--"
  // is no longer an option.
  Mode mode = parseCommandLine(defaults, {"--iters", "-7", "a", "--", "--ci", "b"});
  ASSERT_TRUE(std::holds_alternative<IterationsMode>(mode));
  const IterationsMode& iterations = std::get<IterationsMode>(mode);
  EXPECT_EQ(iterations.iterations, -7);
  EXPECT_EQ(iterations.config.timeLimit, 0.5);
  EXPECT_EQ(iterations.config.templateName, "plain");
  // Still the default, which shows that the "--ci" among the names had no effect on the
  // configuration.
  EXPECT_EQ(iterations.config.confInterval, 0.05);
  // After "--" every word is a name.
  EXPECT_EQ(iterations.names, (std::vector<std::string>{"a", "--ci", "b"}));
}

TEST(ParseCommandLine, ReadsIterationCountsAsSigned64BitIntegers) {
  // Goes straight to the iterations mode; if the parser chose another one, std::get throws and the
  // test fails.
  auto iterations = [](const std::string& text) {
    return std::get<IterationsMode>(parse({"-n", text})).iterations;
  };
  // Both ends of the 64-bit range are accepted. The first value beyond the upper end is among the
  // rejected lines of the next test.
  EXPECT_EQ(iterations("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(iterations("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(iterations("0"), 0);
}

// The messages are part of the interface, so they are compared in full, including line breaks, the
// order of suggestions and the spelling of the option as the user typed it (-I or --ci).
TEST(ParseCommandLine, RejectsFaultyCommandLinesWithTheParsersMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Some rows depend on each other. Word order decides what is blamed: "--list Seq" faults the
  // name, "Seq --list" faults the option. A count too large for 64 bits is out of range for
  // --resamples but cannot be parsed for --iters. The parentheses in a range message do not
  // exclude its ends: --verbosity names (0, 2), yet 2 is accepted. "--verbose" gets no suggestion,
  // being three edits away from "--verbosity", while "--cs" is one edit from both --ci and --csv.
  const Case cases[] = {
      // Long names are never abbreviated; close words get suggestions.
      {{"--lis"}, "Invalid option `--lis'\n\nDid you mean this?\n    --list"},
      {{"--jso"}, "Invalid option `--jso'\n\nDid you mean this?\n    --json"},
      {{"--verbose"}, "Invalid option `--verbose'"},
      {{"-x"}, "Invalid option `-x'"},
      {{"--raws", "f"}, "Invalid option `--raws'\n\nDid you mean this?\n    --raw"},
      {{"--cs", "f"}, "Invalid option `--cs'\n\nDid you mean one of these?\n    --ci\n    --csv"},
      // "--list" and "--version" stand alone.
      {{"--list", "Seq"}, "Invalid argument `Seq'"},
      {{"--version", "--ci", "0.9"}, "Invalid option `--ci'"},
      {{"--list", "--", "-v"}, "Invalid argument `-v'"},
      {{"Seq", "--list"}, "Invalid option `--list'"},
      // Values.
      {{"--ci"}, "The option `--ci` expects an argument."},
      {{"Seq", "-n"}, "The option `-n` expects an argument."},
      {{"--ci", "1"}, "option --ci: 1 is outside range (0.001, 0.999)"},
      {{"-I", "0.0009"}, "option -I: 0.0009 is outside range (0.001, 0.999)"},
      {{"--ci", "high"}, "option --ci: \"high\" is not a number"},
      {{"--ci", "nan"}, "option --ci: \"nan\" is not a number"},
      {{"--ci", "0.9x"}, "option --ci: \"0.9x\" is not a number"},
      {{"--time-limit", "0.05"}, "option --time-limit: 0.05 is outside range (0.1, 86400)"},
      {{"-L", "86400.5"}, "option -L: 86400.5 is outside range (0.1, 86400)"},
      {{"--resamples", "0"}, "option --resamples: 0 is outside range (1, 1000000)"},
      {{"--resamples", "2.5"}, "option --resamples: \"2.5\" is not a number"},
      {{"--resamples", "99999999999999999999"},
       "option --resamples: 99999999999999999999 is outside range (1, 1000000)"},
      {{"--verbosity", "3"}, "option --verbosity: 3 is outside range (0, 2)"},
      {{"-v", "-1"}, "option -v: -1 is outside range (0, 2)"},
      {{"-n", "3x"}, "option -n: cannot parse value `3x'"},
      {{"--iters", "9223372036854775808"},
       "option --iters: cannot parse value `9223372036854775808'"},
      {{"--iters", ""}, "option --iters: cannot parse value `'"},
      {{"-m", "x"},
       "option -m: \"x\" is not a known match typeTry \"prefix\", \"pattern\", \"ipattern\" or "
       "\"glob\"."},
      {{"--regress", "time"}, "option --regress: no predictors specified"},
      {{"--regress", " : iters"}, "option --regress: no responder specified"},
      {{"--regress", "time:"}, "option --regress: no predictors specified"},
      {{"--regress", "time: ,"}, "option --regress: no predictors specified"},
      {{"--regress", "speed:iters"}, "option --regress: unknown metric \"speed\""},
      {{"--regress", "time:iters,foo"}, "option --regress: unknown metric \"foo\""},
      {{"--regress", "time:iters iters"}, "option --regress: duplicated metric \"iters\""},
      {{"--regress", "time:time"}, "option --regress: duplicated metric \"time\""},
      // Only "--regress" may be repeated.
      {{"--ci", "0.9", "-I", "0.8"}, "Invalid option `-I' (given more than once)"},
  };
  for (const Case& c : cases) {
    // A vector of strings has no stream operator, so the printer of the test library shows the
    // arguments of a failed row.
    EXPECT_EQ(failure(c.args), c.message) << ::testing::PrintToString(c.args);
  }
}

// The order of the kinds settles ties. The empty value and "p" begin more than one kind and go to
// prefix; "pa" no longer fits prefix and falls to pattern. "pfx" is accepted as well, though it
// does not begin the word "prefix".
TEST(ReadMatchKind, TakesTheFirstKindThatTheLowerCasedValueBegins) {
  const std::pair<const char*, MatchKind> cases[] = {
      {"", MatchKind::prefix},       {"p", MatchKind::prefix},          {"pfx", MatchKind::prefix},
      {"PREFIX", MatchKind::prefix}, {"pr", MatchKind::prefix},         {"g", MatchKind::glob},
      {"Glob", MatchKind::glob},     {"pa", MatchKind::pattern},        {"PAT", MatchKind::pattern},
      {"i", MatchKind::ipattern},    {"ipattern", MatchKind::ipattern},
  };
  for (const auto& [text, kind] : cases)
    EXPECT_EQ(readMatchKind(text), kind) << text;
  // The value has to be a beginning of the kind's name, so longer words fail, and a trailing blank
  // is not stripped.
  for (const char* text : {"x", "prefixes", "globs", "ip ", "pfxx"}) {
    EXPECT_THROW(readMatchKind(text), ReaderError) << text;
  }
}

TEST(ReadRegression, SplitsPredictorsAtCommasAndWhiteSpace) {
  // Blanks around the responder are dropped. A run of separators, such as a comma and a tab,
  // counts as one, and the two commas at the end produce no empty predictor.
  Regression regression = readRegression("  cpuTime :iters,\tcycles  allocated,,");
  EXPECT_EQ(regression.responder, "cpuTime");
  EXPECT_EQ(regression.predictors, (std::vector<std::string>{"iters", "cycles", "allocated"}));
  // Only the first ":" separates; a later one is part of a (then unknown) predictor name.
  EXPECT_THROW(readRegression("time:iters:cycles"), ReaderError);
}

TEST(HelpText, ListsEveryOptionAndMetricWithinEightyColumns) {
  const std::string help = helpText("morvent-bench");
  EXPECT_THAT(help,
              StartsWith("Microbenchmark suite - " + versionLine() + "\n\nUsage: morvent-bench "));
  EXPECT_THAT(help, HasSubstr("\n\nAvailable options:\n"));
  // The blank at the end of each entry makes sure the value name stops there, and the two in front
  // belong to the indentation.
  for (const char* entry :
       {"  -I,--ci CI ", "  -L,--time-limit SECS ", "  --resamples COUNT ",
        "  --regress RESP:PRED.. ", "  --raw FILE ", "  -o,--output FILE ", "  --csv FILE ",
        "  --json FILE ", "  --junit FILE ", "  -v,--verbosity LEVEL ", "  -t,--template FILE ",
        "  -n,--iters ITERS ", "  -m,--match MATCH ", "  -l,--list ", "  --version ",
        "  -h,--help "}) {
    EXPECT_THAT(help, HasSubstr(entry));
  }
  EXPECT_THAT(help, HasSubstr("Run benchmarks, don't analyse\n"));
  EXPECT_THAT(help, HasSubstr("Show this help text\n"));
  EXPECT_THAT(help, HasSubstr("\n\nRegression metrics (for use with --regress):\n"));
  // The search starts at the heading, so that a metric's name in the option list above cannot be
  // taken for its entry.
  std::size_t previous = help.find("Regression metrics");
  for (const Metric& metric : metricTable()) {
    // Each search begins at the metric found before. One that is listed too early is therefore not
    // found, and the assertion below stops before substr is called with an invalid position.
    std::size_t at = help.find("  " + std::string(metric.name) + " ", previous);
    ASSERT_NE(at, std::string::npos) << metric.name;
    EXPECT_LT(previous, at) << "metrics in table order";
    // The line end right after the description means that it must stand unwrapped, as the last
    // thing on its line.
    EXPECT_THAT(help.substr(at), HasSubstr(std::string(metric.description) + "\n"));
    previous = at;
  }
  // The long help text of "--match" wraps onto an indented second line.
  EXPECT_THAT(help, HasSubstr("(\"prefix\", \"glob\",\n"));

  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // The line end is already removed by getline, so 80 counts visible columns as long as the text
    // is ASCII.
    EXPECT_LE(line.size(), 80u) << line;
  }
  // Reading by lines cannot tell whether the last one was terminated, so that is checked apart.
  EXPECT_EQ(help.back(), '\n');
}

TEST(UsageText, WrapsTheSynopsisWithoutSplittingAGroup) {
  const std::string usage = usageText("morvent-bench");
  EXPECT_THAT(usage, StartsWith("Usage: morvent-bench [-I|--ci CI] [-L|--time-limit SECS]"));
  // Undoes the wrapping by turning each line end and its indentation into one blank, so the order
  // of the alternatives can be checked wherever the lines happen to break.
  std::string flat = std::regex_replace(usage, std::regex("\n +"), " ");
  EXPECT_THAT(flat, HasSubstr("[-m|--match MATCH] [NAME...] | [-l|--list] | [--version]"));
  // The synopsis leaves help out, although the list of options in the help text has it.
  EXPECT_THAT(usage, ::testing::Not(HasSubstr("--help")));
  std::istringstream lines(usage);
  std::string line;
  // Skips the first line, which begins with the program's name instead of the indentation checked
  // below.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    // "Usage: morvent-bench " is 7 + 13 + 1 = 21 columns wide. The bracket right after the
    // indentation shows that a break comes only before a whole group, with any "|" left on the
    // line above.
    EXPECT_THAT(line, StartsWith(std::string(21, ' ') + "[")) << "aligned after the name";
  }
  for (const char* group :
       {"[--regress RESP:PRED..]", "[-v|--verbosity LEVEL]", "[-m|--match MATCH]"}) {
    // Searched in the wrapped text on purpose: a break at the blank inside a group would make this
    // fail, while the flattened text would hide it.
    EXPECT_THAT(usage, HasSubstr(group));
  }
}

// The distance is what makes a mistyped option close to a real one; the rejected lines above show
// the suggestions that follow.
TEST(EditDistance, CountsSingleCharacterEdits) {
  EXPECT_EQ(editDistance("--list", "--list"), 0u);
  // Counting only insertions, deletions and replacements would give 2 here.
  EXPECT_EQ(editDistance("--lsit", "--list"), 1u) << "a swap of neighbours is one edit";
  EXPECT_EQ(editDistance("--lis", "--list"), 1u);
  EXPECT_EQ(editDistance("-list", "--list"), 1u);
  // With one side empty, the distance is the length of the other.
  EXPECT_EQ(editDistance("", "abc"), 3u);
  // Replace "e" by "i", then add "t" and "y".
  EXPECT_EQ(editDistance("--verbose", "--verbosity"), 3u);
}

}  // namespace
}  // namespace DriverTest
