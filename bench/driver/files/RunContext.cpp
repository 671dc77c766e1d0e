/*
 * Collects the facts about machine, build and invocation that go beside the results.
 * currentRunContext takes the end of the run to be the moment it is called, so it belongs after
 * the measuring. Facts the system does not give are left at their defaults instead of raising an
 * error, and text from the command line, host name and system files passes through sanitizeUtf8.
 */
#include "bench/driver/files/RunContext.hpp"

#include <unistd.h>

#include <array>
#include <climits>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/common/Text.hpp"
#include "bench/common/Version.hpp"

#ifndef MORVENT_BUILD_TYPE
#define MORVENT_BUILD_TYPE ""
#endif

namespace Bench::Files {

namespace {

// Fractions of a second are dropped. The usual result has 20 characters and fits the buffer with
// its terminator; a failed conversion gives an empty text.
std::string isoDate(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  std::array<char, 32> date{};
  if (::gmtime_r(&seconds, &utc) == nullptr ||
      std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    return "";
  }
  return date.data();
}

std::optional<std::string> readWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Clang also defines __GNUC__, so it has to be tested first.
std::string compilerName() {
#if defined(__clang__)
  return "Clang " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "unknown";
#endif
}

}  // namespace

// The keys form the outer loop, so a "model name" line wins even when a "Hardware" line comes
// before it.
std::optional<std::string> cpuModelFromCpuinfo(std::string_view cpuinfo) {
  for (std::string_view key : {"model name", "Hardware", "cpu model"}) {
    std::size_t pos = 0;
    while (pos < cpuinfo.size()) {
      // A last line without a line feed ends at the end of the text; pos then passes the size and
      // stops the loop.
      const std::size_t end = std::min(cpuinfo.find('\n', pos), cpuinfo.size());
      const std::string_view line = cpuinfo.substr(pos, end - pos);
      pos = end + 1;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != key) continue;
      std::string value = trimmed(line.substr(colon + 1));
      // A key with an empty value does not end the search.
      if (!value.empty()) return sanitizeUtf8(value);
    }
  }
  return std::nullopt;
}

RunContext currentRunContext(const RunStart& start) {
  RunContext context;
  context.driverName = driverName();
  context.driverVersion = driverVersion();
  context.date = isoDate(std::chrono::system_clock::now());
  context.started = isoDate(start.wallClock);
  // The steady clock is immune to adjustments of the system time, so the duration may differ from
  // the gap between the two dates.
  context.durationSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start.steadyClock).count();
  for (const std::string& word : start.commandLine)
    context.commandLine.push_back(sanitizeUtf8(word));

  // One byte is held back from gethostname, so the zeroed array stays terminated even if a long
  // name is cut.
  std::array<char, HOST_NAME_MAX + 1> host{};
  if (::gethostname(host.data(), host.size() - 1) == 0) context.host = sanitizeUtf8(host.data());

  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // hardware_concurrency may itself return 0 when the count is unknown.
  context.cpuCount =
      online > 0 ? static_cast<int>(online) : static_cast<int>(std::thread::hardware_concurrency());
  if (const auto cpuinfo = readWhole("/proc/cpuinfo"))
    context.cpuModel = cpuModelFromCpuinfo(*cpuinfo);
  if (const auto governor = readWhole("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor")) {
    std::string name = trimmed(*governor);
    if (!name.empty()) context.governor = sanitizeUtf8(name);
  }
  context.buildType = MORVENT_BUILD_TYPE;
  context.compiler = compilerName();
  return context;
}

}  // namespace Bench::Files
