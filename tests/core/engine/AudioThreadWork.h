#pragma once
// The audio thread's work, run while another thread holds what it holds, on a thread of its own
// that is marked as the audio thread: its wait for an item's or a scene's lock is then noted by
// the wait meter (AudioThreadWaits.h) as it begins. What a test reads is that record, which lock
// the work waited for, not how long anything took.
#include "core/model/AudioThreadWaits.h"

#include "support/Eventually.h"

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace yoreva::core::testing {

// Runs `work` as the audio thread and, once it has ended or begun to wait for a lock, calls
// `release`, which lets go of what the other thread holds: the site of the first lock that the
// work waited for ("icon", "scene"...), empty for none. The bound only ends a test whose work
// neither ends nor waits for a noted lock.
inline std::string lock_the_audio_thread_waited_for(const std::function<void()>& work,
                                                    const std::function<void()>& release) {
  audio_waits::reset();
  std::future<void> done = std::async(std::launch::async, [&] {
    audio_waits::mark_audio_thread();
    work();
  });
  yoreva::testing::eventually(
      [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready || audio_waits::waits() > 0; },
      std::chrono::seconds(60));
  release();
  done.get();
  if (audio_waits::waits() == 0) return {};
  const char* site = audio_waits::first_wait_site();
  return site ? site : "an unnamed lock";
}

}  // namespace yoreva::core::testing
