#pragma once

// Shell-style glob patterns over benchmark names: "*" matches any run of characters, "?" one
// character, "[...]" one character of a class (ranges "a-z", negation by a leading "!" or "^", a
// "]" right after the opening bracket or its negation taken literally, and the named classes
// "[:alnum:]", "[:alpha:]", "[:blank:]", "[:cntrl:]", "[:digit:]", "[:graph:]", "[:lower:]",
// "[:print:]", "[:punct:]", "[:space:]", "[:upper:]" and "[:xdigit:]" among the members, with
// the ASCII meanings of the C locale), and a backslash makes the next character literal, inside
// a class too. Characters are UTF-8 code points; a byte that is not
// valid UTF-8 stands for itself.

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace Bench::detail {

// A pattern that does not compile; the message says why and quotes the pattern.
class GlobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GlobPattern {
 public:
  // Throws GlobError for an unterminated class, a reversed range ("[z-a]"), an unknown class
  // name ("[[:vowel:]]") or a trailing backslash.
  static GlobPattern compile(std::string_view pattern);
  bool matches(std::string_view text) const;

 private:
  enum class Kind { literal, anyOne, anyRun, charClass };
  struct Token {
    Kind kind = Kind::literal;
    char32_t literal = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
    std::uint32_t namedClasses = 0;                     // bit i: kNamedClasses[i]
  };
  struct Compiler;
  bool tokenMatches(const Token& token, char32_t c) const;

  std::vector<Token> tokens_;
};

// Decodes UTF-8; each byte of an invalid sequence becomes its own unit, above the code points.
std::vector<char32_t> decodeUtf8(std::string_view text);

}  // namespace Bench::detail
