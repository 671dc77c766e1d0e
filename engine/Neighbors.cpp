// Cells, the neighbourhood of a cell and its self-check.

#include <algorithm>

#include "engine/BoardAccess.hpp"
#include "engine/LazyRep.hpp"
#include "engine/Step.hpp"
#include "engine/variants/Api.hpp"

namespace Lib {

namespace {

#ifndef MORVENT_FORM_F
// Static boards are constant-initialised, so they are usable from any other static initialiser.
constinit detail::ArrayRep originSquareRep{
    {{detail::kStaticRefs}, detail::RepKind::array, nullptr}, 9, detail::kSquareOffsets.data()};
#endif

// The neighbourhood of one cell, produced on demand from the offset table in place.
class NeighborsRep final : public detail::LazyRep {
 public:
  explicit NeighborsRep(Cell center) noexcept : center_(center) {}

 private:
  bool produce(Cell& out) override {
    if (next_ == detail::kSquareOffsets.size()) return false;
    out = detail::offsetCell(center_, detail::kSquareOffsets[next_++]);
    return true;
  }

  Cell center_;
  std::size_t next_ = 0;
};

}  // namespace

#ifndef MORVENT_FORM_F
constinit const Board originSquare = detail::BoardAccess::adopt(&originSquareRep);
#endif

#if MORVENT_NEIGHBOUR_FORM
// x-major: the offset table of this form is in that order. Offered by libmorvent-c to -e; in
// libmorvent-f it stays inside the library.
Board neighbours(Cell c) {
  return detail::BoardAccess::adopt(new NeighborsRep(c));
}

#ifndef MORVENT_FORM_F
bool testNeighbors(Cell c, Board expected) {
  return neighbours(c) == expected;
}
#endif

#else
Board neighbors(Cell c) {
  return detail::BoardAccess::adopt(new NeighborsRep(c));
}

bool testNeighbors(Cell c, Board expected) {
  std::vector<Cell> want = expected.toVector();
  std::stable_sort(want.begin(), want.end(), CellLess{});
  std::vector<Cell> have = neighbors(c).toVector();
  std::stable_sort(have.begin(), have.end(), CellLess{});
  return std::equal(have.begin(), have.end(), want.begin(), want.end(), sameCell);
}
#endif

}  // namespace Lib
