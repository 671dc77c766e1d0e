#pragma once

// The driver's entry with its clocks and output encoding as parameters, so that tests can run
// it against a fake clock and a fixed encoding.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/Format.hpp"
#include "bench/driver/Driver.hpp"
#include "bench/driver/Measure.hpp"

namespace Bench::detail {

struct RunSettings {
  Meter* meter = nullptr;  // not owned
  Encoding encoding = Encoding::utf8;
  Schedule schedule;
};

// What defaultMainWith does, with the given settings.
void runDriver(const Config& config, const std::vector<Benchmark>& benchmarks,
               const std::vector<std::string>& args, std::string_view programName,
               std::ostream& out, std::ostream& err, const RunSettings& settings);

}  // namespace Bench::detail
