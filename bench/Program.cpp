// The entry of morvent-bench: fixes the runtime's start-up settings and hands control to it.

#include "bench/Main.hpp"
#include "bench/driver/files/AtomicFile.hpp"
#include "bench/runtime/Runtime.hpp"
#include "engine/hints/Hints.hpp"

int main(int argc, char** argv) {
  Runtime::StartupConfig config;
  config.acceptAllOptions = true;
  config.builtinOptions = "-N4";
  config.limitHints = true;
  Runtime::run(
      argc, argv, config,
      [](const Runtime::Options& options) {
        Lib::hints::setThreadCount(options.threads);
        Runtime::setSignalCleanup(&Bench::Files::removeOpenTemporaries);
        Bench::setRuntimeStatsSource([]() -> std::optional<Bench::RuntimeStats> {
          if (auto bytes = Runtime::bytesAllocated()) return Bench::RuntimeStats{*bytes};
          return std::nullopt;
        });
      },
      &Main::main);
}
