// The glob compiler and matcher against a tiny reference: its own UTF-8 decoding, its own
// reading of the pattern and a set-of-states matcher (no backtracking), written from the
// patterns' description. Input: pattern, NUL, text (without a NUL the text is the pattern).

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/driver/Glob.hpp"
#include "fuzz/Fuzz.hpp"

namespace {

// Code points of well-formed UTF-8; every byte of anything else stands for itself, as a unit
// apart from all code points.
std::vector<char32_t> units(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    // Bytes are read as unsigned char, since a plain char may be signed and would then fail the
    // comparisons with 0xC2 and above.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    std::size_t length = 0;
    char32_t value = 0;
    // Leads 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and leave the length 0, which marks them
    // as malformed.
    if (lead < 0x80)
      length = 1, value = lead;
    else if (lead >= 0xC2 && lead <= 0xDF)
      length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
      length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
      length = 4, value = lead & 0x07;
    // The length is checked against the text first, so the loop below cannot read past its end.
    bool good = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; good && k < length; ++k) {
      good = (at(i + k) & 0xC0) == 0x80;
      // Each continuation byte adds six bits: for "ü", bytes C3 BC, 3 << 6 | 0x3C gives 0xFC.
      value = value << 6 | (at(i + k) & 0x3F);
    }
    // The least value for each length, indexed by the length, rejects overlong forms: E0 80 80
    // decodes to 0, below 0x800.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    good = good && value >= least[length] && value <= 0x10FFFF &&
           !(value >= 0xD800 && value <= 0xDFFF);
    if (good) {
      out.push_back(value);
      i += length;
    } else {
      // The offset puts raw bytes above 0x10FFFF, so none equals a code point. Only one byte is
      // consumed and the next is tried afresh: E2 82 61 gives 0x2000E2, 0x200082 and "a".
      out.push_back(0x200000 + lead);
      ++i;
    }
  }
  return out;
}

struct Element {
  enum Kind { one, any, run, set };
  explicit Element(Kind k, char32_t c = 0) : kind(k), literal(c) {}
  Kind kind;
  char32_t literal;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  std::vector<int (*)(int)> classes;  // the C library's tests, in the C locale

  // Decides for a single unit of text. A run never gets here, because referenceMatch handles it
  // first.
  bool takes(char32_t c) const {
    if (kind == any) return true;
    if (kind == one) return c == literal;
    bool in = false;
    for (const auto& [low, high] : ranges)
      in = in || (low <= c && c <= high);
    // The C tests are defined only for unsigned char values and EOF, so the bound must be checked
    // before the call; larger units belong to no class.
    for (int (*test)(int) : classes)
      in = in || (c < 0x80 && test(static_cast<int>(c)) != 0);
    // Negation applies to the union of ranges and classes, so "[!a]" takes "b" and also a raw
    // malformed byte.
    return in != negated;
  }
};

// The named classes "[:name:]" and the C library's test for each.
std::optional<int (*)(int)> namedClass(const std::u32string& name) {
  const std::pair<const char32_t*, int (*)(int)> known[] = {
      {U"alnum", ::isalnum}, {U"alpha", ::isalpha}, {U"blank", ::isblank}, {U"cntrl", ::iscntrl},
      {U"digit", ::isdigit}, {U"graph", ::isgraph}, {U"lower", ::islower}, {U"print", ::isprint},
      {U"punct", ::ispunct}, {U"space", ::isspace}, {U"upper", ::isupper}, {U"xdigit", ::isxdigit}};
  for (const auto& [spelled, test] : known) {
    if (name == spelled) return test;
  }
  return std::nullopt;
}

// The pattern's elements, or the reason it is refused.
struct Reading {
  std::vector<Element> elements;
  // Empty when the pattern is accepted. After a refusal the elements hold only what was read
  // before it and are not to be matched.
  std::string refusal;
};

Reading read(const std::vector<char32_t>& p) {
  Reading r;
  std::size_t i = 0;
  const auto refuse = [&](const char* why) {
    r.refusal = why;
    return r;
  };
  while (i < p.size()) {
    const char32_t c = p[i++];
    if (c == U'*') {
      r.elements.emplace_back(Element::run);
    } else if (c == U'?') {
      r.elements.emplace_back(Element::any);
    } else if (c == U'\\') {
      if (i == p.size()) return refuse("trailing backslash");
      r.elements.emplace_back(Element::one, p[i++]);
    } else if (c == U'[') {
      Element e(Element::set);
      if (i < p.size() && (p[i] == U'!' || p[i] == U'^')) e.negated = true, ++i;
      bool closed = false;
      // A "]" in first place is a member, after the negation sign too: "[]a]" holds "]" and "a".
      for (bool first = true; i < p.size(); first = false) {
        // One member: a character (escaped or not), maybe followed by "-" and a range's end.
        if (p[i] == U']' && !first) {
          closed = true;
          ++i;
          break;
        }
        // "[:name:]", when a ":]" follows; otherwise the "[" is an ordinary member.
        if (p[i] == U'[' && i + 1 < p.size() && p[i + 1] == U':') {
          std::size_t end = i + 2;
          while (end + 1 < p.size() && !(p[end] == U':' && p[end + 1] == U']'))
            ++end;
          // False when the scan ran out without finding ":]". In "[[:digit:]]" it stops at index
          // 8, the name is "digit", and i moves to 10, the closing bracket.
          if (end + 1 < p.size()) {
            const auto test = namedClass(std::u32string(p.begin() + i + 2, p.begin() + end));
            if (!test) return refuse("unknown character class");
            e.classes.push_back(*test);
            i = end + 2;
            continue;
          }
        }
        // Reads one possibly escaped character and moves i past it. A backslash at the pattern's
        // end gives nothing, and the breaks below then report an unterminated class, not a
        // trailing backslash.
        const auto member = [&]() -> std::optional<char32_t> {
          if (p[i] == U'\\' && ++i == p.size()) return std::nullopt;
          return p[i++];
        };
        const std::optional<char32_t> low = member();
        if (!low) break;
        char32_t high = *low;
        // A "-" just before "]" makes no range, so "[a-]" holds "a" and "-".
        if (i + 1 < p.size() && p[i] == U'-' && p[i + 1] != U']') {
          ++i;
          const std::optional<char32_t> end = member();
          if (!end) break;
          if (*end < *low) return refuse("reversed range in character class");
          high = *end;
        }
        // A single character is stored as a range from itself to itself.
        e.ranges.emplace_back(*low, high);
      }
      if (!closed) return refuse("unterminated character class");
      r.elements.push_back(std::move(e));
    } else {
      r.elements.emplace_back(Element::one, c);
    }
  }
  return r;
}

bool referenceMatch(const std::vector<Element>& elements, const std::vector<char32_t>& text) {
  // live[k]: the first k elements can match the text read so far.
  const std::size_t n = elements.size();
  std::vector<char> live(n + 1, 0);
  // A run may match nothing, so being before it implies being after it. Going upwards lets one
  // pass cross several runs: for "**", live[0] sets live[1], which sets live[2].
  const auto close = [&] {
    for (std::size_t k = 0; k < n; ++k)
      if (live[k] && elements[k].kind == Element::run) live[k + 1] = 1;
  };
  live[0] = 1;
  // Needed before any text is read, or "*" would not match an empty text.
  close();
  for (const char32_t c : text) {
    // A separate vector keeps one unit from being taken by two elements in a row. For "a*b" on
    // "ab", the live states go from {0} to {1, 2} after "a" and {1, 2, 3} after "b", and 3 is a
    // match.
    std::vector<char> next(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
      if (!live[k]) continue;
      if (elements[k].kind == Element::run)
        next[k] = 1;
      else if (elements[k].takes(c))
        next[k + 1] = 1;
    }
    live = std::move(next);
    close();
  }
  // Only the state after all elements counts, so the pattern must cover the whole text.
  return live[n] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = Fuzz::asText(data, size);
  const std::size_t nul = input.find('\0');
  // With no NUL, find returns npos and substr keeps the whole input.
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const Reading reading = read(units(pattern));
  std::optional<Bench::detail::GlobPattern> compiled;
  std::string refusal;
  try {
    compiled = Bench::detail::GlobPattern::compile(pattern);
  } catch (const Bench::detail::GlobError& error) {
    refusal = error.what();
  }
  if (!reading.refusal.empty()) {
    Fuzz::check(!compiled, "a pattern the reference refuses does not compile");
    // The wording is compared as well, so the reasons given in read() must stay the same as the
    // compiler's.
    Fuzz::check(refusal.find("\": " + reading.refusal) != std::string::npos,
                "the refusal gives the same reason");
    return 0;
  }
  // This check aborts when nothing was compiled, so the dereference below always has a pattern.
  Fuzz::check(compiled.has_value(), "a pattern the reference reads compiles");
  const bool matched = compiled->matches(text);
  Fuzz::check(matched == referenceMatch(reading.elements, units(text)),
              "the matcher agrees with the reference");
  return 0;
}
