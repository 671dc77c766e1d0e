// morvent-bench-test: morvent-bench with three more benchmarks for the end-to-end tests, after the
// program's own.

#include <filesystem>
#include <iostream>
#include <iterator>
#include <vector>

#include "bench/Main.hpp"
#include "bench/Start.hpp"
#include "engine/hints/Hints.hpp"

namespace {

std::vector<Bench::Benchmark> testBenchmarkList() {
  std::vector<Bench::Benchmark> list = Main::benchmarkList();
  // A benchmark whose body fails as a count of zero does.
  Bench::Benchmark failing = Main::benchmarkOver("Failing 0", &Lib::life);
  failing.batch = [](const Bench::Environment&, std::int64_t) {
    (void)Main::runGenerations(&Lib::life, 0);
  };
  list.push_back(std::move(failing));
  // The worker count that reached the task-hint facility and the threads the process runs, on
  // standard error, then k iterations of the parallel loop (so that a large k gives a long run
  // to interrupt).
  Bench::Benchmark threads = Main::benchmarkOver("Threads", &Lib::morvent);
  threads.batch = [](const Bench::Environment&, std::int64_t k) {
    const auto tasks = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                     std::filesystem::directory_iterator{});
    std::cerr << "threads=" << Lib::hints::threadCount() << " tasks=" << tasks << std::endl;
    Main::runBatch(&Lib::morvent, k);
  };
  list.push_back(std::move(threads));
  // One generation step per iteration, so that a run that measures and writes its files ends
  // within a fraction of a second.
  Bench::Benchmark quick = Main::benchmarkOver("Quick", &Lib::life);
  quick.batch = [](const Bench::Environment&, std::int64_t k) {
    for (std::int64_t i = 0; i < k; ++i)
      (void)Main::runGenerations(&Lib::life, 2);
  };
  list.push_back(std::move(quick));
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Bench::Benchmark> benchmarks = testBenchmarkList();
  Main::start(argc, argv, benchmarks);
}
