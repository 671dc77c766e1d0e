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

// Appends a unit as the pattern spelled it: a code point in UTF-8, an invalid byte as itself.
void appendUnit(std::string& out, char32_t unit) {
  if (unit >= kInvalidByteBase) {
    out += static_cast<char>(unit - kInvalidByteBase);
  } else if (unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | unit >> 6);
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else if (unit < 0x10000) {
    out += static_cast<char>(0xE0 | unit >> 12);
    out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | unit >> 18);
    out += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// The named classes of a bracket expression, with their members in the C locale: ASCII only.
struct NamedClass {
  std::u32string_view name;
  bool (*contains)(char32_t c);
};

constexpr bool isUpper(char32_t c) {
  return c >= U'A' && c <= U'Z';
}
constexpr bool isLower(char32_t c) {
  return c >= U'a' && c <= U'z';
}
constexpr bool isDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
constexpr bool isGraph(char32_t c) {
  return c > U' ' && c < 0x7F;
}

constexpr NamedClass kNamedClasses[] = {
    {U"alnum", [](char32_t c) { return isUpper(c) || isLower(c) || isDigit(c); }},
    {U"alpha", [](char32_t c) { return isUpper(c) || isLower(c); }},
    {U"blank", [](char32_t c) { return c == U' ' || c == U'\t'; }},
    {U"cntrl", [](char32_t c) { return c < U' ' || c == 0x7F; }},
    {U"digit", isDigit},
    {U"graph", isGraph},
    {U"lower", isLower},
    {U"print", [](char32_t c) { return c == U' ' || isGraph(c); }},
    {U"punct", [](char32_t c) { return isGraph(c) && !isUpper(c) && !isLower(c) && !isDigit(c); }},
    {U"space", [](char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }},
    {U"upper", isUpper},
    {U"xdigit",
     [](char32_t c) { return isDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }},
};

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
      if (namedClass(token)) continue;
      const std::optional<std::pair<char32_t, char32_t>> range = classRange();
      if (!range) break;
      token.ranges.push_back(*range);
    }
    fail("unterminated character class");
  }

  // A member "[:name:]", added to the token's named classes; false, reading nothing, when the
  // units here do not open one that closes, so that its "[" is an ordinary member.
  bool namedClass(Token& token) {
    if (units[at] != U'[' || at + 1 == units.size() || units[at + 1] != U':') return false;
    std::size_t end = at + 2;
    while (end + 1 < units.size() && !(units[end] == U':' && units[end + 1] == U']'))
      ++end;
    if (end + 1 >= units.size()) return false;
    const std::u32string_view name(units.data() + at + 2, end - (at + 2));
    for (std::size_t i = 0; i < std::size(kNamedClasses); ++i) {
      if (kNamedClasses[i].name == name) {
        token.namedClasses |= std::uint32_t{1} << i;
        at = end + 2;
        return true;
      }
    }
    std::string spelled;
    for (std::size_t i = at; i < end + 2; ++i)
      appendUnit(spelled, units[i]);
    fail("unknown character class \"" + spelled + "\"");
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
      for (std::size_t i = 0; i < std::size(kNamedClasses); ++i) {
        if ((token.namedClasses >> i & 1) != 0 && kNamedClasses[i].contains(c)) inClass = true;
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
