/*
 * Supplies the driver's fixed name and the library's MORVENT_VERSION, and joins the two with a
 * space for display.
 */
#include "bench/common/Version.hpp"

#include <morvent/Version.hpp>

namespace Bench {

std::string_view driverName() {
  return "morvent benchmark driver";
}

std::string_view driverVersion() {
  return MORVENT_VERSION;
}

std::string versionLine() {
  std::string line(driverName());
  line += ' ';
  line += driverVersion();
  return line;
}

}  // namespace Bench
