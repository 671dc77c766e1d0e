/*
 * Turns each name into a predicate chosen by the match kind, then tests every benchmark against
 * those predicates and collects the indices of the ones that pass.
 */
#include "bench/driver/Select.hpp"

#include <functional>

#include "bench/common/Format.hpp"
#include "bench/driver/Glob.hpp"

namespace Bench::detail {

std::vector<std::size_t> selectBenchmarks(const std::vector<Benchmark>& benchmarks, MatchKind match,
                                          const std::vector<std::string>& names) {
  std::vector<std::size_t> selected;
  // Returning here skips the check at the end, so an empty benchmark list without names gives an
  // empty result, not an error.
  if (names.empty()) {
    for (std::size_t i = 0; i < benchmarks.size(); ++i)
      selected.push_back(i);
    return selected;
  }

  // Every pattern is compiled before any is used, so a bad one fails even after a good one.
  std::vector<std::function<bool(const std::string&)>> matchers;
  for (const std::string& name : names) {
    switch (match) {
      case MatchKind::prefix:
        matchers.emplace_back([name](const std::string& full) { return full.starts_with(name); });
        break;
      case MatchKind::glob:
        try {
          matchers.emplace_back([glob = GlobPattern::compile(name)](const std::string& full) {
            return glob.matches(full);
          });
        } catch (const GlobError& error) {
          throw SelectionError(error.what());
        }
        break;
      case MatchKind::pattern:
        matchers.emplace_back(
            [name](const std::string& full) { return full.find(name) != std::string::npos; });
        break;
      case MatchKind::ipattern:
        // The name is lowered once and kept in the closure; each benchmark name is lowered at
        // every test.
        matchers.emplace_back([lower = lowerAscii(name)](const std::string& full) {
          return lowerAscii(full).find(lower) != std::string::npos;
        });
        break;
    }
  }

  for (std::size_t i = 0; i < benchmarks.size(); ++i) {
    for (const auto& matcher : matchers) {
      if (matcher(benchmarks[i].name)) {
        selected.push_back(i);
        // Stopping at the first match keeps indices unique: with prefixes "so" and "sort",
        // "sort/int" is added once.
        break;
      }
    }
  }
  // A name without a match goes unreported as long as another name selects something.
  if (selected.empty()) throw SelectionError("none of the specified names matches a benchmark");
  return selected;
}

}  // namespace Bench::detail
