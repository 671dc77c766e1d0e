// The probes into the engine's representations; only the test build of the engine compiles
// this.

#include "engine/Probe.hpp"

#include "engine/BoardAccess.hpp"
#include "engine/LazyRep.hpp"
#include "engine/LiveSet.hpp"

namespace Lib {

namespace detail {

// The builds that find liveness by search build no live set: their count stays at zero.
std::uint64_t& liveSetBuildCounter() noexcept {
  thread_local std::uint64_t builds = 0;
  return builds;
}

}  // namespace detail

namespace probe {

std::size_t producedCells(const Board& board) noexcept {
  const detail::Rep* rep = detail::BoardAccess::rep(board);
  if (rep == nullptr) return 0;
  if (rep->kind == detail::RepKind::array) return static_cast<const detail::ArrayRep*>(rep)->size;
  return static_cast<const detail::LazyRep*>(rep)->produced();
}

bool isLazy(const Board& board) noexcept {
  const detail::Rep* rep = detail::BoardAccess::rep(board);
  return rep != nullptr && rep->kind == detail::RepKind::lazy;
}

std::uint64_t liveSetBuilds() noexcept {
  return detail::liveSetBuildCounter();
}

}  // namespace probe

}  // namespace Lib
