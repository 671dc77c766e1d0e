#include "bench/driver/files/RawData.hpp"

#include "bench/driver/files/JsonSummary.hpp"

namespace Bench::Files {

namespace {

template <typename T>
Json optionalValue(const std::optional<T>& value) {
  if (!value) return nullptr;
  if constexpr (std::is_floating_point_v<T>) {
    return jsonValue(*value);
  } else {
    return *value;
  }
}

}  // namespace

std::string renderRawData(const std::vector<Report>& reports) {
  std::string out;
  for (const Report& report : reports) {
    for (std::size_t batch = 0; batch < report.measured.size(); ++batch) {
      const Measured& m = report.measured[batch];
      // Every record has every key, so that a reader can take the first line as the column
      // layout; a metric that was not measured is null.
      const Json record = {
          {"benchmark", report.name},
          {"number", report.number},
          {"batch", batch},
          {"iters", m.iters},
          {"time", jsonValue(m.time)},
          {"cpuTime", jsonValue(m.cpuTime)},
          {"cycles", optionalValue(m.cycles)},
          {"allocated", optionalValue(m.allocated)},
          {"numGcs", optionalValue(m.numGcs)},
          {"bytesCopied", optionalValue(m.bytesCopied)},
          {"mutatorWallSeconds", optionalValue(m.mutatorWallSeconds)},
          {"mutatorCpuSeconds", optionalValue(m.mutatorCpuSeconds)},
          {"gcWallSeconds", optionalValue(m.gcWallSeconds)},
          {"gcCpuSeconds", optionalValue(m.gcCpuSeconds)},
      };
      out += record.dump(-1, ' ', false, Json::error_handler_t::replace);
      out += '\n';
    }
  }
  return out;
}

}  // namespace Bench::Files
