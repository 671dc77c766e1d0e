#pragma once

// The program's runtime layer: runtime options from the built-in text, the environment and the
// command line, the thread that runs the main action with a bounded call stack, the heap limit and
// allocation statistics, the interrupt signal, and the top-level handler that turns the way the
// main action ends into the process's exit status. bench/runtime/README.md describes the options
// and the exit statuses for users.
//
// A program's main hands everything over:
//
//   int main(int argc, char** argv) {
//     Runtime::run(argc, argv, Runtime::StartupConfig{},
//                  [](const Runtime::Options& options) { /* start workers: options.threads */ },
//                  [](const std::vector<std::string>& args, const std::string& name) {
//                    /* the program; it may throw Bench::ExitRequest(status) */
//                  });
//   }
//
// The program writes through std::cout and std::cerr and leaves them synchronised with stdio.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Runtime {

// What the program's main fixes before the runtime starts.
struct StartupConfig {
  // Runtime options from the environment and the command line are accepted. When false, any such
  // option is refused and only the built-in text applies.
  bool acceptAllOptions = true;
  // Applied first, as if it stood at the front of the command line; split at white space.
  std::string builtinOptions = "-N4";
  // The stack-overflow and heap reports end with a line naming the option that raises the limit.
  bool limitHints = true;
};

// The call stack of the main action when no -K option is given.
inline constexpr std::size_t kDefaultStackLimit = std::size_t{64} << 20;

// The effective runtime options.
struct Options {
  int threads = 1;                              // -N<n>; -N alone: the machine's processors
  std::size_t stackLimit = kDefaultStackLimit;  // -K<size>
  std::optional<std::size_t> heapLimit;         // -M<size>: live bytes allocated through new
  bool collectStats = false;                    // -T

  friend bool operator==(const Options&, const Options&) = default;
};

using StartHook = std::function<void(const Options&)>;
using MainAction = std::function<void(const std::vector<std::string>& programArgs,
                                      const std::string& programName)>;

// Starts the program and never returns. Records the program's name (the last component of
// argv[0]), applies the built-in options, then those of the environment variable MORVENT_RTS,
// then the command line's runtime sections, which it removes from the arguments. A refused option
// ends the process with status 1, "-?" prints the option summary and ends it with status 0.
// Otherwise it calls `start` (where the program hands the thread count to its workers; threads
// started there inherit a signal mask with SIGINT, SIGTERM and SIGHUP blocked), then runs
// `mainAction` under the top-level handler on a thread whose call stack is the -K limit. When the
// action returns, the standard streams are flushed and the process exits with status 0. Call it
// once, from main.
[[noreturn]] void run(int argc, char** argv, const StartupConfig& config, const StartHook& start,
                      const MainAction& mainAction);

// Called when SIGINT, SIGTERM or SIGHUP is about to end the process, in the thread that took the
// signal, while the other threads may still run. It must not block, allocate or take a lock that
// another thread may hold (it may run where only async-signal-safe calls are allowed).
using SignalCleanup = void (*)() noexcept;

// Sets the cleanup (or none, for nullptr). Any thread, at any time.
void setSignalCleanup(SignalCleanup cleanup) noexcept;

// With -T: the bytes allocated through operator new since start-up, over all threads.
// Otherwise (and in ThreadSanitizer builds, which keep their own allocator): nothing.
std::optional<std::int64_t> bytesAllocated() noexcept;

}  // namespace Runtime
