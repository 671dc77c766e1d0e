#include "bench/driver/Metrics.hpp"

#include <array>

namespace Bench::detail {

namespace {

template <typename T>
std::optional<double> asDouble(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

const std::array<Metric, 11> kMetrics{{
    {"time", "wall-clock time", [](const Measured& m) -> std::optional<double> { return m.time; }},
    {"cpuTime", "CPU time", [](const Measured& m) -> std::optional<double> { return m.cpuTime; }},
    {"cycles", "CPU cycles", [](const Measured& m) { return asDouble(m.cycles); }},
    {"iters", "loop iterations",
     [](const Measured& m) -> std::optional<double> { return static_cast<double>(m.iters); }},
    {"allocated", "(+RTS -T) bytes allocated",
     [](const Measured& m) { return asDouble(m.allocated); }},
    {"numGcs", "(+RTS -T) number of garbage collections",
     [](const Measured& m) { return asDouble(m.numGcs); }},
    {"bytesCopied", "(+RTS -T) number of bytes copied during GC",
     [](const Measured& m) { return asDouble(m.bytesCopied); }},
    {"mutatorWallSeconds", "(+RTS -T) wall-clock time for mutator threads",
     [](const Measured& m) { return m.mutatorWallSeconds; }},
    {"mutatorCpuSeconds", "(+RTS -T) CPU time spent running mutator threads",
     [](const Measured& m) { return m.mutatorCpuSeconds; }},
    {"gcWallSeconds", "(+RTS -T) wall-clock time spent doing GC",
     [](const Measured& m) { return m.gcWallSeconds; }},
    {"gcCpuSeconds", "(+RTS -T) CPU time spent doing GC",
     [](const Measured& m) { return m.gcCpuSeconds; }},
}};

}  // namespace

std::span<const Metric> metricTable() {
  return kMetrics;
}

const Metric* findMetric(std::string_view name) {
  for (const Metric& metric : kMetrics) {
    if (metric.name == name) return &metric;
  }
  return nullptr;
}

}  // namespace Bench::detail
