#include "bench/driver/Glob.hpp"

#include <optional>
#include <string>

#include "bench/common/Text.hpp"

namespace Bench::detail {

namespace {

constexpr char32_t kInvalidByteBase = 0x110000;  // just past the last code point

std::string describe(std::string_view pattern, std::string_view problem) {
  return "glob pattern \"" + std::string(pattern) + "\": " + std::string(problem);
}

}  // namespace

std::vector<char32_t> decodeUtf8(std::string_view text) {
  std::vector<char32_t> units;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::optional<char32_t> value = decodeUtf8At(text, i);
    units.push_back(value ? *value : kInvalidByteBase + lead);
  }
  return units;
}

// Reads a pattern's units left to right, one token at a time.
struct GlobPattern::Compiler {
  std::string_view pattern;
  std::vector<char32_t> units;
  std::size_t at = 0;

  bool atEnd() const { return at == units.size(); }

  static Token make(Kind kind, char32_t literal = 0) {
    Token token;
    token.kind = kind;
    token.literal = literal;
    return token;
  }

  [[noreturn]] void fail(std::string_view problem) const {
    throw GlobError(describe(pattern, problem));
  }

  Token nextToken() {
    switch (units[at]) {
      case U'*':
        ++at;
        return make(Kind::anyRun);
      case U'?':
        ++at;
        return make(Kind::anyOne);
      case U'\\':
        return escaped();
      case U'[':
        return characterClass();
      default:
        return make(Kind::literal, units[at++]);
    }
  }

  // A backslash and the unit it makes literal.
  Token escaped() {
    if (at + 1 == units.size()) fail("trailing backslash");
    at += 2;
    return make(Kind::literal, units[at - 1]);
  }

  // "[", an optional negation, the members, and the closing "]"; a "]" first is a member.
  Token characterClass() {
    Token token = make(Kind::charClass);
    ++at;
    if (!atEnd() && (units[at] == U'!' || units[at] == U'^')) {
      token.negated = true;
      ++at;
    }
    for (bool first = true; !atEnd(); first = false) {
      if (units[at] == U']' && !first) {
        ++at;
        return token;
      }
      const std::optional<std::pair<char32_t, char32_t>> range = classRange();
      if (!range) break;
      token.ranges.push_back(*range);
    }
    fail("unterminated character class");
  }

  // One member, "low-high" or a single unit; nothing when the pattern ends inside an escape.
  // A "-" before the closing bracket is a literal "-".
  std::optional<std::pair<char32_t, char32_t>> classRange() {
    const std::optional<char32_t> low = classUnit();
    if (!low) return std::nullopt;
    if (at + 1 < units.size() && units[at] == U'-' && units[at + 1] != U']') {
      ++at;
      const std::optional<char32_t> high = classUnit();
      if (!high) return std::nullopt;
      if (*high < *low) fail("reversed range in character class");
      return std::pair{*low, *high};
    }
    return std::pair{*low, *low};
  }

  // One unit of a class, after its backslash if it has one; nothing when the pattern ends after
  // the backslash.
  std::optional<char32_t> classUnit() {
    if (units[at] == U'\\' && ++at == units.size()) return std::nullopt;
    return units[at++];
  }
};

GlobPattern GlobPattern::compile(std::string_view pattern) {
  Compiler compiler{pattern, decodeUtf8(pattern)};
  GlobPattern compiled;
  while (!compiler.atEnd()) {
    Token token = compiler.nextToken();
    // Neighbouring stars mean the same as one.
    if (token.kind == Kind::anyRun && !compiled.tokens_.empty() &&
        compiled.tokens_.back().kind == Kind::anyRun) {
      continue;
    }
    compiled.tokens_.push_back(std::move(token));
  }
  return compiled;
}

bool GlobPattern::tokenMatches(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Kind::literal:
      return token.literal == c;
    case Kind::anyOne:
      return true;
    case Kind::charClass: {
      bool inClass = false;
      for (const auto& [low, high] : token.ranges) {
        if (c >= low && c <= high) inClass = true;
      }
      return inClass != token.negated;
    }
    case Kind::anyRun:
      break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  // Greedy matching that remembers the last star: on a mismatch the star takes one more unit.
  // Only the last star ever needs to grow, so the work is at most tokens × units.
  std::vector<char32_t> units = decodeUtf8(text);
  std::size_t t = 0;
  std::size_t u = 0;
  std::size_t starToken = tokens_.size();
  std::size_t starUnit = 0;
  while (u < units.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Kind::anyRun) {
      starToken = t++;
      starUnit = u;
    } else if (t < tokens_.size() && tokenMatches(tokens_[t], units[u])) {
      ++t;
      ++u;
    } else if (starToken != tokens_.size()) {
      t = starToken + 1;
      u = ++starUnit;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Kind::anyRun)
    ++t;
  return t == tokens_.size();
}

}  // namespace Bench::detail
