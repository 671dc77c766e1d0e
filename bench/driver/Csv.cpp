#include "bench/driver/Csv.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>

#include "bench/common/Format.hpp"
#include "bench/driver/files/Files.hpp"

namespace Bench::detail {

namespace {

void appendRecord(const std::string& path, std::initializer_list<std::string> fields) {
  std::string record;
  for (const std::string& field : fields) {
    if (!record.empty()) record += ',';
    record += csvField(field);
  }
  record += "\r\n";

  errno = 0;
  std::ofstream file(path, std::ios::out | std::ios::app | std::ios::binary);
  if (file.is_open()) {
    file << record;
    file.close();
  }
  if (!file) {
    int error = errno;
    std::string why = error != 0 ? std::strerror(error) : "write failed";
    throw FileError("cannot write CSV file `" + path + "': " + why);
  }
}

}  // namespace

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void appendCsvHeader(const std::string& path) {
  appendRecord(path, {"Name", "Mean", "MeanLB", "MeanUB", "Stddev", "StddevLB", "StddevUB"});
}

void appendCsvRecord(const std::string& path, const Report& report) {
  appendRecord(path,
               {report.name, formatRoundTrip(report.mean.point), formatRoundTrip(report.mean.lower),
                formatRoundTrip(report.mean.upper), formatRoundTrip(report.stdDev.point),
                formatRoundTrip(report.stdDev.lower), formatRoundTrip(report.stdDev.upper)});
}

}  // namespace Bench::detail
