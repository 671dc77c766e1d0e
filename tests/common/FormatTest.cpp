/*
 * Checks the text helpers of the benchmark output against fixed strings: times with a unit, plain
 * numbers, padding by visible width, and the choice between UTF-8 and ASCII. Most tests walk a
 * table of inputs and print the reason of a case when it fails. The encoding ties them together:
 * detectEncoding picks it from the locale variables, and the formatters take it to decide how the
 * micro sign and the squared sign are spelt. No test changes the process environment or leaves
 * state for another.
 */
#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace CommonTest {

using namespace Bench;
namespace {

struct TimeCase {
  double seconds;
  const char* expected;
  const char* why;
};

TEST(FormatTime, PicksTheLargestUnitAndThePrecisionByMagnitude) {
  // The unit is chosen before rounding, and the decimals by the size of the scaled value. 0.99999
  // is below one second, so it becomes 999.99 ms; from 100 on there is one decimal, which rounds
  // to 1000.0 ms and does not move up to seconds.
  const TimeCase cases[] = {
      {1.0, "1.000 s", "one second is already in seconds"},
      {9.9994, "9.999 s", "below 10: three decimals"},
      {12.345, "12.35 s", "from 10: two decimals"},
      {123.45, "123.5 s", "from 100: one decimal"},
      {4321.4, "4321 s", "from 1000: no decimals"},
      {2.5e9, "2.5e+09 s", "from 1e9: four significant figures"},
      {0.5, "500.0 ms", "below a second: milliseconds"},
      {1e-3, "1.000 ms", "exactly a millisecond"},
      {0.0123456, "12.35 ms", "milliseconds with two decimals"},
      {2.5e-6, "2.500 \u03bcs", "microseconds use the micro sign"},
      {3.3e-9, "3.300 ns", "nanoseconds"},
      {4.56e-12, "4.560 ps", "picoseconds"},
      {7e-15, "7.000 fs", "femtoseconds"},
      {8.25e-18, "8.250 as", "attoseconds"},
      {5e-19, "5e-19 s", "below an attosecond: %g in seconds"},
      {0.0, "0 s", "zero is below an attosecond"},
      {-0.0025, "-2.500 ms", "negative: a minus before the absolute value's text"},
      {-3.0, "-3.000 s", "negative seconds"},
      {0.99999, "1000.0 ms", "rounding up within a unit keeps the unit"},
      {1234.4, "1234 s", "from 1000: rounded to whole units"},
      {1.2345e-3, "1.234 ms", "milliseconds with three decimals"},
      {999e-9, "999.0 ns", "just below a microsecond stays in nanoseconds"},
      {1e-18, "1.000 as", "exactly an attosecond"},
      {std::numeric_limits<double>::quiet_NaN(), "n/a", "not a number: no figure at all"},
      {std::numeric_limits<double>::infinity(), "n/a", "infinity: no figure at all"},
      {-std::numeric_limits<double>::infinity(), "n/a", "minus infinity: no figure at all"},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(formatTime(c.seconds, Encoding::utf8), c.expected) << c.why;
    // Runs the same table without the argument, so the default cannot drift away from UTF-8.
    EXPECT_EQ(formatTime(c.seconds), c.expected) << c.why << " (UTF-8 is the default)";
  }
}

TEST(FormatTime, WritesAsciiSpellingsWhenTheOutputCannotShowMicro) {
  EXPECT_EQ(formatTime(2.5e-6, Encoding::ascii), "2.500 us");
  // The sign is put before the finished text, so a negative time must get the ASCII unit too.
  EXPECT_EQ(formatTime(-2.5e-6, Encoding::ascii), "-2.500 us");
  EXPECT_EQ(formatRSquare(0.9876, Encoding::utf8), "0.988 R\u00b2");
  EXPECT_EQ(formatRSquare(0.9876, Encoding::ascii), "0.988 R^2");
}

TEST(FormatNumbers, FollowThePrintfFormsInTheCLocale) {
  // The second argument is the number of significant digits, as in %g. The exponent here is -4,
  // the lowest that still prints without an exponent.
  EXPECT_EQ(formatGeneral(0.000976563, 3), "0.000977");
  EXPECT_EQ(formatGeneral(1234567.0, 3), "1.23e+06");
  // The exponent 1 is not below the precision 1, so %g switches to scientific form, while 3.7 with
  // exponent 0 stays plain and rounds to 4.
  EXPECT_EQ(formatGeneral(12.0, 1), "1e+01");
  EXPECT_EQ(formatGeneral(3.7, 1), "4");
  EXPECT_EQ(formatFixed(0.99, 3), "0.990");
  EXPECT_EQ(formatFixed(2.5, 0), "2");  // ties to even, as printf does
}

TEST(FormatNumbers, RoundTripTextReadsBackExactly) {
  // Values such as 0.1 and 1.0 / 3 have no exact binary or short decimal form, so a text with too
  // few digits would read back as a different double.
  for (double value : {0.1, 1.0 / 3, 9.765625e-4, 1e-300, 123456789.123456789, -2.5e-7}) {
    std::string text = formatRoundTrip(value);
    EXPECT_EQ(std::stod(text), value) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << "never a decimal comma: " << text;
  }
}

TEST(DisplayWidth, CountsCharactersNotBytes) {
  EXPECT_EQ(codePointCount("12.35 \u03bcs"), 8u);
  EXPECT_EQ(codePointCount("0.998 R\u00b2"), 8u);
  EXPECT_EQ(codePointCount(""), 0u);
  // The text has 8 characters but 9 bytes, since the micro sign takes two in UTF-8. Padding to 10
  // must add two spaces; counting bytes would add one and shift the column.
  EXPECT_EQ(padRight("1.000 \u03bcs", 10), "1.000 \u03bcs  ");
  // Text wider than the column is returned whole, never cut.
  EXPECT_EQ(padRight("longer than ten", 10), "longer than ten");
}

TEST(DetectEncoding, FollowsTheLocaleVariablesInTheirOrder) {
  struct Case {
    // Stands in for the process environment, so the cases do not depend on the machine's own
    // locale variables.
    std::map<std::string, std::string> environment;
    Encoding expected;
    const char* why;
  };
  const Case cases[] = {
      {{}, Encoding::ascii, "no locale at all is the C locale"},
      {{{"LANG", "C.UTF-8"}}, Encoding::utf8, "the C locale with UTF-8"},
      {{{"LANG", "C"}}, Encoding::ascii, "the C locale"},
      {{{"LANG", "POSIX"}}, Encoding::ascii, "the POSIX locale"},
      {{{"LANG", "xx_YY.UTF-8"}}, Encoding::utf8, "a locale not installed here, by its name"},
      {{{"LANG", "xx_YY.utf8@euro"}}, Encoding::utf8, "a modifier after the character set"},
      {{{"LANG", "xx_YY.ISO-8859-1"}}, Encoding::ascii, "another character set"},
      {{{"LANG", "xx_YY"}}, Encoding::ascii, "an unknown locale without a character set"},
      {{{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, Encoding::ascii, "LC_ALL wins over LANG"},
      {{{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}, Encoding::utf8, "LC_CTYPE wins over LANG"},
      {{{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, Encoding::utf8, "an empty variable is unset"},
  };
  for (const Case& c : cases) {
    // Keeps a missing variable (nullopt) apart from one set to an empty string. The last case
    // needs this: LC_ALL is found but empty, and detectEncoding itself must pass over it to LANG.
    EnvLookup lookup = [&c](const char* name) -> std::optional<std::string> {
      auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(detectEncoding(lookup), c.expected) << c.why;
  }
}

}  // namespace
}  // namespace CommonTest
