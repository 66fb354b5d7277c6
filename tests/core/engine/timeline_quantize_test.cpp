// A timeline played offline through the engine's audio callback: items keep to the grid of the
// loop that plays them, whatever the cues before it lasted.
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/TimelineSession.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "SessionFakes.h"
#include "StageFixtures.h"
#include "core/model/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace yoreva::core {
namespace {

constexpr std::uint32_t kQuantizeRate = 48000;
constexpr std::uint32_t kFrames = 256;

std::shared_ptr<Scene> scene_of_bars(const std::shared_ptr<Model>& model, const std::string& id, std::int32_t bars) {
  auto scene = Scene::create(model, id, L"scene");
  ItemLock lock(*scene->loop);
  scene->loop->set_loop_data(lock, Loop::LoopData{4, bars, 120.0f});
  return scene;
}

TEST(TimelineQuantize, AfterAOneBarCueItemsOnTwoBarsFireOnTheDownbeatOfTheTwoBarLoop) {
  core::testing::RealAudioLayers maker;
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  core::testing::FakeAudioStream device(AudioInfo{0, 2, kQuantizeRate, kQuantizeRate});
  core->setAudioStream(&device);
  const std::shared_ptr<Model> model = Model::create(core);

  const auto one_bar = scene_of_bars(model, "one", 1);
  const auto two_bars = scene_of_bars(model, "two", 2);
  {
    auto icon = Icon::create(model);
    ItemLock lock(*icon);
    icon->set_image(lock, testing::named_picture("icon", 1));
    icon->reset_play_state(lock);
    icon->set_sound(lock, fixtures::constant_sound(kQuantizeRate, 4800));
    icon->set_position(lock, {0, 0, 96, 36});
    Quantize every_two_bars;
    every_two_bars.bits.assign(192, false);
    every_two_bars.bits[0] = true;
    icon->set_quantize(lock, every_two_bars);
    two_bars->add_icon(icon);
  }
  {
    auto first = Timeline::Q::create(model->timeline, one_bar);
    auto second = Timeline::Q::create(model->timeline, two_bars);
    second->set_repeat(2);
    ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, {first, second});
  }
  const auto session = TimelineSession::create(core, model);
  core->setSession(ui_thread_tag{}, session);
  struct Heard {
    TickData tick;
    std::int64_t frame;
  };
  std::vector<Heard> ticks;
  std::int64_t buffer_start = 0;
  session->connect_position_changed(
      [&](const TickData& t, const TickData&) { ticks.push_back({t, buffer_start + t.offset}); });
  {
    Session::Lock lock(*session);
    session->command_play(lock);
  }
  ticks.clear();

  fixtures::Motion motion;
  std::int64_t now = 0;
  // The performer moves over the icon of the two-bar scene that plays.
  const auto hit = [&] {
    const std::shared_ptr<Scene> playing = session->GetScene();
    std::shared_ptr<Icon> icon;
    {
      boost::shared_lock<core::Scene::Mutex> lock(playing->mutex);
      ASSERT_EQ(playing->icons().size(), 1u);
      icon = playing->icons()[0];
    }
    motion.paint(cv::Rect(0, 0, 32, 16), 200);
    for (int i = 0; i < 2; ++i) {
      now += 20'000'000;
      ItemLock lock(*icon);
      icon->frame_update(lock, now, motion.diff);  // the first leaves the up state
    }
    motion.clear();
  };

  std::vector<float> left;
  std::size_t middle_hit = 0;
  std::size_t end_hit = 0;
  // One bar of 4/4 at 120 bpm and two passes of two bars: ten seconds.
  const std::uint32_t buffers = 11 * kQuantizeRate / kFrames;
  for (std::uint32_t b = 0; b < buffers; ++b) {
    AudioBuffer out;
    out.Resize(2, kFrames);
    out.clear();
    device.callback->audioOutputCallback(device.GetInfo(), out);
    left.insert(left.end(), out.channel(0), out.channel(0) + kFrames);
    buffer_start += kFrames;
    if (ticks.empty() || ticks.back().tick.global_tick < 96) continue;
    const std::int64_t in_loop = ticks.back().tick.tick;
    // 12 ticks before the middle of the two-bar loop, and 12 ticks before its end.
    if (!middle_hit && in_loop == 84) {
      hit();
      middle_hit = ticks.size();
    } else if (middle_hit && !end_hit && in_loop == 180) {
      hit();
      end_hit = ticks.size();
    }
  }
  ASSERT_NE(middle_hit, 0u);
  ASSERT_NE(end_hit, 0u);

  // The cue of two bars begins at global tick 96 with its own tick 0.
  const auto first_of_two = std::find_if(ticks.begin(), ticks.end(), [](const Heard& h) { return h.tick.global_tick == 96; });
  ASSERT_NE(first_of_two, ticks.end());
  EXPECT_EQ(first_of_two->tick.tick, 0);

  // The hit before the middle finds no firing point within a beat (the middle is no downbeat
  // of the loop) and is dropped; the hit before the end fires on the next pass's downbeat.
  std::size_t downbeat = end_hit;
  while (downbeat < ticks.size() && ticks[downbeat].tick.tick != 0) ++downbeat;
  ASSERT_LT(downbeat, ticks.size());
  EXPECT_EQ(ticks[downbeat].tick.global_tick, 96 + 192);
  const std::int64_t start = ticks[downbeat].frame;
  for (std::int64_t f = ticks[middle_hit].frame; f < start; ++f) ASSERT_LT(std::fabs(left[f]), 1e-3f) << f;
  const float level = 1.0f * std::sqrt(0.5f) * 0.7f;
  for (std::int64_t f = start; f < start + 4800; ++f) ASSERT_NEAR(left[f], level, 1e-3f) << f - start;

  core->setSession(ui_thread_tag{}, nullptr);
  core->setAudioStream(nullptr);
}

}  // namespace
}  // namespace yoreva::core
