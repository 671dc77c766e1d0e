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

GlobPattern GlobPattern::compile(std::string_view pattern) {
  std::vector<char32_t> units = decodeUtf8(pattern);
  GlobPattern compiled;
  std::size_t i = 0;
  while (i < units.size()) {
    char32_t c = units[i];
    Token token;
    if (c == U'*') {
      token.kind = Kind::anyRun;
      ++i;
      // Neighbouring stars mean the same as one.
      if (!compiled.tokens_.empty() && compiled.tokens_.back().kind == Kind::anyRun) continue;
    } else if (c == U'?') {
      token.kind = Kind::anyOne;
      ++i;
    } else if (c == U'\\') {
      if (i + 1 == units.size()) throw GlobError(describe(pattern, "trailing backslash"));
      token.literal = units[i + 1];
      i += 2;
    } else if (c == U'[') {
      token.kind = Kind::charClass;
      std::size_t j = i + 1;
      if (j < units.size() && (units[j] == U'!' || units[j] == U'^')) {
        token.negated = true;
        ++j;
      }
      bool first = true;
      bool closed = false;
      while (j < units.size()) {
        char32_t low = units[j];
        if (low == U']' && !first) {
          closed = true;
          ++j;
          break;
        }
        first = false;
        if (low == U'\\') {
          if (++j == units.size()) break;
          low = units[j];
        }
        ++j;
        char32_t high = low;
        // A "-" before the closing bracket is a literal "-".
        if (j + 1 < units.size() && units[j] == U'-' && units[j + 1] != U']') {
          j += 1;
          high = units[j];
          if (high == U'\\') {
            if (++j == units.size()) break;
            high = units[j];
          }
          ++j;
          if (high < low) {
            throw GlobError(describe(pattern, "reversed range in character class"));
          }
        }
        token.ranges.emplace_back(low, high);
      }
      if (!closed) throw GlobError(describe(pattern, "unterminated character class"));
      i = j;
    } else {
      token.literal = c;
      ++i;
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
