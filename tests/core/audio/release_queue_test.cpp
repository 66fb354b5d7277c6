#include "core/audio/ReleaseQueue.h"

#include "core/audio/AudioThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace yoreva::core {
namespace {

// Off the audio thread a reference goes at once. On it, the objects stay alive in the queue until
// another thread drains it; once the queue is full, the audio thread drops what comes on the
// spot and counts it.
TEST(ReleaseQueue, TheAudioThreadsReferencesWaitForTheDrainUntilTheQueueIsFull) {
  release::drain();
  std::weak_ptr<int> here;
  {
    auto object = std::make_shared<int>(1);
    here = object;
    release::let_go(std::move(object));
  }
  EXPECT_TRUE(here.expired()) << "off the audio thread the reference is dropped at once";

  const std::int64_t overflows = release::overflows();
  constexpr int kMore = 5000;  // more than the queue holds
  std::vector<std::weak_ptr<int>> handed(kMore);
  std::thread audio([&] {
    audio_thread::mark();
    for (int i = 0; i < kMore; ++i) {
      auto object = std::make_shared<int>(i);
      handed[static_cast<std::size_t>(i)] = object;
      release::let_go(std::move(object));
    }
  });
  audio.join();
  int alive = 0;
  for (const auto& weak : handed) alive += !weak.expired();
  const std::int64_t dropped_there = release::overflows() - overflows;
  EXPECT_GT(alive, 0);
  EXPECT_GT(dropped_there, 0);
  EXPECT_EQ(alive + dropped_there, kMore);
  EXPECT_TRUE(handed.front().lock()) << "the first handed over waits in the queue";
  EXPECT_TRUE(handed.back().expired()) << "the last, past a full queue, was dropped on the spot";

  EXPECT_EQ(release::drain(), static_cast<std::size_t>(alive));
  for (const auto& weak : handed) EXPECT_TRUE(weak.expired());
  EXPECT_EQ(release::drain(), 0u);
}

}  // namespace
}  // namespace yoreva::core
