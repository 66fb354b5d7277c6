// The audio thread of a show whose performance goes out over OSC: a timeline that switches
// scenes at every loop end, items hit by motion and the OSC output sending to oscdump on its own
// thread, the session's signals followed as the program follows them. Twenty seconds of sound
// rendered buffer by buffer on a thread of its own, through the engine's audio callback, with
// every allocation and free of that thread counted. Once warm, there are none; and oscdump got
// the hits, beats and scenes.
//
// This executable replaces the global allocation operators (support/CountedAllocations.h).
#include "core/audio/ReleaseQueue.h"
#include "core/engine/Core.h"
#include "core/engine/PerformanceEvents.h"
#include "core/engine/SessionLayers.h"
#include "core/engine/TimelineSession.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Block.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"
#include "device/osc/OscOutput.h"

#include "tests/app/component/StageTestSupport.h"
#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "support/CountedAllocations.h"
#include "support/OscPeers.h"
#include "support/TempDir.h"

#include <boost/thread/lock_types.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace yoreva::app {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 256;
constexpr std::uint32_t kBuffersPerFrame = 12;

std::shared_ptr<core::SoundResource> Tone(std::uint32_t frames, float step) {
  auto s = core::make_sound_resource(core::ResourceEntry(nullptr, L"files/tone.wav"));
  s->audio = core::AudioData::allocate(kRate, 1, frames);
  for (std::uint32_t i = 0; i < frames; ++i) s->audio.samples[i] = 0.2f * std::sin(step * i);
  return s;
}

// One 4/4 bar at 120 bpm with its loop, two icons and a block of two cells at the top left.
std::shared_ptr<core::Scene> Scene(const std::shared_ptr<core::Model>& model, const std::wstring& name) {
  const auto scene = core::Model::add_new_scene(model, nullptr, name);
  {
    core::ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, core::Loop::LoopData{4, 1, 120.0f});
    scene->loop->set_sound(lock, Tone(2 * kRate, 0.05f), {0, -1});
  }
  for (int i = 0; i < 2; ++i) {
    auto icon = core::Icon::create(model);
    core::ItemLock lock(*icon);
    icon->set_image(lock, core::fixtures::picture(16, 16));
    icon->set_position(lock, {40.0f * i, 0, 36, 36});
    icon->set_sound(lock, Tone(kRate / 4, 0.03f), {0, -1});
    icon->set_name(lock, name + L" icon");
    scene->add_icon(icon);
  }
  auto block = core::Block::create(model);
  {
    core::ItemLock lock(*block);
    block->set_position(lock, {0, 60, 200, 60});
    block->set_element_count(lock, 2);
  }
  boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
  scene->add_block(block);
  return scene;
}

TEST(ProgramOscAudioThread, AShowSentOverOscAllocatesAndFreesNothingOnTheAudioThread) {
  yoreva::testing::TempDir dir;
  yoreva::testing::OscDump dump(yoreva::testing::FreeUdpPort(), dir.path());
  ASSERT_TRUE(dump.ready());

  core::testing::RealAudioLayers layers;
  core::Config config;
  const std::shared_ptr<core::Core> engine = core::Core::create(config);
  // What the engine hands the GUI thread (the copies of the scenes that come next) runs between
  // the frames, as the GUI thread runs it.
  std::mutex posted_mutex;
  std::vector<std::function<void()>> posted;
  engine->dispatcher = [&](std::function<void()> task) {
    std::lock_guard<std::mutex> lock(posted_mutex);
    posted.push_back(std::move(task));
  };
  const auto run_posted = [&] {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(posted_mutex);
      tasks.swap(posted);
    }
    for (auto& task : tasks) task();
  };
  core::testing::FakeAudioStream device(core::AudioInfo{0, 2, kRate, kRate});
  engine->setAudioStream(&device);
  const std::shared_ptr<core::Model> model = core::Model::create(engine);
  const std::vector<std::shared_ptr<core::Scene>> scenes = {Scene(model, L"one"), Scene(model, L"two")};
  {
    core::Timeline::CueList cues;
    for (int i = 0; i < 12; ++i) {
      auto cue = core::Timeline::Q::create(model->timeline, scenes[i % 2]);
      cue->set_repeat(1);
      cues.push_back(cue);
    }
    core::ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, cues);
  }

  device::osc::OscOutput output(engine->performance_events());
  core::SessionReports reports(engine->performance_events());
  output.start("127.0.0.1", dump.port());
  for (int i = 0; i < 500 && !engine->performance_events()->enabled(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(engine->performance_events()->enabled());

  core::audio_waits::reset();
  const auto session = core::TimelineSession::create(engine, model);
  engine->setSession(core::ui_thread_tag{}, session);
  reports.follow(core::ui_thread_tag{}, session);
  {
    core::Session::Lock lock(*session);
    session->command_play(lock);
  }

  yoreva::testing::FakeEngineThread audio;
  core::AudioBuffer out;
  out.Resize(2, kFrames);
  const std::uint32_t frames = 20 * kRate / (kFrames * kBuffersPerFrame);
  const std::uint32_t warm = 2 * kRate / (kFrames * kBuffersPerFrame);
  std::size_t allocations = 0;
  std::size_t frees = 0;
  core::fixtures::Motion motion;
  std::int64_t now = 0;
  for (std::uint32_t f = 0; f < frames; ++f) {
    audio.Call([&] {
      for (std::uint32_t b = 0; b < kBuffersPerFrame; ++b) {
        const yoreva::testing::ThreadAllocations counted;
        device.callback->audioOutputCallback(device.GetInfo(), out);
        if (f >= warm) {
          allocations += counted.allocations();
          frees += counted.frees();
        }
      }
    });
    // The engine thread's frame: the performer moves over the items every third frame, and the
    // items' levels go out.
    now += 64'000'000;
    if (const std::shared_ptr<core::Scene> scene = session->GetScene()) {
      motion.clear();
      if (f % 3 == 0) motion.paint(cv::Rect(0, 0, 64, 40), 200);
      boost::shared_lock<core::Scene::Mutex> scene_lock(scene->mutex);
      for (const auto& icon : scene->icons()) icon->frame_update(now, motion.diff);
      for (const auto& block : scene->blocks()) block->detect_hits(motion.diff, now);
    }
    core::report_item_levels(core::core_thread_tag{}, *engine->performance_events(), *session);
    session->after_frame(core::core_thread_tag{});
    core::release::drain();
    run_posted();
  }

  // What the show sent came: its scenes in turn, its beats, its hits.
  EXPECT_TRUE(dump.Wait([](const std::vector<yoreva::testing::OscLine>& lines) {
    std::size_t hits = 0;
    for (const auto& l : lines) hits += l.path == "/yoreva/hit";
    return hits >= 10;
  })) << output.sent();
  EXPECT_GE(dump.lines("/yoreva/scene").size(), 8u);
  EXPECT_GE(dump.lines("/yoreva/beat").size(), 30u);
  EXPECT_FALSE(dump.lines("/yoreva/level").empty());
  EXPECT_EQ(output.dropped(), 0);

  reports.follow(core::ui_thread_tag{}, nullptr);
  output.stop();
  engine->setSession(core::ui_thread_tag{}, nullptr);
  engine->setAudioStream(nullptr);
  core::release::drain();
  run_posted();

  EXPECT_EQ(core::audio_waits::scene_copies(), 0) << "a loop end copied its scene";
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
}

}  // namespace
}  // namespace yoreva::app
