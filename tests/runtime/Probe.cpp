// A small program on the runtime layer for the end-to-end tests. Its first argument picks what
// the main action does; without a known one it prints what the runtime handed it ("show").
// The environment variables PROBE_BUILTIN, PROBE_NO_OPTIONS and PROBE_NO_HINTS change the
// start-up configuration, PROBE_START_FAIL makes the start hook throw.

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/ExitRequest.hpp"
#include "bench/runtime/Runtime.hpp"

namespace {

Runtime::Options started;
char* volatile sink = nullptr;
volatile char* volatile frameSink = nullptr;
volatile int keepGoing = 1;

// Each frame holds a kibibyte the compiler cannot drop (its address escapes), and the call is no
// tail call.
__attribute__((noinline)) int descend(long kibibytes) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(kibibytes);
  frameSink = frame;
  if (kibibytes == 0 || !keepGoing) return frame[0];
  return descend(kibibytes - 1) + frame[0];
}

void show(const std::vector<std::string>& args, const std::string& name) {
  std::cout << "name=" << name << "\n"
            << "threads=" << started.threads << "\n"
            << "stack=" << started.stackLimit << "\n"
            << "heap=" << (started.heapLimit ? std::to_string(*started.heapLimit) : "none") << "\n"
            << "stats=" << (started.collectStats ? "on" : "off") << "\n";
  for (const auto& arg : args)
    std::cout << "arg=" << arg << "\n";
}

void flood(std::size_t bytes) {
  const std::string line(99, 'x');
  for (std::size_t written = 0; written < bytes; written += line.size() + 1) {
    std::cout << line << '\n';
  }
  std::cerr << "after flood\n";
}

void hog() {
  std::vector<std::unique_ptr<char[]>> blocks;
  for (;;)
    blocks.push_back(std::make_unique<char[]>(64 << 10));
}

void hogNothrow() {
  std::vector<char*> blocks;
  blocks.reserve(1 << 16);
  std::size_t bytes = 0;
  while (char* block = new (std::nothrow) char[64 << 10]) {
    blocks.push_back(block);
    bytes += 64 << 10;
  }
  for (char* block : blocks)
    delete[] block;
  std::cout << "refused after " << bytes << " bytes\n";
}

void stats() {
  const auto before = Runtime::bytesAllocated();
  if (!before) {
    std::cout << "stats=none\n";
    return;
  }
  auto block = std::make_unique<char[]>(1 << 20);
  sink = block.get();
  const auto after = Runtime::bytesAllocated();
  std::cout << (after && *after - *before >= (1 << 20) ? "stats grew\n" : "stats too small\n");
}

void waitForInterrupt() {
  for (int i = 0; i < 1000; ++i)
    std::cout << std::string(99, 'y') << '\n';
  std::cout << "tail without line end";
  // Not through std::cerr: it is tied to std::cout and would flush the tail now.
  const char ready[] = "ready\n";
  if (::write(STDERR_FILENO, ready, sizeof ready - 1) < 0) std::abort();
  for (;;)
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

void fault() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

void act(const std::vector<std::string>& args, const std::string& name) {
  const std::string what = args.empty() ? "" : args[0];
  const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (what == "throw") throw std::runtime_error(arg(1));
  if (what == "throw-int") throw 42;
  if (what == "exit") {
    std::cout << "before exit\n";
    throw Bench::ExitRequest(std::stoi(arg(1)));
  }
  if (what == "recurse") {
    std::cout << "recursing\n";
    descend(-1);
    return;
  }
  if (what == "deep") {
    descend(std::stol(arg(1)));
    std::cout << "deep done\n";
    return;
  }
  if (what == "hog") return hog();
  if (what == "hog-nothrow") return hogNothrow();
  if (what == "huge") {
    sink = new char[std::stoull(arg(1))];
    return;
  }
  if (what == "stats") return stats();
  if (what == "flood") return flood(std::stoull(arg(1)));
  if (what == "print") {
    std::cout << arg(1);
    return;
  }
  if (what == "print-exit") {
    std::cout << arg(1);
    throw Bench::ExitRequest(std::stoi(arg(2)));
  }
  if (what == "printf") {
    std::printf("%s", arg(1).c_str());
    return;
  }
  if (what == "wait-interrupt") return waitForInterrupt();
  if (what == "thread-throw") {
    std::thread([] { throw std::runtime_error("from a thread"); }).join();
    return;
  }
  if (what == "thread-oom") {
    std::thread([] { throw std::bad_alloc(); }).join();
    return;
  }
  if (what == "pthread-exit") pthread_exit(nullptr);
  if (what == "segv") return fault();
  show(args, name);
}

void startHook(const Runtime::Options& options) {
  if (std::getenv("PROBE_START_FAIL") != nullptr) throw std::runtime_error("start failed");
  started = options;
  // Stands in for the workers a program starts here: it must not take SIGINT.
  std::thread([] {
    for (;;)
      std::this_thread::sleep_for(std::chrono::seconds(1));
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  Runtime::StartupConfig config;
  if (const char* builtin = std::getenv("PROBE_BUILTIN")) config.builtinOptions = builtin;
  if (std::getenv("PROBE_NO_OPTIONS") != nullptr) config.acceptAllOptions = false;
  if (std::getenv("PROBE_NO_HINTS") != nullptr) config.limitHints = false;
  Runtime::run(argc, argv, config, startHook, act);
}
