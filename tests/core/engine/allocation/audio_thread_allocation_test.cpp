// Once warm, the audio thread allocates and frees nothing per buffer: a minute of a playing scene
// (a stretched loop and icons hit by the performer, firing on their grid), and a timeline that
// switches scenes at its loop ends, rendered offline through the engine's audio callback, with
// every allocation and free on the audio thread counted.
#include "core/engine/AudioLayer.h"
#include "core/engine/AudioRecording.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "support/CountedAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 256;
constexpr int kIcons = 16;

std::shared_ptr<SoundResource> sine(std::uint32_t channels, std::uint32_t frames, float step) {
  auto s = make_sound_resource(ResourceEntry(nullptr, L"files/sound.wav"));
  s->audio = AudioData::allocate(kRate, channels, frames);
  for (std::uint32_t i = 0; i < channels * frames; ++i) s->audio.samples[i] = 0.2f * std::sin(step * i);
  return s;
}

// An engine on a stream of 48 kHz, and a scene whose loop of `bars` bars of 4/4 at 120 bpm has
// a sound of that length. The engine leaves its session and its stream as the scene goes.
struct LoopedScene {
  explicit LoopedScene(int bars) {
    core->setAudioStream(&device);
    ItemLock lock(*scene->loop);
    scene->loop->bind_owner();
    scene->loop->set_loop_data(lock, Loop::LoopData{4, bars, 120.0f});
    scene->loop->set_sound(lock, sine(2, static_cast<std::uint32_t>(bars) * 2 * kRate, 0.05f), {0, -1});
  }
  ~LoopedScene() {
    core->setSession(ui_thread_tag{}, nullptr);
    core->setAudioStream(nullptr);
  }
  LoopedScene(const LoopedScene&) = delete;
  LoopedScene& operator=(const LoopedScene&) = delete;

  core::testing::RealAudioLayers maker;
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  core::testing::FakeAudioStream device{AudioInfo{0, 2, 48000, 48000}};
  const std::shared_ptr<Model> model = Model::create(core);
  const std::shared_ptr<Scene> scene = Scene::create(model, "scene", L"scene");
};

TEST(AudioThread, AllocatesNothingPerBufferOnceWarm) {
  LoopedScene looped(2);
  const std::shared_ptr<Core>& core = looped.core;
  const std::shared_ptr<Model>& model = looped.model;
  const std::shared_ptr<Scene>& scene = looped.scene;
  core::testing::FakeAudioStream& device = looped.device;
  std::vector<std::shared_ptr<Icon>> icons;
  const auto hit = sine(1, kRate / 4, 0.03f);
  for (int i = 0; i < kIcons; ++i) {
    auto icon = Icon::create(model);
    {
      ItemLock lock(*icon);
      // A picture: an icon without one never leaves its first state, and is never hit.
      icon->set_image(lock, fixtures::picture(16, 16));
      icon->set_position(lock, {40.0f * i, 0, 36, 36});
      icon->set_sound(lock, hit, {0, -1});
      icon->set_quantize(lock, Quantize{{true, false, false, false, false, false}});
      if (i % 2) icon->set_phonic_mode(lock, Mono);
    }
    scene->add_icon(icon);
    icons.push_back(icon);
  }
  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
    session->set_tempo(150);
  }

  fixtures::Motion motion;
  std::int64_t now = 0;
  AudioBuffer out;
  out.Resize(2, kFrames);
  const std::uint32_t buffers = 60 * kRate / kFrames;
  const std::uint32_t warm = kRate / kFrames;  // the first second
  long after_warm = 0;
  std::uint32_t allocating_buffers = 0;
  for (std::uint32_t b = 0; b < buffers; ++b) {
    // Every twentieth of a second the engine draws a frame; the performer moves over an icon.
    if (b % 12 == 0) {
      now += 50'000'000;
      const int i = static_cast<int>(b / 12) % kIcons;
      motion.clear();
      if ((b / 12) % 3 == 0) motion.paint(cv::Rect(40 * i / 3, 0, 12, 12), 200);
      ItemLock lock(*icons[i]);
      icons[i]->frame_update(lock, now, motion.diff);
    }
    long n = 0;
    {
      const yoreva::testing::ThreadAllocations counted;
      device.callback->audioOutputCallback(device.GetInfo(), out);
      n = static_cast<long>(counted.allocations());
    }
    if (b >= warm) {
      after_warm += n;
      allocating_buffers += n != 0;
    }
  }
  EXPECT_EQ(after_warm, 0) << "in " << allocating_buffers << " of " << buffers - warm << " buffers";
  float peak = 0;
  for (std::uint32_t f = 0; f < kFrames; ++f) peak = std::max(peak, std::fabs(out.channel(0)[f]));
  EXPECT_GT(peak, 0.0f);  // still playing
}

// A loop plays from its first buffer without allocating: the stretcher's buffers were grown
// before the stream played, not as the loop first fills them (which a slow tempo makes larger),
// and the session, made current while the stream played, mixes in buffers of its layer made then
// for the stream's buffers, not in its first one.
TEST(AudioThread, ALoopPlaysFromItsFirstBufferWithoutAllocating) {
  LoopedScene looped(1);
  core::testing::FakeAudioStream& device = looped.device;
  AudioBuffer out;
  out.Resize(2, kFrames);
  device.callback->audioOutputCallback(device.GetInfo(), out);  // the stream's first buffer sizes the engine's mixes
  const auto session = SceneSession::create(looped.core, looped.scene);
  looped.core->setSession(ui_thread_tag{}, session);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
    session->set_tempo(60);  // the slowest the loop plays: the stretcher holds the most
  }
  std::size_t allocations = 0;
  std::size_t frees = 0;
  for (std::uint32_t b = 0; b < 10 * kRate / kFrames; ++b) {
    const yoreva::testing::ThreadAllocations counted;
    device.callback->audioOutputCallback(device.GetInfo(), out);
    allocations += counted.allocations();
    frees += counted.frees();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
  float peak = 0;
  for (std::uint32_t f = 0; f < kFrames; ++f) peak = std::max(peak, std::fabs(out.channel(0)[f]));
  EXPECT_GT(peak, 0.0f);  // it plays
}

// A scene of the timeline: a looping sound of one 4/4 bar at 120 bpm, icons that sound, and a
// block of two cells whose sounds last longer than the bar.
std::shared_ptr<Scene> timeline_scene(const std::shared_ptr<Model>& model, const std::string& id) {
  const std::shared_ptr<Scene> scene = Model::add_new_scene(model, nullptr, std::wstring(id.begin(), id.end()));
  {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 1, 120.0f});
    scene->loop->set_sound(lock, sine(2, 96000, 0.05f), {0, -1});
  }
  const auto hit = sine(1, kRate / 4, 0.03f);
  for (int i = 0; i < 4; ++i) {
    auto icon = Icon::create(model);
    ItemLock lock(*icon);
    icon->set_image(lock, fixtures::picture(16, 16));
    icon->set_position(lock, {40.0f * i, 0, 36, 36});
    icon->set_sound(lock, hit, {0, -1});
    scene->add_icon(icon);
  }
  auto block = Block::create(model);
  {
    const auto long_hit = sine(1, 3 * kRate, 0.02f);
    ItemLock lock(*block);
    block->set_position(lock, {400, 0, 200, 200});
    block->set_element_count(lock, 2);
    for (const auto& cell : block->elements) {
      ItemLock cell_lock(*cell);
      cell->set_sound(cell_lock, long_hit, {0, -1});
    }
  }
  boost::unique_lock<Scene::Mutex> lock(scene->mutex);
  scene->add_block(block);
  return scene;
}

// A minute of a timeline whose triggers switch between two scenes at every loop end (a bar of
// two seconds), while the performer's icons fire. Between the buffers, as the engine thread does
// between its frames, the copies of the next scene are asked for and made, and what the audio
// thread let go of is freed. In every second loop the block of the playing scene fires a cell of
// three seconds and drops it and its sound: the block sounds on after the next switch, once its
// scene is gone, and its cell's track ends on the audio thread, the last holder of the sound's
// samples and of the cell, and then of the block.
// Once warm, the audio thread allocates and frees nothing, the switches included.
TEST(AudioThread, ATimelineSwitchesScenesWithoutAllocatingOrFreeing) {
  core::testing::RealAudioLayers maker;
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  std::vector<std::function<void()>> dispatched;
  core->dispatcher = [&](std::function<void()> f) { dispatched.push_back(std::move(f)); };
  core::testing::FakeAudioStream device(AudioInfo{0, 2, 48000, 48000});
  core->setAudioStream(&device);
  const std::shared_ptr<Model> model = Model::create(core);
  const std::shared_ptr<Scene> a = timeline_scene(model, "a");
  const std::shared_ptr<Scene> b = timeline_scene(model, "b");
  {
    Timeline::CueList cues;
    for (const auto& [scene, key] : {std::pair{a, 'a'}, std::pair{b, 'b'}}) {
      auto cue = Timeline::Q::create(model->timeline, scene);
      ItemLock lock(*cue);
      cue->set_repeat(0);
      cue->set_key_event(lock, KeyEvent{key, 0});
      cues.push_back(cue);
    }
    ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, cues);
  }
  const auto session = TimelineSession::create(core, model);
  core->setSession(ui_thread_tag{}, session);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
  }
  const auto playing = [&] {
    Session::Lock lock(*session);
    return session->position(lock).scene;
  };
  // The engine thread between frames, then the GUI thread.
  const auto between_frames = [&] {
    session->after_frame(core_thread_tag{});
    auto queue = std::move(dispatched);
    dispatched.clear();
    for (auto& f : queue) f();
    release::drain();
  };

  fixtures::Motion motion;
  std::int64_t now = 0;
  AudioBuffer out;
  out.Resize(2, kFrames);
  const std::uint32_t buffers = 60 * kRate / kFrames;
  const std::uint32_t warm = 2 * kRate / kFrames;  // the first loop
  long allocations = 0;
  long frees = 0;
  std::uint32_t counted_buffers = 0;
  int switches = 0;
  int cells_dropped = 0;
  std::string last = playing()->id();
  audio_waits::reset();
  for (std::uint32_t b_index = 0; b_index < buffers; ++b_index) {
    if (b_index % 12 == 0) {
      // A frame: the performer moves over an icon of the playing scene.
      now += 50'000'000;
      const std::shared_ptr<Scene> scene = playing();
      boost::shared_lock<Scene::Mutex> scene_lock(scene->mutex);
      const auto icons = scene->icons();
      const auto& icon = icons[(b_index / 12) % icons.size()];
      motion.clear();
      if ((b_index / 12) % 3 == 0) motion.paint(cv::Rect(0, 0, 64, 12), 200);
      ItemLock lock(*icon);
      icon->frame_update(lock, now, motion.diff);
    }
    // The test holds no scene while the audio thread plays: whatever the audio thread lets go
    // of must be its own.
    if (const std::shared_ptr<Scene> scene = playing(); scene->id() != last) {
      // A loop end switched: the other scene comes next, and every second time the block of the
      // new scene fires its first cell and drops it while it sounds.
      ++switches;
      last = scene->id();
      session->key_event(scene->id() == a->id() ? 'b' : 'a', 0);
      if (switches % 2 == 0) {
        boost::shared_lock<Scene::Mutex> scene_lock(scene->mutex);
        const std::shared_ptr<Block> block = scene->blocks().front();
        ItemLock lock(*block);
        if (!block->elements.empty()) {
          {
            // A sound of the cell's own, dropped as soon as it plays: its track holds the last
            // reference to its samples.
            const std::shared_ptr<BlockElement>& cell = block->elements.front();
            ItemLock cell_lock(*cell);
            cell->set_sound(cell_lock, sine(1, 3 * kRate, 0.02f), {0, -1});
            cell->trigger(cell_lock, now, TickData{}, block->sampler(), nullptr, PhonicMode::Poly);
            cell->set_sound(cell_lock, nullptr, {0, -1});
          }
          block->elements.erase(block->elements.begin());
          ++cells_dropped;
        }
      }
    }
    if (b_index == 0) session->key_event('b', 0);
    between_frames();
    long allocated = 0;
    long freed = 0;
    {
      const yoreva::testing::ThreadAllocations counted;
      device.callback->audioOutputCallback(device.GetInfo(), out);
      allocated = static_cast<long>(counted.allocations());
      freed = static_cast<long>(counted.frees());
    }
    if (b_index >= warm) {
      allocations += allocated;
      frees += freed;
      counted_buffers += (allocated | freed) != 0;
    }
  }
  EXPECT_GE(switches, 25);
  EXPECT_GE(cells_dropped, 10);
  EXPECT_EQ(audio_waits::scene_copies(), 0) << "a loop end copied its scene";
  EXPECT_EQ(release::overflows(), 0);
  EXPECT_EQ(allocations, 0) << "in " << counted_buffers << " of " << buffers - warm << " buffers";
  EXPECT_EQ(frees, 0) << "in " << counted_buffers << " of " << buffers - warm << " buffers";

  core->setSession(ui_thread_tag{}, nullptr);
  core->setAudioStream(nullptr);
  release::drain();
}

// A take records eight seconds of stereo input, buffer by buffer as the audio thread hands them
// over, into the buffer reserved when it was armed.
TEST(AudioThread, TheInputOfATakeAllocatesNothing) {
  core::testing::RealAudioLayers maker;
  install_audio_recording_maker();
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  core::testing::FakeAudioStream device(AudioInfo{2, 2, 48000, 48000});
  core->setAudioStream(&device);
  const std::shared_ptr<Model> model = Model::create(core);
  const std::shared_ptr<Scene> scene = Scene::create(model, "scene", L"scene");
  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);
  const auto recording = std::dynamic_pointer_cast<AudioRecording>(session->audio_recording());
  ASSERT_TRUE(recording);
  const auto hand = pointer_hand(960, 540);
  const auto take = recording->start_take(hand);
  ASSERT_TRUE(take);
  for (int i = 0; i < 100 && take->state != AudioRecordingAction::Armed; ++i) {
    DrawQueue queue;
    recording->process(queue);
  }
  ASSERT_EQ(take->state, AudioRecordingAction::Armed);

  AudioInterleavedBuffer in;
  in.Resize(2, kFrames);
  for (std::uint32_t i = 0; i < 2 * kFrames; ++i) in.data[i] = 0.1f * std::sin(0.01f * i);
  AudioBuffer out;
  out.Resize(2, kFrames);
  const std::uint32_t buffers = 8 * kRate / kFrames + 1;
  device.callback->audioOutputCallback(device.GetInfo(), out);  // the output's first buffer sizes its mixes
  long allocations = 0;
  for (std::uint32_t b = 0; b < buffers; ++b) {
    const yoreva::testing::ThreadAllocations counted;
    device.callback->audioInputCallback(device.GetInfo(), in);
    device.callback->audioOutputCallback(device.GetInfo(), out);
    allocations += static_cast<long>(counted.allocations());
  }
  EXPECT_EQ(allocations, 0);
  DrawQueue queue;
  recording->process(queue);
  EXPECT_EQ(take->state, AudioRecordingAction::PictureOut);

  core->setSession(ui_thread_tag{}, nullptr);
  core->setAudioStream(nullptr);
}

}  // namespace
}  // namespace yoreva::core
