/*
 * Hands the runtime a start-up configuration and two callbacks: one passes the runtime's options
 * and hooks to the hint, signal and statistics code, the other gives the arguments to mainWith.
 */
#include "bench/Start.hpp"

#include "bench/Main.hpp"
#include "bench/driver/files/AtomicFile.hpp"
#include "bench/runtime/Runtime.hpp"
#include "engine/hints/Hints.hpp"

namespace Main {

void start(int argc, char** argv, const std::vector<Bench::Benchmark>& benchmarks) {
  Runtime::StartupConfig config;
  config.acceptAllOptions = true;
  config.builtinOptions = "-N4";
  config.limitHints = true;
  Runtime::run(
      argc, argv, config,
      [](const Runtime::Options& options) {
        Lib::hints::setThreadCount(options.threads);
        Runtime::setSignalCleanup(&Bench::Files::removeOpenTemporaries);
        // An unavailable byte count stays absent, so that it can't be read as zero bytes.
        Bench::setRuntimeStatsSource([]() -> std::optional<Bench::RuntimeStats> {
          if (auto bytes = Runtime::bytesAllocated()) return Bench::RuntimeStats{*bytes};
          return std::nullopt;
        });
      },
      [&benchmarks](const std::vector<std::string>& args, const std::string& programName) {
        mainWith(benchmarks, args, programName);
      });
}

}  // namespace Main
