/*
 * Cuts a path after its last slash: "/usr/bin/tool" gives "tool".
 */
#include "bench/common/ProgramName.hpp"

namespace Bench {

std::string programNameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace Bench
