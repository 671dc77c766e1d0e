#include "bench/driver/Glob.hpp"

#include <string>

namespace Bench::detail {

namespace {

constexpr char32_t invalidByteBase = 0x110000;  // just past the last code point

std::string describe(std::string_view pattern, std::string_view problem) {
  return "glob pattern \"" + std::string(pattern) + "\": " + std::string(problem);
}

}  // namespace

std::vector<char32_t> decodeUtf8(std::string_view text) {
  std::vector<char32_t> units;
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    char32_t value = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) valid = false;
      value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Reject overlong forms, surrogates and values past the last code point.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid &&
        (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) {
      valid = false;
    }
    if (valid) {
      units.push_back(value);
      i += length;
    } else {
      units.push_back(invalidByteBase + lead);
      ++i;
    }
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
