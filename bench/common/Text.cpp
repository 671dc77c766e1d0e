/*
 * Decodes UTF-8 one code point at a time and builds cleaned-up or escaped copies of text from the
 * result. sanitizeUtf8 and escapeMarkup both walk their input through forEachCodePoint, which
 * calls decodeUtf8At and hands on U+FFFD wherever decoding fails, so their output is well-formed
 * UTF-8. codePointCount works on the raw bytes instead and checks nothing.
 */
#include "bench/common/Text.hpp"

namespace Bench {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Calls `emit(codePoint, bytes)` for each code point of `text`; `bytes` is the well-formed UTF-8
// of the code point (U+FFFD's for a malformed sequence).
template <typename Emit>
void forEachCodePoint(std::string_view text, Emit emit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (const std::optional<char32_t> cp = decodeUtf8At(text, pos)) {
      emit(*cp, text.substr(start, pos - start));
    } else {
      // pos has moved by one byte here, so a broken sequence can give several replacements: E2 82
      // at the end of the text gives two.
      emit(kReplacementChar, kReplacementUtf8);
    }
  }
}

bool isControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

// The caller must keep pos below text.size(), since the lead byte is read unchecked.
std::optional<char32_t> decodeUtf8At(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return std::nullopt;
  }
  if (pos + length > text.size()) {
    ++pos;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // The bit patterns alone let overlong forms through: C0 80 decodes to 0, below the two-byte
  // minimum of 0x80, and is refused here.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += length;
  return value;
}

// Agrees with decoding only on well-formed text: a stray continuation byte adds nothing here, yet
// sanitizeUtf8 turns it into a character.
std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;  // not a continuation byte
  }
  return count;
}

std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t, std::string_view bytes) { out.append(bytes); });
  return out;
}

std::string escapeMarkup(std::string_view text, Markup markup) {
  const bool html = markup == Markup::html;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  forEachCodePoint(text, [&](char32_t cp, std::string_view bytes) {
    switch (cp) {
      case '&':
        out += "&amp;";
        return;
      case '<':
        out += "&lt;";
        return;
      case '>':
        out += "&gt;";
        return;
      case '"':
        out += "&quot;";
        return;
      case '\'':
        // HTML 4 has no named entity for the apostrophe, so HTML gets the numeric reference.
        out += html ? "&#39;" : "&apos;";
        return;
      case '\t':
      case '\n':
      case '\r':
        // These three must be handled before the isControl test below, which would replace or drop
        // them.
        if (markup != Markup::xmlAttribute) out += bytes;
        return;
      default:
        break;
    }
    if (html) {
      out += isControl(cp) ? kReplacementUtf8 : bytes;
      return;
    }
    // XML 1.0 has no way at all to carry most C0 controls or U+FFFE/U+FFFF; C1 controls it
    // allows but discourages, and no report reader wants them.
    if (isControl(cp) || cp == 0xFFFE || cp == 0xFFFF) return;
    out += bytes;
  });
  return out;
}

}  // namespace Bench
