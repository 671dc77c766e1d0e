/*
 * Runs each input through escapeMarkup in its three modes and compares the results with one
 * expected string per mode, then checks sanitizeUtf8 and jsonNumber. Malformed UTF-8 becomes
 * U+FFFD in every mode, whereas a well-formed control character is replaced in HTML and dropped
 * from XML, apart from the line breaks and tabs that text keeps.
 */
#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace CommonTest {

using namespace Bench;
namespace {

struct EscapeCase {
  const char* why;
  std::string input;
  std::string html;
  std::string xmlName;  // Markup::xmlAttribute
  std::string xmlText;  // Markup::xmlText
};

TEST(Escaping, EachEscaperHandlesMarkupControlsAndBadUtf8) {
  // Malformed input costs one U+FFFD per byte, not per sequence: the cut-off E2 82 gives two and
  // the surrogate ED A0 80 gives three.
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
    EXPECT_EQ(escapeMarkup(c.input, Markup::html), c.html);
    EXPECT_EQ(escapeMarkup(c.input, Markup::xmlAttribute), c.xmlName);
    EXPECT_EQ(escapeMarkup(c.input, Markup::xmlText), c.xmlText);
  }
  // Only the stray 80 is replaced; C3 A9 is a well-formed pair and passes.
  EXPECT_EQ(sanitizeUtf8("ok\x80\xC3\xA9"), "ok\xEF\xBF\xBD\xC3\xA9");
}

TEST(JsonNumber, RoundTripsAndWritesNullForUndefinedValues) {
  for (double v : {0.1, 1e-300, 2.5e-3, 123456789.125, -7.0}) {
    // Exact equality is meant: the text must carry enough digits to parse back to the same double.
    EXPECT_EQ(std::stod(jsonNumber(v)), v);
  }
  // JSON has no literal for NaN or an infinity, so null takes their place.
  EXPECT_EQ(jsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(jsonNumber(-std::numeric_limits<double>::infinity()), "null");
}

}  // namespace
}  // namespace CommonTest
