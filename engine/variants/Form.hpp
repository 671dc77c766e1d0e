#pragma once

// What differs between the builds of the engine. Every build compiles the same sources; one
// compile definition names its form, and this header turns it into the few choices below.
//
//   (none)            libmorvent, morvent-lib-object and the static archive
//   MORVENT_FORM_B    libmorvent-b: a five-cell start board
//   MORVENT_FORM_G    libmorvent-g: liveness by search; `driver` takes its start board
//   MORVENT_FORM_CDE  libmorvent-c, -d, -e: the neighbour form
//   MORVENT_FORM_F    libmorvent-f: the neighbour form with the steps and `driver` offered only
//
// The neighbour form lists a cell's square x-major (`neighbours`), stores the parallel step's
// records count first, finds liveness by search and iterates with the generic `driver`.

#include <array>
#include <cstddef>
#include <cstdint>

#include <morvent/Cell.hpp>

#if (defined(MORVENT_FORM_B) + defined(MORVENT_FORM_G) + defined(MORVENT_FORM_CDE) + \
     defined(MORVENT_FORM_F)) > 1
#error "at most one MORVENT_FORM_* may be defined"
#endif

#if defined(MORVENT_FORM_CDE) || defined(MORVENT_FORM_F)
#define MORVENT_NEIGHBOUR_FORM 1
#else
#define MORVENT_NEIGHBOUR_FORM 0
#endif

#if MORVENT_NEIGHBOUR_FORM || defined(MORVENT_FORM_G)
#define MORVENT_LIVE_BY_SEARCH 1
#else
#define MORVENT_LIVE_BY_SEARCH 0
#endif

namespace Lib::detail {

#if MORVENT_NEIGHBOUR_FORM
// The square in `neighbours` order: dx = -1, 0, 1 in the outer loop, dy = -1, 0, 1 in the inner.
constexpr std::array<Cell, 9> neighbourLoopOrder() noexcept {
  std::array<Cell, 9> square{};
  std::size_t k = 0;
  for (std::int64_t dx = -1; dx <= 1; ++dx) {
    for (std::int64_t dy = -1; dy <= 1; ++dy)
      square[k++] = {dx, dy};
  }
  return square;
}
inline constexpr std::array<Cell, 9> kSquareOffsets = neighbourLoopOrder();
#else
// The offsets of the 3x3 square in neighbourhood order: rows dy = 1, 0, -1, each dx = -1, 0, 1.
inline constexpr std::array<Cell, 9> kSquareOffsets{
    {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
#endif

// The record that the parallel step's rule loop yields for each kept cell. Its readers name the
// fields, so the order of the fields changes no result.
struct KeptPair {
#if MORVENT_NEIGHBOUR_FORM
  std::int64_t count;
  Cell cell;
#else
  Cell cell;
  std::int64_t count;
#endif

  KeptPair() = default;
  constexpr KeptPair(Cell c, std::int64_t n) noexcept {
    cell = c;
    count = n;
  }
};

}  // namespace Lib::detail
