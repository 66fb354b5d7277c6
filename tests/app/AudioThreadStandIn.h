#pragma once
// A stand-in for the audio thread, for tests that show that some work is not done under a lock
// the audio thread takes: marked as the audio thread, it runs its work (taking the lock, or the
// engine's real tick and buffer) over and over until stopped, and the meter (AudioThreadWaits.h)
// keeps its longest wait for a lock. A wait far shorter than the work alone shows that the work
// was not done under the lock.
#include "core/model/AudioThreadWaits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace yoreva::app::testing {

class AudioThreadStandIn {
 public:
  // Starts `work` and returns once it ran once, with the meter reset.
  explicit AudioThreadStandIn(std::function<void()> work) : work_(std::move(work)), thread_([this] { run(); }) {
    while (!started_) std::this_thread::yield();
    core::audio_waits::reset();
  }
  ~AudioThreadStandIn() { stop(); }
  AudioThreadStandIn(const AudioThreadStandIn&) = delete;
  AudioThreadStandIn& operator=(const AudioThreadStandIn&) = delete;

  // Stops the work; the longest wait since the start.
  std::chrono::nanoseconds stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return std::chrono::nanoseconds(core::audio_waits::longest());
  }

 private:
  void run() {
    core::audio_waits::mark_audio_thread();
    while (!stop_) {
      work_();
      started_ = true;
    }
  }

  std::function<void()> work_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> started_{false};
  std::thread thread_;
};

// The longest wait of the stand-in running `work` while `edit` runs.
inline std::chrono::nanoseconds LongestAudioWaitDuring(const std::function<void()>& work,
                                                       const std::function<void()>& edit) {
  AudioThreadStandIn audio(work);
  edit();
  return audio.stop();
}

// The time of `f` alone: the shortest of a few runs, once warm.
template <class F>
std::chrono::nanoseconds TimeOf(F&& f) {
  std::chrono::nanoseconds shortest = std::chrono::nanoseconds::max();
  for (int i = 0; i < 4; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    if (i > 0) shortest = std::min<std::chrono::nanoseconds>(shortest, std::chrono::steady_clock::now() - start);
  }
  return shortest;
}

// A wait far shorter than the work: the work was not done under the lock waited for.
inline void ExpectAShortWait(const char* during, std::chrono::nanoseconds waited, std::chrono::nanoseconds work) {
  EXPECT_LT(waited.count(), work.count() / 4)
      << during << ": the audio thread waited " << waited.count() << " ns; the work alone takes " << work.count()
      << " ns";
}

}  // namespace yoreva::app::testing
