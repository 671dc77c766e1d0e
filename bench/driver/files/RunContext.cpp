#include "bench/driver/files/RunContext.hpp"

#include <unistd.h>

#include <array>
#include <climits>
#include <ctime>
#include <thread>

#include "bench/common/Text.hpp"
#include "bench/common/Version.hpp"

namespace Bench::Files {

RunContext currentRunContext() {
  RunContext context;
  context.driverName = driverName();
  context.driverVersion = driverVersion();

  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  std::array<char, 32> date{};
  if (::gmtime_r(&now, &utc) != nullptr &&
      std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%SZ", &utc) > 0) {
    context.date = date.data();
  }

  std::array<char, HOST_NAME_MAX + 1> host{};
  if (::gethostname(host.data(), host.size() - 1) == 0) context.host = sanitizeUtf8(host.data());

  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  context.cpuCount =
      online > 0 ? static_cast<int>(online) : static_cast<int>(std::thread::hardware_concurrency());
  return context;
}

}  // namespace Bench::Files
