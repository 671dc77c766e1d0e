#pragma once

#include <cstddef>
#include <memory>

#include <morvent/Cell.hpp>

namespace Lib::detail {

// A fixed-size array of cells whose storage starts uninitialised: the steps fill every cell
// before reading it, so zeroing first would be a wasted pass over the largest buffer of a step.
// kPadding readable cells follow the last one (copies of it, set by `pad`), so that a scan may
// read a whole block of cells past the end without a bounds test.
// Large arrays ask the kernel for huge pages, which cuts the page faults of touching fresh
// memory by the hundreds.
// Frees a CellArray's storage by the form it was allocated with.
struct CellArrayFree {
  bool aligned = false;
  void operator()(Cell* p) const noexcept;
};

class CellArray {
 public:
  CellArray() = default;
  explicit CellArray(std::size_t size);

  Cell* begin() noexcept { return data_.get(); }
  Cell* end() noexcept { return data_.get() + size_; }
  const Cell* begin() const noexcept { return data_.get(); }
  const Cell* end() const noexcept { return data_.get() + size_; }
  Cell& operator[](std::size_t i) noexcept { return data_[i]; }
  const Cell& operator[](std::size_t i) const noexcept { return data_[i]; }
  std::size_t size() const noexcept { return size_; }
  // Fills the padding with copies of the last cell; call once the cells are final.
  void pad() noexcept {
    for (std::size_t i = 0; i < kPadding && size_ > 0; ++i)
      data_[size_ + i] = data_[size_ - 1];
  }

  static constexpr std::size_t kPadding = 64;

 private:
  std::unique_ptr<Cell[], CellArrayFree> data_;
  std::size_t size_ = 0;
};

}  // namespace Lib::detail
