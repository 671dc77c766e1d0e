/*
 * Turns untrusted bytes and doubles into text that the report files can carry. The sanitising and
 * escaping functions share one path: forEachCodePoint walks the input through decodeNext and hands
 * a callback each code point with well-formed bytes for it, so a callback only chooses what to
 * write, replace or drop. On the number side, formatTime takes its unit from timeUnitFor and then
 * picks a precision, while the other two format one double directly. Nonfinite values are caught
 * before any digits are formatted, and no function keeps state between calls.
 */
#include "bench/driver/files/Text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace Bench::Files {

namespace {

constexpr char32_t replacementChar = 0xFFFD;
constexpr std::string_view replacementUtf8 = "\xEF\xBF\xBD";

// Decodes the code point that starts at `pos` and advances `pos` past it. A malformed sequence
// (a stray continuation byte, a truncated sequence, an overlong form, a surrogate or a value past
// U+10FFFF) yields U+FFFD and consumes one byte, so decoding always makes progress.
char32_t decodeNext(std::string_view text, std::size_t& pos) {
  // The cast matters where char is signed: a lead byte such as 0xC3 would otherwise be negative
  // and pass the ASCII test below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes. C0 80 decodes to 0, below the two-byte minimum
  // 0x80, and so is refused as overlong.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return replacementChar;
  }
  // Must come before the loop, which reads up to length - 1 bytes past the lead without checking
  // bounds again.
  if (pos + length > text.size()) {
    ++pos;
    return replacementChar;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      // Only the lead is consumed, so the byte that broke the sequence is decoded afresh: E2 41
      // gives U+FFFD and then "A".
      ++pos;
      return replacementChar;
    }
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is
    // 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return replacementChar;
  }
  pos += length;
  return value;
}

// Calls `emit(codePoint, bytes)` for each code point of `text`; `bytes` is the well-formed UTF-8
// of the code point (U+FFFD's for a malformed sequence).
template <typename Emit>
void forEachCodePoint(std::string_view text, Emit emit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = decodeNext(text, pos);
    // U+FFFD may also stand in the input itself, as three bytes. A malformed sequence consumed
    // just one, so comparing the span tells the two apart.
    const bool replaced =
        cp == replacementChar && text.substr(start, pos - start) != replacementUtf8;
    emit(cp, replaced ? replacementUtf8 : text.substr(start, pos - start));
  }
}

bool isControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t, std::string_view bytes) { out.append(bytes); });
  return out;
}

std::string htmlEscape(std::string_view text) {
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
        out += "&#39;";
        return;
      case '\t':
      case '\n':
      case '\r':
        out += bytes;
        return;
      default:
        break;
    }
    // Replaces the whole code point: U+0085 arrives as the two bytes C2 85 and leaves as one
    // U+FFFD.
    out += isControl(cp) ? replacementUtf8 : bytes;
  });
  return out;
}

std::string xmlEscape(std::string_view text, bool keepLineBreaks) {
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
        out += "&apos;";
        return;
      case '\t':
      case '\n':
      case '\r':
        // Without keepLineBreaks nothing takes the character's place: "a\nb" becomes "ab".
        if (keepLineBreaks) out += bytes;
        return;
      default:
        break;
    }
    // XML 1.0 has no way at all to carry most C0 controls or U+FFFE/U+FFFF; C1 controls it
    // allows but discourages, and no report reader wants them.
    if (isControl(cp) || cp == 0xFFFE || cp == 0xFFFF) return;
    out += bytes;
  });
  return out;
}

TimeUnit timeUnitFor(double magnitude) {
  static constexpr std::array<TimeUnit, 7> units{
      {{"s", 1}, {"ms", 1e3}, {"μs", 1e6}, {"ns", 1e9}, {"ps", 1e12}, {"fs", 1e15}, {"as", 1e18}}};
  magnitude = std::fabs(magnitude);
  // Zero would fail every comparison below and end up in the smallest unit.
  if (!std::isfinite(magnitude) || magnitude == 0) return units[0];
  // Relies on the table running from the largest unit to the smallest. For 0.00002 the products
  // are 0.00002, 0.02 and 20, so microseconds win.
  for (const TimeUnit& unit : units) {
    if (magnitude * unit.perSecond >= 1) return unit;
  }
  return units.back();
}

std::string formatTime(double seconds) {
  if (!std::isfinite(seconds)) return "n/a";
  if (seconds < 0) {
    std::string negative = "-";
    return negative.append(formatTime(-seconds));
  }
  std::array<char, 64> buffer{};
  // Catches zero as well, which prints as "0 s", and durations too short for even the smallest
  // unit.
  if (seconds < 1e-18) {
    std::snprintf(buffer.data(), buffer.size(), "%g s", seconds);
    return buffer.data();
  }
  const TimeUnit unit = timeUnitFor(seconds);
  const double value = seconds * unit.perSecond;
  // Keeps about four significant digits: 0.01234 s becomes 12.34 and prints as "12.34 ms". Only
  // seconds have no larger unit to move to, so the two top cases serve long durations.
  const char* format = value >= 1e9    ? "%.4g %s"
                       : value >= 1000 ? "%.0f %s"
                       : value >= 100  ? "%.1f %s"
                       : value >= 10   ? "%.2f %s"
                                       : "%.3f %s";
  // A string_view does not promise a terminating null, which %s needs.
  const std::string name(unit.name);
  std::snprintf(buffer.data(), buffer.size(), format, value, name.c_str());
  return buffer.data();
}

std::string formatNumber(const char* format, double value) {
  if (!std::isfinite(value)) return "n/a";
  std::array<char, 64> buffer{};
  // The format must consume exactly one double; output beyond 63 characters is cut off.
  std::snprintf(buffer.data(), buffer.size(), format, value);
  return buffer.data();
}

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  std::array<char, 32> buffer{};
  // The shortest form of a double takes at most 24 characters, so the buffer always suffices.
  // to_chars writes no terminator, hence the string is built from the end pointer.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace Bench::Files
