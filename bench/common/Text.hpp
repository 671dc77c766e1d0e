#pragma once

// UTF-8 handling shared by every writer of text: decoding, counting characters, clean-up, and
// escaping for HTML and XML.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Bench {

// Decodes the code point that starts at `pos` and advances `pos` past it. A malformed sequence
// (a stray continuation byte, a truncated sequence, an overlong form, a surrogate or a value past
// U+10FFFF) yields nothing and consumes one byte, so decoding always makes progress.
std::optional<char32_t> decodeUtf8At(std::string_view text, std::size_t& pos);

// The number of characters (UTF-8 code points) of `text`, counted as the bytes that do not
// continue a sequence; printf widths count these.
std::size_t codePointCount(std::string_view text);

// `text` with every malformed UTF-8 sequence replaced by U+FFFD, so that every writer can hand
// it to a strict reader.
std::string sanitizeUtf8(std::string_view text);

// What markup escaped text is for.
enum class Markup {
  // HTML text and attribute values: &, <, >, " and ' escaped; control characters other than
  // tab, line feed and carriage return, which HTML does not allow, become U+FFFD.
  html,
  // XML 1.0 content: the characters that XML cannot carry at all are removed; tab, line feed
  // and carriage return stay.
  xmlText,
  // XML 1.0 names and attribute values: as xmlText, and every control character is removed.
  xmlAttribute,
};
std::string escapeMarkup(std::string_view text, Markup markup);

}  // namespace Bench
