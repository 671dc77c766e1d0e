// The sequential generation step.

#include <memory>

#include <morvent/Lib.hpp>
#include "engine/BoardAccess.hpp"
#include "engine/LazyRep.hpp"
#include "engine/Step.hpp"

namespace Lib {

namespace detail {
namespace {

// The result of `life`, produced on demand. Its first cell does the whole concatenation and
// sort; each further cell resumes the rule loop. Everything but the produced cells is dropped
// once the last cell is known.
class LifeRep final : public LazyRep {
 public:
  explicit LifeRep(Board input) noexcept : input_(std::move(input)) {}

 private:
  bool produce(Cell& out) override {
    if (!loop_) {
      produceChainBelow(input_);
      loop_ = std::make_unique<RuleLoop>(sortedSquares(input_), std::move(input_));
    }
    KeptPair kept;
    if (!loop_->next(kept)) return false;
    out = kept.cell;
    return true;
  }
  void finish() noexcept override {
    loop_.reset();
    input_ = Board{};
  }
  Board unstartedInput() const override { return loop_ ? Board{} : input_; }

  Board input_;
  std::unique_ptr<RuleLoop> loop_;  // made at the first cell
};

}  // namespace

}  // namespace detail

namespace {

[[gnu::noinline]] Board lifeOfNonEmpty(const Board& board) {
  if (board.knownEmpty()) return Board{};
  return detail::BoardAccess::adopt(new detail::LifeRep(board));
}

}  // namespace

// Nothing to sort and no set to build: the next generation of the empty board is empty. The
// benchmark program spends nearly all its steps here, so this path is kept to a test and a
// store, with everything else out of line.
// Aligned to a cache line so that its few instructions never straddle two.
[[gnu::aligned(64)]] Board life(const Board& board) {
  if (detail::BoardAccess::rep(board) == nullptr) [[likely]]
    return Board{};
  return lifeOfNonEmpty(board);
}

}  // namespace Lib
