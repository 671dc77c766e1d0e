#include "bench/Main.hpp"

#include <iostream>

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

}  // namespace

Bench::Benchmark benchmarkOver(std::string name, Lib::StepFunction::Pointer step) {
  Bench::Benchmark b;
  b.name = std::move(name);
  b.setUp = [](std::int64_t) { return Bench::Environment{}; };
  b.batch = [step](const Bench::Environment&, std::int64_t k) { runBatch(step, k); };
  b.tearDown = [](std::int64_t, const Bench::Environment&) {};
  b.perRun = false;
  return b;
}

Lib::Board runGenerations(Lib::StepFunction::Pointer step, std::int64_t n) {
  return generations(step, n);
}

Lib::Board runGenerationsWith(Lib::StepFunction step, std::int64_t n) {
  return generations(step, n);
}

void runBatch(Lib::StepFunction::Pointer step, std::int64_t k) {
  for (std::int64_t i = 0; i < k; ++i) {
    Lib::Board last = runGenerations(step, kGenerationCount);
    opaque(last);
  }
}

const std::vector<Bench::Benchmark>& benchmarkList() {
  static const std::vector<Bench::Benchmark> list = [] {
    std::vector<Bench::Benchmark> l;
    l.push_back(benchmarkOver("Sequential 100,000,000", &Lib::life));
    l.push_back(benchmarkOver("Parallel 100,000,000", &Lib::morvent));
    return l;
  }();
  return list;
}

void mainWith(const std::vector<Bench::Benchmark>& benchmarks, const std::vector<std::string>& args,
              const std::string& programName) {
  Bench::defaultMainWith(Bench::defaultConfig(), benchmarks, args, programName, std::cout,
                         std::cerr);
}

void main(const std::vector<std::string>& args, const std::string& programName) {
  mainWith(benchmarkList(), args, programName);
}

}  // namespace Main
