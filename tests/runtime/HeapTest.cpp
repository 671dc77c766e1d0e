// The replaced allocation functions: every form balances the live count with its matching
// delete, aligned forms align, the limit refuses (throwing or returning null) and the new handler
// gets its chance, and the counters stay exact when threads allocate together.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "bench/runtime/Heap.hpp"
#include "bench/runtime/Runtime.hpp"

namespace RuntimeTest {

using namespace Runtime;
using namespace Runtime::detail;
namespace {

void* volatile sink = nullptr;

class Heap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kHeapAccounting) GTEST_SKIP() << "this build keeps the sanitizer's allocation functions";
    counting(std::size_t{1} << 40);
  }
  void TearDown() override { configureHeap(std::nullopt, false); }

  // Live counting needs a limit; a far one counts without refusing.
  static void counting(std::size_t limit) { configureHeap(limit, true); }
};

struct Form {
  const char* name;
  std::size_t alignment;  // 0: the default
  std::function<void*(std::size_t)> allocate;
  std::function<void(void*, std::size_t)> release;
};

const std::align_val_t kWide{64};

std::vector<Form> forms() {
  return {
      {"new / delete", 0, [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t) { ::operator delete(p); }},
      {"new / sized delete", 0, [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t n) { ::operator delete(p, n); }},
      {"new[] / delete[]", 0, [](std::size_t n) { return ::operator new[](n); },
       [](void* p, std::size_t) { ::operator delete[](p); }},
      {"new[] / sized delete[]", 0, [](std::size_t n) { return ::operator new[](n); },
       [](void* p, std::size_t n) { ::operator delete[](p, n); }},
      {"nothrow new / nothrow delete", 0,
       [](std::size_t n) { return ::operator new(n, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }},
      {"nothrow new[] / nothrow delete[]", 0,
       [](std::size_t n) { return ::operator new[](n, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete[](p, std::nothrow); }},
      {"aligned new / aligned delete", 64, [](std::size_t n) { return ::operator new(n, kWide); },
       [](void* p, std::size_t) { ::operator delete(p, kWide); }},
      {"aligned new / sized aligned delete", 64,
       [](std::size_t n) { return ::operator new(n, kWide); },
       [](void* p, std::size_t n) { ::operator delete(p, n, kWide); }},
      {"aligned new[] / aligned delete[]", 64,
       [](std::size_t n) { return ::operator new[](n, kWide); },
       [](void* p, std::size_t) { ::operator delete[](p, kWide); }},
      {"aligned new[] / sized aligned delete[]", 64,
       [](std::size_t n) { return ::operator new[](n, kWide); },
       [](void* p, std::size_t n) { ::operator delete[](p, n, kWide); }},
      {"aligned nothrow new / delete", 64,
       [](std::size_t n) { return ::operator new(n, kWide, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete(p, kWide, std::nothrow); }},
      {"aligned nothrow new[] / delete[]", 64,
       [](std::size_t n) { return ::operator new[](n, kWide, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete[](p, kWide, std::nothrow); }},
  };
}

TEST_F(Heap, EveryFormBalancesTheLiveCount) {
  for (const auto& form : forms()) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{1} << 20}) {
      const std::int64_t before = liveBytes();
      const std::int64_t allocatedBefore = *bytesAllocated();
      void* block = form.allocate(size);
      sink = block;
      const std::int64_t during = liveBytes();
      const std::int64_t allocatedDuring = *bytesAllocated();
      form.release(block, size);
      const std::int64_t after = liveBytes();

      ASSERT_NE(block, nullptr) << form.name << " " << size;
      EXPECT_GE(during - before, static_cast<std::int64_t>(size == 0 ? 1 : size))
          << form.name << " " << size;
      EXPECT_EQ(after, before) << form.name << " " << size;
      EXPECT_EQ(allocatedDuring - allocatedBefore, static_cast<std::int64_t>(size))
          << form.name << " " << size;
      if (form.alignment != 0) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % form.alignment, 0u) << form.name;
      }
    }
  }
}

TEST_F(Heap, TheLimitRefusesEveryForm) {
  const std::size_t room = std::size_t{1} << 20;
  counting(static_cast<std::size_t>(liveBytes()) + room);
  for (const auto& form : forms()) {
    const bool nothrow = std::string(form.name).find("nothrow") != std::string::npos;
    const std::int64_t before = liveBytes();
    const std::int64_t allocatedBefore = *bytesAllocated();
    if (nothrow) {
      EXPECT_EQ(form.allocate(2 * room), nullptr) << form.name;
    } else {
      EXPECT_THROW(sink = form.allocate(2 * room), std::bad_alloc) << form.name;
    }
    EXPECT_EQ(liveBytes(), before) << form.name;
    EXPECT_EQ(*bytesAllocated(), allocatedBefore) << form.name;

    void* block = form.allocate(room / 2);  // still fits
    EXPECT_NE(block, nullptr) << form.name;
    form.release(block, room / 2);
  }
}

TEST_F(Heap, TheNewHandlerMayMakeRoom) {
  static int calls = 0;
  calls = 0;
  counting(static_cast<std::size_t>(liveBytes()) + 4096);
  std::set_new_handler([] {
    ++calls;
    configureHeap(std::size_t{1} << 40, true);
  });
  void* block = ::operator new(1 << 20);
  std::set_new_handler(nullptr);
  EXPECT_EQ(calls, 1);
  ::operator delete(block);
}

TEST_F(Heap, LimitsBeyondTheSignedRangeAdmitOrdinaryBlocks) {
  for (const std::size_t limit : {std::size_t{1} << 63, std::size_t{9000000000} << 30, SIZE_MAX}) {
    counting(limit);
    const std::optional<std::size_t> inForce = heapLimit();
    void* block = ::operator new(100, std::nothrow);
    ::operator delete(block);
    counting(std::size_t{1} << 40);  // the checks below allocate
    EXPECT_EQ(inForce, limit);
    EXPECT_NE(block, nullptr) << limit;
  }
}

TEST_F(Heap, StatisticsOnlyWithCollection) {
  configureHeap(std::nullopt, false);
  EXPECT_EQ(bytesAllocated(), std::nullopt);
  EXPECT_EQ(heapLimit(), std::nullopt);
  configureHeap(std::size_t{12345}, false);
  EXPECT_EQ(bytesAllocated(), std::nullopt);
  EXPECT_EQ(heapLimit(), std::size_t{12345});
  liftHeapLimit();
  EXPECT_EQ(heapLimit(), std::nullopt);
}

TEST_F(Heap, CountersStayExactAcrossThreads) {
  constexpr int kThreadCount = 4;
  constexpr int kRounds = 20000;
  const std::int64_t before = liveBytes();
  const std::int64_t allocatedBefore = *bytesAllocated();
  std::int64_t requested = 0;
  for (int t = 0; t < kThreadCount; ++t) {
    for (int i = 0; i < kRounds; ++i)
      requested += 1 + (i * 7 + t) % 300;
  }
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreadCount; ++t) {
      threads.emplace_back([t] {
        const auto all = forms();
        for (int i = 0; i < kRounds; ++i) {
          const std::size_t size = 1 + static_cast<std::size_t>((i * 7 + t) % 300);
          const Form& form = all[static_cast<std::size_t>(i + t) % all.size()];
          void* block = form.allocate(size);
          sink = block;
          form.release(block, size);
        }
      });
    }
  }
  EXPECT_EQ(liveBytes(), before);
  // The threads' own bookkeeping (std::thread state, the form table) is counted too.
  EXPECT_GE(*bytesAllocated() - allocatedBefore, requested);
  EXPECT_LT(*bytesAllocated() - allocatedBefore, requested + 65536);
}

}  // namespace
}  // namespace RuntimeTest
