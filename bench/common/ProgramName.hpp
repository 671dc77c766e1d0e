#pragma once

// The name a program is known by: the last component of the path it was started with.

#include <string>
#include <string_view>

namespace Bench {

// `path` after its last '/', or all of it when it has none.
std::string programNameOf(std::string_view path);

}  // namespace Bench
