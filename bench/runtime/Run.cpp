// The runtime's entry: start-up in order, then the main action under the top-level handler.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/ProgramName.hpp"
#include "bench/runtime/Handler.hpp"
#include "bench/runtime/Heap.hpp"
#include "bench/runtime/Options.hpp"
#include "bench/runtime/Output.hpp"
#include "bench/runtime/Report.hpp"
#include "bench/runtime/Runtime.hpp"
#include "bench/runtime/Signals.hpp"
#include "bench/runtime/Stack.hpp"

namespace Runtime {

namespace {

std::optional<std::string> readEnvironment(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

[[noreturn]] void refuseOptions(const std::vector<std::string>& errors) {
  for (const auto& line : errors)
    detail::writeReport({line});
  std::exit(1);
}

}  // namespace

void run(int argc, char** argv, const StartupConfig& config, const StartHook& start,
         const MainAction& mainAction) {
  // Before anything is written or opened: a write past the file-size limit fails with EFBIG
  // instead of killing the process, and no file the program opens can take the number of a closed
  // standard stream.
  detail::ignoreFileSizeSignal();
  detail::reserveStandardStreams();
  // Everything up to the main action runs under the same handler as the action itself, so that
  // an allocation failure or a failing hook is reported the same way.
  try {
    const std::string name = Bench::programNameOf(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    detail::setProgramName(name);
    detail::setLimitHints(config.limitHints);
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const Startup startup =
        resolveStartup(words, config, readEnvironment, std::thread::hardware_concurrency(), name);
    if (!startup.errors.empty()) refuseOptions(startup.errors);
    if (startup.showSummary) {
      std::fputs(optionSummary(name).c_str(), stdout);
      detail::finish(nullptr);
    }

    detail::configureHeap(startup.options.heapLimit, startup.options.collectStats);
    detail::ignoreBrokenPipe();
    detail::watchInterrupt();
    detail::installTerminateHandler();
    detail::installOverflowHandler();
    detail::armStdoutGuard();
    start(startup.options);
    const std::exception_ptr failure = detail::runOnStack(
        startup.options.stackLimit, [&] { mainAction(startup.programArgs, name); });
    detail::finish(failure);
  } catch (...) {
    detail::finish(std::current_exception());
  }
}

}  // namespace Runtime
