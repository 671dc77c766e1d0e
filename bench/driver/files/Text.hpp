#pragma once

// Text helpers shared by the file writers: UTF-8 clean-up, escaping for HTML and XML, and the
// number formats that the files show people.

#include <string>
#include <string_view>

namespace Bench::Files {

// `text` with every malformed UTF-8 sequence replaced by U+FFFD, so that every writer can hand
// it to a strict reader.
std::string sanitizeUtf8(std::string_view text);

// Escapes &, <, >, " and ' for HTML text and attribute values. Control characters other than tab,
// line feed and carriage return, which HTML does not allow, become U+FFFD.
std::string htmlEscape(std::string_view text);

// Escapes text for XML 1.0 content and attribute values and removes the characters that XML
// cannot carry at all. With `keepLineBreaks` false (names, attributes) every control character
// is removed; with it true, tab, line feed and carriage return stay.
std::string xmlEscape(std::string_view text, bool keepLineBreaks);

// A duration in seconds in the largest unit in which it is at least 1, as the console prints it
// ("1.234 ms", "12.35 μs"); "n/a" for a value that is not finite.
std::string formatTime(double seconds);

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

}  // namespace Bench::Files
