#include "engine/CellArray.hpp"

#include <sys/mman.h>

#include <new>

namespace Lib::detail {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::align_val_t kAlign{kHugePage};
}  // namespace

CellArray::CellArray(std::size_t size) : size_(size) {
  if (size == 0) return;
  const std::size_t bytes = (size + kPadding) * sizeof(Cell);
  if (bytes < kHugePage) {
    data_.reset(static_cast<Cell*>(::operator new(bytes)));
    return;
  }
  void* p = ::operator new(bytes, kAlign);
  // Advice only: without huge pages the array works the same, just with more page faults.
  (void)::madvise(p, bytes, MADV_HUGEPAGE);
  data_ = std::unique_ptr<Cell[], CellArrayFree>(static_cast<Cell*>(p), CellArrayFree{true});
}

void CellArrayFree::operator()(Cell* p) const noexcept {
  if (aligned) {
    ::operator delete(p, kAlign);
  } else {
    ::operator delete(p);
  }
}

}  // namespace Lib::detail
