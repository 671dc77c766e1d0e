#pragma once

// Number and time formatting for the console, the CSV summary and the files. Everything here is
// independent of the process's locale: numbers always use the C conventions ("." as the decimal
// point).

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace Bench {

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
// four significant figures or so ("1.234 ms", "12.35 μs"); below one attosecond "%g s"; negative
// values with "-"; "n/a" for a value that is not finite.
std::string formatTime(double seconds, Encoding encoding = Encoding::utf8);

// A unit for a whole axis or column of times: its name and the factor that turns seconds into it.
struct TimeUnit {
  std::string_view name;
  double perSecond;
};
// The largest unit in which `magnitude` seconds is at least 1 ("s" for 0 and for non-finite
// values).
TimeUnit timeUnitFor(double magnitude);

// printf-style formatting of one double; "n/a" for a value that is not finite.
std::string formatNumber(const char* format, double value);

// The shortest text that reads back as the same double, as a JSON number literal; "null" for a
// value that is not finite.
std::string jsonNumber(double value);

// An R² value, "%.3f R²".
std::string formatRSquare(double value, Encoding encoding);

// `text` followed by blanks up to `width` characters (like "%-<width>s" counting characters).
std::string padRight(std::string_view text, std::size_t width);
// One line of estimates as the console and the JUnit summary lay it out: the label in 20
// characters, the point value in 10, then the interval "(lower .. upper<suffix>)".
std::string estimateLine(std::string_view label, std::string_view point, std::string_view lower,
                         std::string_view upper, std::string_view suffix = {});
// The pieces joined into one text.
std::string concat(std::initializer_list<std::string_view> pieces);
// `text` with its ASCII letters lower-cased; other bytes are kept as they are.
std::string lowerAscii(std::string_view text);

}  // namespace Bench
