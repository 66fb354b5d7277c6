#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace yoreva::testing {

// Polls a condition that another thread makes true, every 10 ms, until it holds or the limit passes.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace yoreva::testing
