#pragma once

// The driver's name and version, as "--version", the help header and the files show them.

#include <string>
#include <string_view>

namespace Bench {

std::string_view driverName();
std::string_view driverVersion();
// "<name> <version>".
std::string versionLine();

}  // namespace Bench
