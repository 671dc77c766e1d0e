#include "bench/Main.hpp"

#include <iostream>

#ifdef MORVENT_TEST_BENCHMARKS
#include <filesystem>
#include <iterator>

#include "engine/hints/Hints.hpp"
#endif

namespace Main {

namespace {

// Hides a value from the optimiser: it must assume the value was read and may have changed, so
// no call is hoisted, merged or dropped across the loop's steps, iterations or batches.
template <class T>
inline void opaque(T& value) {
  asm volatile("" : : "r"(&value) : "memory");
}

// The step loop, shared by both forms of the step. The board before is released as soon as the
// new one replaces it, so the loop holds one board at a time and nests no calls.
template <class Step>
Lib::Board generations(Step step, std::int64_t n) {
  if (n <= 0) throw Lib::EmptySequenceError{};
  Lib::Board board = Lib::startBoard;
  for (; n != 1; --n) {
    opaque(step);
    Lib::Board next = step(board);
    (void)next.empty();  // as far as its first cell
    board.swap(next);
  }
  (void)board.empty();
  return board;
}

Bench::Benchmark benchmarkOver(std::string name, Lib::StepFunction::Pointer step) {
  Bench::Benchmark b;
  b.name = std::move(name);
  b.setUp = [](std::int64_t) { return Bench::Environment{}; };
  b.batch = [step](const Bench::Environment&, std::int64_t k) { runBatch(step, k); };
  b.tearDown = [](std::int64_t, const Bench::Environment&) {};
  b.perRun = false;
  return b;
}

}  // namespace

Lib::Board runGenerations(Lib::StepFunction::Pointer step, std::int64_t n) {
  return generations(step, n);
}

Lib::Board runGenerationsWith(Lib::StepFunction step, std::int64_t n) {
  return generations(step, n);
}

void runBatch(Lib::StepFunction::Pointer step, std::int64_t k) {
  for (std::int64_t i = 0; i < k; ++i) {
    Lib::Board last = runGenerations(step, generationCount);
    opaque(last);
  }
}

const std::vector<Bench::Benchmark>& benchmarkList() {
  static const std::vector<Bench::Benchmark> list = [] {
    std::vector<Bench::Benchmark> l;
    l.push_back(benchmarkOver("Sequential 100,000,000", &Lib::life));
    l.push_back(benchmarkOver("Parallel 100,000,000", &Lib::morvent));
#ifdef MORVENT_TEST_BENCHMARKS
    // Test build only: a benchmark whose body fails as a count of zero does.
    Bench::Benchmark failing = benchmarkOver("Failing 0", &Lib::life);
    failing.batch = [](const Bench::Environment&, std::int64_t) {
      (void)runGenerations(&Lib::life, 0);
    };
    l.push_back(std::move(failing));
    // Test build only: the worker count that reached the task-hint facility and the threads
    // the process runs, on standard error, then k iterations of the parallel loop (so that a
    // large k gives a long run to interrupt).
    Bench::Benchmark threads = benchmarkOver("Threads", &Lib::morvent);
    threads.batch = [](const Bench::Environment&, std::int64_t k) {
      const auto tasks = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                       std::filesystem::directory_iterator{});
      std::cerr << "threads=" << Lib::hints::threadCount() << " tasks=" << tasks << std::endl;
      runBatch(&Lib::morvent, k);
    };
    l.push_back(std::move(threads));
    // Test build only: one generation step per iteration, so that a run that measures and
    // writes its files ends within a fraction of a second.
    Bench::Benchmark quick = benchmarkOver("Quick", &Lib::life);
    quick.batch = [](const Bench::Environment&, std::int64_t k) {
      for (std::int64_t i = 0; i < k; ++i) {
        Lib::Board board = Lib::life(Lib::startBoard);
        opaque(board);
      }
    };
    l.push_back(std::move(quick));
#endif
    return l;
  }();
  return list;
}

void main(const std::vector<std::string>& args, const std::string& programName) {
  Bench::defaultMainWith(Bench::defaultConfig(), benchmarkList(), args, programName, std::cout,
                         std::cerr);
}

}  // namespace Main
