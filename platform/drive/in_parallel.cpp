#include "platform/drive/in_parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace orvo::drive {

void InParallel(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) noexcept {
  std::atomic<std::size_t> next{0};
  const auto share = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::thread> helpers;
  try {
    const std::size_t helping = std::min(threads, count);
    for (std::size_t k = 1; k < helping; ++k) helpers.emplace_back(share);
  } catch (...) {
    // No further thread to be had: those started and this one share it all.
  }
  share();
  for (std::thread& t : helpers) t.join();
}

}  // namespace orvo::drive
