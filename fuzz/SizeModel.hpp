#pragma once

// A reference reader of runtime sizes ("512k", "1.5g"), written from their description rather
// than from the runtime's reader: digits, optionally '.' and at least one more digit, optionally
// one of k/K, m/M, g/G (powers of 1024). The fraction is rounded down to a whole byte and only
// its first nine digits count. Nothing for a malformed text, zero, or more than SIZE_MAX bytes.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace Fuzz {

inline std::optional<std::size_t> referenceSize(std::string_view text) {
  __extension__ typedef unsigned __int128 Wide;  // wide enough for any digits times 2^30
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  Wide whole = 0;
  bool huge = false;
  const std::size_t wholeStart = i;
  while (i < text.size() && isDigit(text[i])) {
    whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
    if (whole > (Wide{1} << 80)) huge = true, whole = Wide{1} << 80;  // saturate
    ++i;
  }
  if (i == wholeStart) return std::nullopt;
  Wide numerator = 0;
  Wide denominator = 1;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t fractionStart = i;
    while (i < text.size() && isDigit(text[i])) {
      if (i - fractionStart < 9) {
        numerator = numerator * 10 + static_cast<unsigned>(text[i] - '0');
        denominator *= 10;
      }
      ++i;
    }
    if (i == fractionStart) return std::nullopt;
  }
  Wide multiplier = 1;
  if (i + 1 == text.size()) {
    switch (text[i]) {
      case 'k':
      case 'K':
        multiplier = Wide{1} << 10;
        break;
      case 'm':
      case 'M':
        multiplier = Wide{1} << 20;
        break;
      case 'g':
      case 'G':
        multiplier = Wide{1} << 30;
        break;
      default:
        return std::nullopt;
    }
    ++i;
  }
  if (i != text.size() || huge) return std::nullopt;
  const Wide bytes = whole * multiplier + numerator * multiplier / denominator;
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(bytes);
}

}  // namespace Fuzz
