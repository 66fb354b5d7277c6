#pragma once
// A one-shot count-down latch: a caller that needs work done on another thread posts the work
// with a barrier of count 1, the work counts it down, and the caller waits on it.
#include <condition_variable>
#include <mutex>

namespace yoreva {

class Barrier {
 public:
  explicit Barrier(int count) : count_(count) {}
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  // Counts down once and wakes the waiters. The notification is made with the mutex held: a
  // waiter usually destroys the barrier as soon as Wait returns, and Wait cannot return before
  // the mutex is released, so the barrier is never touched after its owner let it go.
  void CountDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    --count_;
    condition_.notify_all();
  }

  // Returns once the count has reached 0. Nothing resets the count.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  int count_;
  std::mutex mutex_;
  std::condition_variable condition_;
};

}  // namespace yoreva
