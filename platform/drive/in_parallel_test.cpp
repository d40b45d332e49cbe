#include "platform/drive/in_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orvo::drive {
namespace {

// Every piece exactly once, whatever the numbers of pieces and threads, from
// no more threads than asked, and on the caller's alone where one is asked.
TEST(InParallelTest, EveryPieceOnceFromAsManyThreadsAsAsked) {
  struct Case {
    std::size_t count, threads;
  };
  for (const Case k : {Case{0, 8}, Case{1, 8}, Case{5, 0}, Case{5, 1}, Case{1000, 3}, Case{3, 8}}) {
    std::vector<std::atomic<int>> calls(k.count);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    InParallel(k.count, k.threads, [&](std::size_t i) {
      calls[i]++;
      std::this_thread::yield();
      const std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (std::size_t i = 0; i < k.count; ++i) EXPECT_EQ(calls[i], 1) << k.count << " " << k.threads << " " << i;
    EXPECT_LE(threads.size(), std::max<std::size_t>(1, std::min(k.count, k.threads)));
    if (k.count > 0 && (k.count == 1 || k.threads <= 1)) {
      EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

}  // namespace
}  // namespace orvo::drive
