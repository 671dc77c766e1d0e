// The builds that find liveness by search build no live set: the probe's count of live-set
// builds stays at zero.

#include <cstdint>

#include "engine/LiveSet.hpp"

namespace Lib::detail {

std::uint64_t& liveSetBuildCounter() noexcept {
  thread_local std::uint64_t builds = 0;
  return builds;
}

}  // namespace Lib::detail
