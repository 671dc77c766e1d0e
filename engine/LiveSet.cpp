#include "engine/LiveSet.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

namespace Lib::detail {

namespace {

// Sorts keys whose significant bits are the low `bits`, least significant digit first, with
// digits wide enough that the buckets are about as many as the keys.
void radixSort(std::vector<std::uint64_t>& keys, int bits) {
  const int kDigit = std::clamp(static_cast<int>(std::bit_width(keys.size())), 8, 16);
  const std::size_t kBuckets = std::size_t{1} << kDigit;
  std::vector<std::uint64_t> scratch(keys.size());
  std::vector<std::size_t> counts(kBuckets);
  for (int shift = 0; shift < bits; shift += kDigit) {
    std::fill(counts.begin(), counts.end(), 0);
    for (std::uint64_t k : keys)
      ++counts[(k >> shift) & (kBuckets - 1)];
    std::size_t sum = 0;
    for (std::size_t& c : counts)
      sum += std::exchange(c, sum);
    for (std::uint64_t k : keys)
      scratch[counts[(k >> shift) & (kBuckets - 1)]++] = k;
    keys.swap(scratch);
  }
}

}  // namespace

void LiveSet::build() {
#ifdef MORVENT_TESTING
  ++liveSetBuildCounter();
#endif
  try {
    fill(board_);
  } catch (...) {
    // Out of memory: nothing is kept, and the next test builds the set again.
    packed_ = false;
    keys_.clear();
    cells_.clear();
    throw;
  }
  built_ = true;
  board_ = Board{};
}

void LiveSet::fill(const Board& board) {
  if (board.empty()) return;

  // The bounding box, in one pass.
  std::int64_t loX = INT64_MAX, hiX = INT64_MIN, loY = INT64_MAX, hiY = INT64_MIN;
  std::size_t n = 0;
  for (const Cell& c : board) {
    loX = std::min(loX, c.x);
    hiX = std::max(hiX, c.x);
    loY = std::min(loY, c.y);
    hiY = std::max(hiY, c.y);
    ++n;
  }
  minX_ = static_cast<std::uint64_t>(loX);
  minY_ = static_cast<std::uint64_t>(loY);
  rangeX_ = static_cast<std::uint64_t>(hiX) - minX_;
  rangeY_ = static_cast<std::uint64_t>(hiY) - minY_;
  const int bitsX = std::bit_width(rangeX_);
  const int bitsY = std::bit_width(rangeY_);
  if (bitsX + bitsY > 64) {
    cells_ = board.toVector();
    std::sort(cells_.begin(), cells_.end(), CellLess{});
    cells_.erase(std::unique(cells_.begin(), cells_.end(), sameCell), cells_.end());
    return;
  }
  packed_ = true;
  shift_ = bitsY;
  keys_.reserve(n);
  for (const Cell& c : board) {
    keys_.push_back(
        pack(static_cast<std::uint64_t>(c.x) - minX_, static_cast<std::uint64_t>(c.y) - minY_));
  }
  // A board that a step produced is sorted already. For a handful of keys comparisons are
  // cheaper than the radix sort's bucket passes.
  if (!std::is_sorted(keys_.begin(), keys_.end())) {
    if (keys_.size() < 64) {
      std::sort(keys_.begin(), keys_.end());
    } else {
      radixSort(keys_, bitsX + bitsY);
    }
  }
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

}  // namespace Lib::detail
