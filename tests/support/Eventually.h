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

// How many times longer the sanitizers' builds take for the program's own work, for the bounds
// of tests on it: the whole program ends in about 0.15 s in the normal build, 1.4 s under the
// thread sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 3;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// Time on the steady clock since it was made, in whole milliseconds: a number, as a failure
// message should show it.
class Stopwatch {
 public:
  long long ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace yoreva::testing
