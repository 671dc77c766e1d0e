#include <morvent/Board.hpp>

#include <algorithm>
#include <memory>
#include <new>

#include "engine/LazyRep.hpp"

namespace Lib {

namespace detail {
namespace {

// A complete board that owns its cells.
struct VectorRep : ArrayRep {
  explicit VectorRep(std::vector<Cell>&& v) noexcept
      : ArrayRep{{{1}, RepKind::array, &destroyVector}, v.size(), v.data()},
        storage(std::move(v)) {}
  static void destroyVector(Rep* rep) noexcept { delete static_cast<VectorRep*>(rep); }
  std::vector<Cell> storage;
};

// Releases run one at a time per thread: a release that happens while another is in progress
// (a board dropping the board it was computed from) is queued and run by the outermost one.
thread_local Rep* pendingReleases = nullptr;
thread_local bool releasing = false;

}  // namespace

void releaseRep(Rep* rep) noexcept {
  rep->nextDead = pendingReleases;
  pendingReleases = rep;
  if (releasing) return;
  releasing = true;
  while (Rep* next = pendingReleases) {
    pendingReleases = next->nextDead;
    next->destroy(next);
  }
  releasing = false;
}

Window lazyWindow(const Rep* rep, std::size_t index) {
  // Production changes the representation's cache of produced cells, never the board's value.
  return const_cast<LazyRep*>(static_cast<const LazyRep*>(rep))->window(index);
}

bool lazyKnownEmpty(const Rep* rep) noexcept {
  return static_cast<const LazyRep*>(rep)->knownEmpty();
}

LazyRep::~LazyRep() {
  for (Cell* chunk : chunks_)
    ::operator delete(chunk);
}

Window LazyRep::window(std::size_t index) {
  std::size_t ready = ready_.load(std::memory_order_acquire);
  if (index >= ready) {
    if (finished_.load(std::memory_order_acquire)) {
      // The count read above may predate the last cells: seen after `finished`, it is final.
      ready = ready_.load(std::memory_order_relaxed);
    } else {
      produceThrough(index);
      ready = ready_.load(std::memory_order_acquire);
    }
    if (index >= ready) return {nullptr, nullptr};
  }
  int k = chunkOf(index);
  std::size_t start = chunkStart(k);
  std::size_t end = std::min(ready, start + chunkCapacity(k));
  return {chunks_[k] + (index - start), chunks_[k] + (end - start)};
}

void LazyRep::produceThrough(std::size_t index) {
  std::lock_guard guard(lock_);
  std::size_t ready = ready_.load(std::memory_order_relaxed);
  while (ready <= index && !finished_.load(std::memory_order_relaxed)) {
    int k = chunkOf(ready);
    if (chunks_[k] == nullptr) {
      chunks_[k] = static_cast<Cell*>(::operator new(chunkCapacity(k) * sizeof(Cell)));
    }
    Cell cell;
    if (!produce(cell)) {
      finish();
      finished_.store(true, std::memory_order_release);
      break;
    }
    chunks_[k][ready - chunkStart(k)] = cell;
    ++ready;
    ready_.store(ready, std::memory_order_release);
  }
}

}  // namespace detail

Board::Board(std::vector<Cell> cells) {
  if (!cells.empty()) rep_ = new detail::VectorRep(std::move(cells));
}

std::size_t Board::size() const {
  std::size_t n = 0;
  for (auto it = begin(); it != end(); ++it)
    ++n;
  return n;
}

std::vector<Cell> Board::toVector() const {
  std::vector<Cell> cells;
  for (const Cell& c : *this)
    cells.push_back(c);
  return cells;
}

bool operator==(const Board& a, const Board& b) {
  auto i = a.begin();
  auto j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    if (!sameCell(*i, *j)) return false;
  }
  return i == a.end() && j == b.end();
}

}  // namespace Lib
