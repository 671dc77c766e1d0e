/*
 * Checks shell-style glob matching and the UTF-8 decoding beneath it. Two tables drive the pattern
 * tests: one compiles each pattern and compares the match result with the expected one, the other
 * expects compilation to throw and compares the whole message. The last test looks at decoded
 * units directly and then through patterns, since what a question mark consumes depends on how
 * bytes are grouped into units. The tests share no state, so their order is free.
 */
#include "bench/driver/Glob.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace DriverTest {

using namespace Bench;
using namespace Bench::detail;
namespace {

// One row of the match table. Many rows come in pairs that differ in one detail, so that both
// sides of a rule are pinned.
struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
  // Printed only when the row fails; it names the rule that the row stands for.
  const char* why;
};

TEST(GlobPattern, MatchesShellStyle) {
  // Two rows deserve a trace. In "[[:alpha]" no ":]" follows the "[:", so the first "]" closes the
  // bracket and the members are the plain characters "[", ":", "a", "l", "p" and "h"; hence both
  // "a" and "[" match. The row with five stars and a text of nothing but "a" can never match, and
  // a matcher that retried every star would go through a vast number of splits before saying so.
  const MatchCase cases[] = {
      {"Sequential 100,000,000", "Sequential 100,000,000", true, "a literal matches itself"},
      {"Seq", "Sequential", false, "a glob matches the whole name, not a prefix"},
      {"Seq*", "Sequential 100,000,000", true, "a star takes the rest"},
      {"*100*", "Parallel 100,000,000", true, "stars on both sides"},
      {"*", "", true, "a star matches nothing at all"},
      {"", "", true, "the empty pattern matches the empty name"},
      {"", "a", false, "and nothing else"},
      {"?", "", false, "a question mark needs one character"},
      {"S?q", "Seq", true, "a question mark takes any one character"},
      {"a*b*c", "aXbYbZc", true, "the last star grows after a false start"},
      {"a*b*c", "aXbYbZ", false, "the tail must still match"},
      {"**a", "bba", true, "neighbouring stars act as one"},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, "no blow-up"},
      {"[PS]*", "Parallel", true, "a class of two letters"},
      {"[PS]*", "Quick", false, "a letter outside the class"},
      {"[a-c]x", "bx", true, "a range"},
      {"[a-c]x", "dx", false, "outside the range"},
      {"[!a-c]x", "dx", true, "a negated range"},
      {"[^a-c]x", "bx", false, "negation by a caret"},
      {"[]]", "]", true, "a bracket right after the opening one is literal"},
      {"[!]]", "a", true, "also after the negation"},
      {"[a-]", "-", true, "a dash before the closing bracket is literal"},
      {"[\\]x]", "]", true, "a backslash escapes inside a class"},
      {"\\*", "*", true, "an escaped star is a star"},
      {"\\*", "x", false, "and nothing else"},
      {"\\?\\[", "?[", true, "escaped question mark and bracket"},
      {"?s", "\u03bcs", true, "a question mark takes a whole UTF-8 character"},
      {"[\u03b1-\u03c9]", "\u03bc", true, "ranges of code points"},
      {"*,000", "Parallel 100,000,000", true, "commas are ordinary"},
      {"[[:upper:]]*", "Sequential", true, "a named class"},
      {"[[:upper:]]*", "sequential", false, "a letter outside it"},
      {"[![:upper:]]*", "sequential", true, "a negated named class"},
      {"*[[:digit:]]", "Parallel 100", true, "digits"},
      {"[[:digit:][:punct:]]", ",", true, "two classes in one bracket"},
      {"[[:alpha:]_-]x", "-x", true, "a class beside single members"},
      {"[[:alnum:]]", "μ", false, "classes hold ASCII only, as in the C locale"},
      {"[[:space:]]", "\t", true, "a tab is space"},
      {"[[:blank:]]", "\n", false, "a line end is space but not blank"},
      {"[[:xdigit:]][[:xdigit:]]", "fF", true, "hexadecimal digits of either case"},
      {"[[:cntrl:]]", "\x7f", true, "delete is a control character"},
      {"[[:print:]]", " ", true, "a blank is printable"},
      {"[[:graph:]]", " ", false, "but not graphic"},
      {"[[:lower:]]", "q", true, "lower case"},
      {"[[:alpha]", "a", true, "no closing \":]\": an ordinary \"[\" and letters"},
      {"[[:alpha]", "[", true, "the \"[\" is a member too"},
  };
  for (const MatchCase& c : cases) {
    // A failed expectation does not end the loop, so one run reports every wrong row.
    EXPECT_EQ(GlobPattern::compile(c.pattern).matches(c.text), c.matches)
        << c.pattern << " on " << c.text << ": " << c.why;
  }
}

TEST(GlobPattern, RefusesPatternsThatDoNotCompile) {
  const std::pair<const char*, const char*> cases[] = {
      {"[Seq", "glob pattern \"[Seq\": unterminated character class"},
      {"[]", "glob pattern \"[]\": unterminated character class"},
      {"[a\\", "glob pattern \"[a\\\": unterminated character class"},
      {"Seq\\", "glob pattern \"Seq\\\": trailing backslash"},
      {"[z-a]", "glob pattern \"[z-a]\": reversed range in character class"},
      {"[[:vowel:]]", "glob pattern \"[[:vowel:]]\": unknown character class \"[:vowel:]\""},
      {"[[:Upper:]]", "glob pattern \"[[:Upper:]]\": unknown character class \"[:Upper:]\""},
      {"[[:upper:]", "glob pattern \"[[:upper:]\": unterminated character class"},
  };
  for (const auto& [pattern, message] : cases) {
    try {
      GlobPattern::compile(pattern);
      // Reached only when compile returns normally. Without it a pattern that is wrongly accepted
      // would pass unnoticed, as no message would be compared.
      ADD_FAILURE() << pattern << " compiled";
    } catch (const GlobError& error) {
      // The std::string makes this a comparison of contents; two C strings would be compared by
      // address.
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(DecodeUtf8, KeepsInvalidBytesAsUnitsOfTheirOwn) {
  // The superscript two is two bytes in UTF-8 but decodes to the single unit 0xB2.
  EXPECT_EQ(decodeUtf8("a\u00b2"), (std::vector<char32_t>{U'a', 0xB2}));
  std::vector<char32_t> broken = decodeUtf8(
      "\xC0\xAF"
      "x");  // an overlong "/"
  // Fatal on purpose: the indexing below needs all three units, one for each invalid byte and one
  // for the "x".
  ASSERT_EQ(broken.size(), 3u);
  // The payload bits of C0 AF add up to 0x2F, which is "/", so a decoder without a check for
  // overlong forms would yield a slash here.
  EXPECT_NE(broken[0], U'/');
  EXPECT_EQ(broken[2], U'x');
  // An invalid byte in the pattern matches the same byte in the text, so both sides must map it to
  // the same unit.
  EXPECT_TRUE(GlobPattern::compile("?\xFF").matches("a\xFF"));
  // E2 announces three bytes and only two are there. Each becomes a unit, one more than a single
  // question mark can take.
  EXPECT_FALSE(GlobPattern::compile("?").matches("\xE2\x82"));  // a truncated sequence is two
}

}  // namespace
}  // namespace DriverTest
