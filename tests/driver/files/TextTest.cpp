/*
 * Pins the exact text that the escapers, the time formatter and the JSON number writer produce.
 * Each test compares expected strings or values with the results of free functions that share no
 * state, so the tests can run in any order. An escaping row holds one input beside its HTML result
 * and its two XML results, which shows where the three differ.
 */
#include "bench/driver/files/Text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Bench::Files {
namespace {

struct EscapeCase {
  const char* why;
  std::string input;
  std::string html;
  std::string xmlName;  // keepLineBreaks = false
  std::string xmlText;  // keepLineBreaks = true
};

// Malformed input is replaced byte by byte, not once per sequence: E2 82 gives two U+FFFD and ED
// A0 80 gives three. The well-formed pair C2 85 counts as one character, so HTML shows a single
// replacement for it.
TEST(Escaping, EachEscaperHandlesMarkupControlsAndBadUtf8) {
  const std::vector<EscapeCase> cases{
      {"markup and both quotes", "a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;",
       "a&lt;b&gt;&amp;&quot;c&apos;", "a&lt;b&gt;&amp;&quot;c&apos;"},
      {"C0 control: HTML shows a replacement, XML drops it", "x\x01y", "x\xEF\xBF\xBDy", "xy",
       "xy"},
      {"DEL and a C1 control (U+0085)", "x\x7F\xC2\x85y", "x\xEF\xBF\xBD\xEF\xBF\xBDy", "xy", "xy"},
      {"line breaks and tabs: kept in text, dropped from names", "a\tb\nc\r", "a\tb\nc\r", "abc",
       "a\tb\nc\r"},
      {"stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz", "a\xEF\xBF\xBDz", "a\xEF\xBF\xBDz"},
      {"truncated sequence at the end", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD",
       "a\xEF\xBF\xBD\xEF\xBF\xBD", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"U+FFFF: no XML character", "a\xEF\xBF\xBFz", "a\xEF\xBF\xBFz", "az", "az"},
      {"well-formed multi-byte text passes", "μs ² 100,000 \xF0\x9F\x98\x80",
       "μs ² 100,000 \xF0\x9F\x98\x80", "μs ² 100,000 \xF0\x9F\x98\x80",
       "μs ² 100,000 \xF0\x9F\x98\x80"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(htmlEscape(c.input), c.html);
    EXPECT_EQ(xmlEscape(c.input, false), c.xmlName);
    EXPECT_EQ(xmlEscape(c.input, true), c.xmlText);
  }
  EXPECT_EQ(sanitizeUtf8("ok\x80\xC3\xA9"), "ok\xEF\xBF\xBD\xC3\xA9");
}

// Decimals shrink as the number grows, which keeps four digits: 1.5 has three decimals, 123.45 one
// and 1234.4 none. Below the attosecond range the text falls back to seconds, as 1e-19 shows.
TEST(FormatTime, UsesTheLargestUnitAndTheConsolePrecision) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<double, std::string>> cases{
      {1.5, "1.500 s"},
      {12.345, "12.35 s"},
      {123.45, "123.5 s"},
      {1234.4, "1234 s"},
      {2e9, "2e+09 s"},
      {1.2345e-3, "1.234 ms"},
      {4.2e-6, "4.200 μs"},
      {999e-9, "999.0 ns"},
      {1.5e-12, "1.500 ps"},
      {3e-15, "3.000 fs"},
      {1e-18, "1.000 as"},
      {1e-19, "1e-19 s"},
      {0, "0 s"},
      {-2.5e-3, "-2.500 ms"},
      {nan, "n/a"},
      {std::numeric_limits<double>::infinity(), "n/a"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(formatTime(seconds), text) << seconds;
  }
}

TEST(JsonNumber, RoundTripsAndWritesNullForUndefinedValues) {
  // The comparison is exact, so the text must carry enough digits for stod to return the same
  // double.
  for (double v : {0.1, 1e-300, 2.5e-3, 123456789.125, -7.0}) {
    EXPECT_EQ(std::stod(jsonNumber(v)), v);
  }
  EXPECT_EQ(jsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(jsonNumber(-std::numeric_limits<double>::infinity()), "null");
}

}  // namespace
}  // namespace Bench::Files
