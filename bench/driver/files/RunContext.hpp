#pragma once

// Facts about the run that the summaries record beside the results: what someone comparing two
// runs needs to know about the machine, the build and the invocation.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Bench::Files {

// What the driver knows as a run begins: the command line and the moment. A default-made one
// begins when it is made.
struct RunStart {
  std::vector<std::string> commandLine;  // the program's name, then the driver's words
  std::chrono::system_clock::time_point wallClock = std::chrono::system_clock::now();
  std::chrono::steady_clock::time_point steadyClock = std::chrono::steady_clock::now();
};

struct RunContext {
  std::string driverName;
  std::string driverVersion;
  std::string date;     // the end of the run: UTC, ISO 8601, e.g. "2024-05-01T12:34:56Z"
  std::string started;  // the start of the run, in the same form
  double durationSeconds = 0;
  std::string host;
  int cpuCount = 0;  // logical processors online
  std::optional<std::string> cpuModel;
  std::optional<std::string> governor;  // the first processor's frequency governor
  std::string buildType;                // the build's configuration, e.g. "Release"
  std::string compiler;                 // e.g. "GCC 12.2.0"
  std::vector<std::string> commandLine;
};

// The context of a run that began at `start` and ends now, on this machine.
RunContext currentRunContext(const RunStart& start = {});

// The processor model that /proc/cpuinfo text names ("model name", else "Hardware" or
// "cpu model"), if any.
std::optional<std::string> cpuModelFromCpuinfo(std::string_view cpuinfo);

}  // namespace Bench::Files
