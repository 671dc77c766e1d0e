#pragma once

// Facts about the run that the summaries record beside the results.

#include <string>
#include <string_view>

namespace Bench::Files {

struct RunContext {
  std::string driverName;
  std::string driverVersion;
  std::string date;  // UTC, ISO 8601, e.g. "2024-05-01T12:34:56Z"
  std::string host;
  int cpuCount = 0;  // processors online
};

// The context of a run that ends now, on this machine.
RunContext currentRunContext();

}  // namespace Bench::Files
