#pragma once
// The audio thread's work, run while another thread holds what it holds, on a thread of its own
// that is marked as the audio thread: its wait for an item's or a scene's lock is then noted by
// the wait meter (AudioThreadWaits.h). What a test reads is that record, which lock the work
// waited for, not how long anything took.
#include "core/model/AudioThreadWaits.h"

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace yoreva::core::testing {

// Runs `work` as the audio thread, then calls `release`, which lets go of what the other thread
// holds: the site of the lock that the work waited for ("icon", "scene"...), empty for none. The
// work gets a few seconds before the release only so that a work that waits for the holder ends;
// its wait is noted however long it lasted.
inline std::string lock_the_audio_thread_waited_for(const std::function<void()>& work,
                                                    const std::function<void()>& release) {
  audio_waits::reset();
  std::future<void> done = std::async(std::launch::async, [&] {
    audio_waits::mark_audio_thread();
    work();
  });
  done.wait_for(std::chrono::seconds(5));
  release();
  done.get();
  if (audio_waits::longest() == 0) return {};
  const char* site = audio_waits::longest_site();
  return site ? site : "an unnamed lock";
}

}  // namespace yoreva::core::testing
