// The neighbour form's records of kept cells hold the count first; the records are read by name,
// so the construction from (cell, count) fills the same fields in either order.

#include <cstddef>

#include "engine/variants/Form.hpp"
#include "tests/builds/BuildsSupport.hpp"

namespace {

TEST(KeptPair, NeighbourFormStoresTheCountFirst) {
  using Lib::detail::KeptPair;
  EXPECT_EQ(offsetof(KeptPair, count), 0u);
  EXPECT_EQ(offsetof(KeptPair, cell), sizeof(std::int64_t));
  const KeptPair kept({3, -4}, 4);
  EXPECT_EQ(kept.cell, (Lib::Cell{3, -4}));
  EXPECT_EQ(kept.count, 4);
}

}  // namespace
