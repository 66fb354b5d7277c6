#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/Config.h"
#include "core/Core.h"
#include "core/model/Model.h"
#include "core/model/Timeline.h"

namespace yoreva::core {
namespace {

TEST(Model, StartsEmpty) {
  auto model = Model::create(nullptr);
  EXPECT_EQ(model->shaders.size(), 4u);
  for (const auto& track : {model->master_track, model->loop_track}) {
    ASSERT_TRUE(track);
    ItemLock lock(*track);
    EXPECT_EQ(track->volume(lock).volume, 100);
    EXPECT_EQ(track->volume(lock).pan, 50);
  }
  EXPECT_TRUE(model->scenes.empty());
  ASSERT_TRUE(model->timeline);
  EXPECT_TRUE(model->timeline->cues.empty());
  EXPECT_EQ(model->timeline->owner().lock(), model);
  EXPECT_EQ(model->output_rate, 0u);
  EXPECT_FALSE(model->modified);
  EXPECT_TRUE(model->engine.expired());
}

TEST(Model, StartsWithTheEngineRate) {
  Config config;
  auto engine = Core::create(config);
  auto model = Model::create(engine);
  EXPECT_EQ(model->engine.lock(), engine);
  unsigned rate = 0;
  model->with_output_rate([&](std::uint32_t r) { rate = r; });
  EXPECT_GT(rate, 0u);
  // A model that is gone is no longer called.
  model.reset();
}

TEST(Model, FollowsTheReportedRate) {
  auto model = Model::create(nullptr);
  std::vector<std::uint32_t> reported;
  model->rate_changed.connect([&](std::uint32_t rate) {
    reported.push_back(rate);
    // Handlers may read the rate while the follower holds the lock upgradable.
    EXPECT_EQ(model->output_rate, rate);
  });
  AudioInfo info(2, 2, 48000, 48000);
  model->on_audio_format(info);
  model->on_audio_format(info);
  info.output_sample_rate = 44100;
  model->on_audio_format(info);
  EXPECT_EQ(reported, (std::vector<std::uint32_t>{48000, 48000, 44100}));
  EXPECT_EQ(model->output_rate, 44100u);
  EXPECT_FALSE(model->modified);
}

TEST(Model, WithOutputRateReleasesTheLockWhenTheFunctionThrows) {
  auto model = Model::create(nullptr);
  EXPECT_THROW(model->with_output_rate([](std::uint32_t) { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_TRUE(model->rate_lock.try_lock());
  model->rate_lock.unlock();
}

TEST(Model, NotifyOwnerMarksAndSignals) {
  auto model = Model::create(nullptr);
  int changes = 0;
  model->changed.connect([&] { ++changes; });
  std::weak_ptr<Model> owner = model;
  notify_owner(owner);
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(changes, 1);
  model.reset();
  notify_owner(owner);  // nothing happens for a model that is gone
}

TEST(Model, TrackTryLockFailsWhileAnotherThreadHoldsIt) {
  auto model = Model::create(nullptr);
  auto& track = *model->master_track;
  ASSERT_TRUE(track.try_lock());
  EXPECT_TRUE(track.try_lock());  // recursive on the same thread
  track.unlock();
  std::atomic<bool> got{true};
  std::thread([&] { got = track.try_lock(); }).join();
  EXPECT_FALSE(got);
  track.unlock();
}

}  // namespace
}  // namespace yoreva::core
