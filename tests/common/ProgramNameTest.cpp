/*
 * Checks by table that programNameOf returns what follows the last slash, the whole text when
 * there is no slash, and an empty name for an empty path or one ending in a slash.
 */
#include "bench/common/ProgramName.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace CommonTest {

using namespace Bench;
namespace {

TEST(ProgramName, IsTheTextAfterTheLastSlash) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/local/bin/morvent-bench", "morvent-bench"},
      {"morvent-bench", "morvent-bench"},
      {"./build/x", "x"},
      {"", ""},
      {"dir/", ""},  // the literal rule: nothing after the last slash
  };
  for (const auto& [path, name] : cases)
    EXPECT_EQ(programNameOf(path), name) << path;
}

}  // namespace
}  // namespace CommonTest
