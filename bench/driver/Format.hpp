#pragma once

// Number and time formatting for the console and the CSV summary. Everything here is independent
// of the process's locale: numbers always use the C conventions ("." as the decimal point).

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace Bench::detail {

// How the non-ASCII characters of the console lines ("μ" in "μs", "²" in "R²") are written.
enum class Encoding { utf8, ascii };

// Looks up an environment variable; returns nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// The encoding of the output, from the locale environment (LC_ALL, then LC_CTYPE, then LANG):
// UTF-8 when that locale's character set is UTF-8, ASCII otherwise (the C and POSIX locales
// included). Never changes the process's locale.
Encoding detectEncoding(const EnvLookup& lookup);
EnvLookup processEnvironment();

// printf-style "%.<precision>g" and "%.<precision>f", in the C locale.
std::string formatGeneral(double value, int precision);
std::string formatFixed(double value, int precision);
// The shortest text that reads back as exactly `value`.
std::string formatRoundTrip(double value);

// A duration in seconds in the largest unit in which it is at least 1 ("s" down to "as"), with
// four significant figures or so; below one attosecond "%g s"; negative values with "-".
std::string formatTime(double seconds, Encoding encoding);
// An R² value, "%.3f R²".
std::string formatRSquare(double value, Encoding encoding);

// The number of characters (UTF-8 code points) of `text`; printf widths count these.
std::size_t displayWidth(std::string_view text);
// `text` followed by blanks up to `width` characters (like "%-<width>s" counting characters).
std::string padRight(std::string_view text, std::size_t width);
// The pieces joined into one text.
std::string concat(std::initializer_list<std::string_view> pieces);
// `text` with its ASCII letters lower-cased; other bytes are kept as they are.
std::string lowerAscii(std::string_view text);

}  // namespace Bench::detail
