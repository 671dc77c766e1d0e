#pragma once

// The CSV summary: one header record at the start of each run, then one record per analysed
// benchmark. The file is opened for appending for each record and closed again, so it is never
// truncated and every finished record is on disk even if the run is cut short. A record goes in
// whole or not at all, even when several processes append to the same file.

#include <string>
#include <string_view>

#include "bench/common/Report.hpp"

namespace Bench::detail {

// The field quoted as RFC 4180 requires: enclosed in double quotes, with inner quotes doubled,
// when it holds a comma, a double quote, a carriage return or a line feed. An empty field is
// written as "" too, so that it cannot be taken for a missing one (a record of one empty field
// would otherwise be an empty line, which readers skip).
std::string csvField(std::string_view text);

// Both throw FileError, naming the file, when it cannot be written. Records end with CR LF.
void appendCsvHeader(const std::string& path);
// Name (malformed UTF-8 replaced by U+FFFD, as in every other file), mean and its bounds,
// standard deviation and its bounds; seconds in the shortest form that reads back exactly, in
// the C locale.
void appendCsvRecord(const std::string& path, const Report& report);

}  // namespace Bench::detail
