// What a performance reports to a sender of its own: when a frame of the output is heard, the
// queue's refusals, and the events of a scene played through the engine's audio callback (its
// start, tempo, beats and the items fired, with their indexes).
#include "core/engine/Core.h"
#include "core/engine/PerformanceEvents.h"
#include "core/engine/SceneSession.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include "SessionFakes.h"
#include "core/model/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <boost/thread/lock_types.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kStart = 5'000'000'000;

std::int64_t Ns(double frames) { return static_cast<std::int64_t>(std::llround(frames * 1e9 / kRate)); }

// A device that plays from kStart on without a pause; the engine fills what it holds up to
// `latency` frames (as a shared stream does), or a fixed buffer (as an exclusive one does), its
// callbacks late by up to `jitter` frames. Every frame is heard when the device plays it.
TEST(PerformanceEventsTest, AFrameIsHeardWhenTheDevicePlaysIt) {
  struct Row {
    const char* what;
    std::uint32_t latency;  // told by the stream; 0: unknown
    std::uint32_t period;
    bool fills_up;  // the buffer is what the device has room for
    double jitter;
    double tolerance;  // frames
  };
  const Row rows[] = {
      {"shared, on time", 4 * 480, 480, true, 0, 0.01},
      {"shared, callbacks late by up to a period", 4 * 480, 480, true, 480, 0.01},
      {"exclusive, one callback in time among the late ones", 2 * 256, 256, false, 100, 0.01},
      {"unknown latency: a buffer plays one buffer after its callback", 0, 256, false, 0, 0.01},
  };
  for (const Row& row : rows) {
    PerformanceEvents events;
    events.set_output_latency(row.latency);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0, row.jitter);
    std::int64_t written = 0;
    double worst = 0;
    for (int k = 0; k < 400; ++k) {
      // The device wakes the engine every period; the first callback is on time.
      const double on_time = static_cast<double>(k) * row.period;
      // Every tenth callback comes on time.
      const double at = on_time + (k % 10 == 0 ? 0 : std::round(late(random)));
      const auto played = static_cast<std::int64_t>(at);
      std::uint32_t frames = row.period;
      if (row.fills_up) frames = static_cast<std::uint32_t>(static_cast<std::int64_t>(row.latency) - (written - played));
      if (k == 0 && !row.fills_up && row.latency > 0) written = row.latency - row.period;  // what is queued at the start
      events.begin_output_buffer(kStart + Ns(at), frames, kRate);
      for (const std::int32_t offset : {0, 100, static_cast<std::int32_t>(frames) - 1}) {
        // Frame `written + offset` of the stream plays at its place on the device's clock,
        // or, not knowing the latency, one buffer after the callback.
        const double expected = row.latency > 0 ? static_cast<double>(written + offset) : at + frames + offset;
        const double heard = static_cast<double>(events.heard_at(offset) - kStart) * kRate / 1e9;
        if (k > 4) worst = std::max(worst, std::abs(heard - expected));
      }
      written += frames;
    }
    EXPECT_LE(worst, row.tolerance) << row.what;
  }
  PerformanceEvents silent;
  EXPECT_EQ(silent.heard_at(0), 0) << "before the first buffer";
}

TEST(PerformanceEventsTest, AFullQueueRefusesAndCountsAndNothingIsTakenWhileOff) {
  PerformanceEvents events;
  PerformanceEvent e;
  EXPECT_FALSE(events.push(e));
  EXPECT_EQ(events.dropped(), 0) << "off is no drop";
  events.set_enabled(true);
  for (std::size_t i = 0; i < PerformanceEvents::kCells; ++i) {
    e.first = static_cast<std::int32_t>(i);
    ASSERT_TRUE(events.push(e));
  }
  EXPECT_FALSE(events.push(e));
  EXPECT_FALSE(events.push(e));
  EXPECT_EQ(events.dropped(), 2);
  PerformanceEvent out;
  ASSERT_TRUE(events.pop(out));
  EXPECT_EQ(out.first, 0);
  // An id longer than the room is cut, never overrun.
  out.set_scene_id(std::string(200, 'x'));
  EXPECT_EQ(out.scene().size(), PerformanceEvent::kIdBytes - 1);
}

std::shared_ptr<SoundResource> Tone(std::uint32_t frames) {
  auto s = make_sound_resource(ResourceEntry(nullptr, L"files/tone.wav"));
  s->audio = AudioData::allocate(kRate, 1, frames);
  for (std::uint32_t i = 0; i < frames; ++i) s->audio.samples[i] = 0.2f * std::sin(0.05f * i);
  return s;
}

std::vector<PerformanceEvent> Take(PerformanceEvents& events) {
  std::vector<PerformanceEvent> out;
  for (PerformanceEvent e; events.pop(e);) out.push_back(e);
  return out;
}

// A bar of four beats at 120 bpm, two icons and a block of two cells; the second icon and then
// the block are hit as by a hand.
TEST(PerformanceReportsTest, APlayingSceneTellsItsStartTempoBeatsAndTheItemsFired) {
  testing::RealAudioLayers layers;
  Config config;
  const std::shared_ptr<Core> engine = Core::create(config);
  testing::FakeAudioStream device(AudioInfo{0, 2, kRate, kRate});
  engine->setAudioStream(&device);
  const std::shared_ptr<Model> model = Model::create(engine);
  const std::shared_ptr<Scene> scene = Model::add_new_scene(model, nullptr, L"Verse");
  {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 1, 120.0f});
    scene->loop->set_sound(lock, Tone(2 * kRate), {0, -1});
  }
  std::vector<std::shared_ptr<Icon>> icons;
  for (int i = 0; i < 2; ++i) {
    auto icon = Icon::create(model);
    ItemLock lock(*icon);
    icon->set_image(lock, fixtures::picture(16, 16));
    icon->set_position(lock, {40.0f * i, 0, 36, 36});
    scene->add_icon(icon);
    icons.push_back(icon);
  }
  auto block = Block::create(model);
  {
    ItemLock lock(*block);
    block->set_position(lock, {0, 60, 200, 60});
    block->set_element_count(lock, 2);
  }
  {
    boost::unique_lock<Scene::Mutex> lock(scene->mutex);
    scene->add_block(block);
  }

  const std::shared_ptr<PerformanceEvents> events = engine->performance_events();
  SessionReports reports(events);
  const auto session = SceneSession::create(engine, scene);
  engine->setSession(ui_thread_tag{}, session);
  reports.follow(ui_thread_tag{}, session);
  events->set_enabled(true);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
  }
  const std::vector<PerformanceEvent> started = Take(*events);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0].kind, PerformanceEvent::Kind::Tempo);
  EXPECT_EQ(started[0].value, 120.0f);
  EXPECT_EQ(started[1].kind, PerformanceEvent::Kind::State);
  EXPECT_EQ(started[1].value, 1.0f);
  EXPECT_EQ(started[2].kind, PerformanceEvent::Kind::Scene);
  EXPECT_EQ(started[2].scene(), scene->id());

  // The icons leave their coming up with a frame; then the second one is hit.
  fixtures::Motion motion;
  for (const auto& icon : icons) icon->frame_update(1, motion.diff);
  {
    ItemLock lock(*icons[1]);
    ASSERT_TRUE(icons[1]->latch_hit(lock));
  }
  AudioBuffer out;
  out.Resize(2, 256);
  const auto render = [&](double seconds) {
    for (int b = 0; b < seconds * kRate / 256; ++b) device.callback->audioOutputCallback(device.GetInfo(), out);
  };
  render(0.3);
  {
    ItemLock lock(*block);
    ASSERT_TRUE(block->latch_hit(lock));
  }
  render(2.0);
  const std::vector<PerformanceEvent> played = Take(*events);
  std::vector<std::string> seen;
  for (const auto& e : played) {
    if (e.kind == PerformanceEvent::Kind::Beat) {
      seen.push_back("beat " + std::to_string(e.first) + "." + std::to_string(e.second));
      // Rendered faster than it plays: a time is had, but says nothing here.
      EXPECT_GT(e.heard, 0);
    } else if (e.kind == PerformanceEvent::Kind::Hit) {
      seen.push_back("hit " + std::to_string(e.first) + "/" + std::to_string(e.second));
      EXPECT_EQ(e.scene(), scene->id());
      EXPECT_GT(e.heard, 0);
    } else {
      seen.push_back("other");
    }
  }
  // The icon fires on the first tick of its grid, after the beat of that tick; the block's first
  // cell on the next step of the block's grid after its hit; the loop ends after the fourth beat
  // and the bar starts again.
  const std::vector<std::string> expected = {"beat 1.1", "hit 1/-1", "hit 2/0", "beat 1.2", "beat 1.3", "beat 1.4", "beat 1.1"};
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + std::min(seen.size(), expected.size())), expected)
      << ::testing::PrintToString(seen);

  reports.follow(ui_thread_tag{}, nullptr);
  engine->setSession(ui_thread_tag{}, nullptr);
  engine->setAudioStream(nullptr);
}

}  // namespace
}  // namespace yoreva::core
