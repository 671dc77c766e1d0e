/*
 * Turns numbers, times and labels into output text and works out whether that text may use UTF-8.
 * The number formatters share one helper over std::to_chars, which ignores the locale; formatTime
 * first picks a unit from the table, then the number of decimals from the scaled value. The table
 * runs from the largest unit to the smallest, and both unit searches take the first match, so its
 * order matters.
 */
#include "bench/common/Format.hpp"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "bench/common/Text.hpp"

namespace Bench {

namespace {

// Ignores case, hyphens and underscores, so "UTF-8", "utf8" and "UTF_8" all match.
bool namesUtf8(std::string_view codeset) {
  std::string folded;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded == "utf8";
}

// Without a precision the shortest round-trip overload is used and format is ignored.
std::string toChars(double value, std::chars_format format, std::optional<int> precision) {
  std::array<char, 400> buffer{};  // "%.0f" of the largest double needs 309 digits
  std::to_chars_result result =
      precision
          ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, *precision)
          : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (result.ec != std::errc{}) return "?";  // cannot happen with this buffer size
  return std::string(buffer.data(), result.ptr);
}

// From seconds down to attoseconds; every factor is exact in binary, so that scaling adds no
// error of its own.
constexpr std::array<TimeUnit, 7> kTimeUnits{{{"s", 1},
                                              {"ms", 1e3},
                                              {"\u03bcs", 1e6},
                                              {"ns", 1e9},
                                              {"ps", 1e12},
                                              {"fs", 1e15},
                                              {"as", 1e18}}};

std::string scaled(double value, std::string_view unit) {
  std::string number;
  if (value >= 1e9) {
    number = formatGeneral(value, 4);
  } else if (value >= 1000) {
    number = formatFixed(value, 0);
  } else if (value >= 100) {
    number = formatFixed(value, 1);
  } else if (value >= 10) {
    number = formatFixed(value, 2);
  } else {
    number = formatFixed(value, 3);
  }
  number += ' ';
  number += unit;
  return number;
}

}  // namespace

// The first variable that is set and not empty decides alone: LC_ALL=C gives ASCII even when LANG
// names a UTF-8 locale. With none set, the "C" locale is used.
Encoding detectEncoding(const EnvLookup& lookup) {
  std::string name = "C";
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string> value = lookup(variable);
    if (value && !value->empty()) {
      name = *value;
      break;
    }
  }
  // Ask the C library for the locale's character set without touching the process's locale.
  if (locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), locale_t{})) {
    // The name must be examined before freelocale, since the returned string may belong to the
    // locale.
    bool utf8 = namesUtf8(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return utf8 ? Encoding::utf8 : Encoding::ascii;
  }
  // A locale that is not installed here: believe the character set its name gives.
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return Encoding::ascii;
  std::string_view codeset = std::string_view(name).substr(dot + 1);
  // Cuts off a modifier, so "en_US.UTF-8@euro" leaves "UTF-8"; without an '@' the whole rest is
  // kept.
  codeset = codeset.substr(0, codeset.find('@'));
  return namesUtf8(codeset) ? Encoding::utf8 : Encoding::ascii;
}

EnvLookup processEnvironment() {
  return [](const char* variable) -> std::optional<std::string> {
    const char* value = std::getenv(variable);
    if (value == nullptr) return std::nullopt;
    // Copies the text, so the result doesn't depend on later changes to the environment.
    return std::string(value);
  };
}

std::string formatGeneral(double value, int precision) {
  return toChars(value, std::chars_format::general, precision);
}

std::string formatFixed(double value, int precision) {
  return toChars(value, std::chars_format::fixed, precision);
}

std::string formatRoundTrip(double value) {
  return toChars(value, {}, std::nullopt);
}

// For 0.0015 s the first unit reached is ms, since 0.0015 >= 0.001, and the result is "1.500 ms".
// A negative time is formatted by its magnitude behind a "-", recursing just once.
std::string formatTime(double seconds, Encoding encoding) {
  if (!std::isfinite(seconds)) return "n/a";
  if (seconds < 0) {
    return concat({"-", formatTime(-seconds, encoding)});
  }
  for (const TimeUnit& unit : kTimeUnits) {
    // 1 / perSecond is the unit's size exactly as its decimal literal would give it.
    if (seconds >= 1 / unit.perSecond) {
      // Only the microsecond name has a non-ASCII character, so it alone needs an ASCII spelling.
      const bool micro = unit.perSecond == 1e6;
      return scaled(seconds * unit.perSecond,
                    micro && encoding == Encoding::ascii ? "us" : unit.name);
    }
  }
  return formatGeneral(seconds, 6) + " s";  // "%g s": below an attosecond, or zero
}

std::string formatRSquare(double value, Encoding encoding) {
  return formatFixed(value, 3) + (encoding == Encoding::utf8 ? " R\u00b2" : " R^2");
}

// Counts code points, because "μs" takes three bytes but two columns. Text already wide enough is
// returned whole, never cut.
std::string padRight(std::string_view text, std::size_t width) {
  std::string padded(text);
  std::size_t have = codePointCount(text);
  if (have < width) padded.append(width - have, ' ');
  return padded;
}

// A label or point value wider than its column pushes the rest of the line to the right.
std::string estimateLine(std::string_view label, std::string_view point, std::string_view lower,
                         std::string_view upper, std::string_view suffix) {
  std::string line = padRight(label, 20);
  line += ' ';
  line += padRight(point, 10);
  line += " (";
  line += lower;
  line += " .. ";
  line += upper;
  line += suffix;
  line += ")\n";
  return line;
}

// The sign is ignored, so -0.0025 selects ms. Magnitudes below an attosecond get the smallest
// unit.
TimeUnit timeUnitFor(double magnitude) {
  magnitude = std::fabs(magnitude);
  if (!std::isfinite(magnitude) || magnitude == 0) return kTimeUnits[0];
  for (const TimeUnit& unit : kTimeUnits) {
    if (magnitude * unit.perSecond >= 1) return unit;
  }
  return kTimeUnits.back();
}

// The format must consume exactly one double. Results beyond 63 characters are truncated to fit
// the buffer.
std::string formatNumber(const char* format, double value) {
  if (!std::isfinite(value)) return "n/a";
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), format, value);
  return buffer.data();
}

// JSON has no literal for NaN or infinity, hence null.
std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  return formatRoundTrip(value);
}

// Sums the lengths first so that the text is allocated once.
std::string concat(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces)
    size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces)
    text += piece;
  return text;
}

// The cast to unsigned char matters: passing tolower a negative value from a byte above 127 would
// be undefined.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace Bench
