// Once warm, the audio thread allocates nothing per buffer: a minute of a playing scene (a
// stretched loop and icons hit by the performer, firing on their grid) rendered offline through
// the engine's audio callback, with every allocation on the audio thread counted.
#include "core/engine/AudioLayer.h"
#include "core/engine/AudioRecording.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Counting happens only on a thread that turned it on, and only while it is on.
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

void* allocate(std::size_t size) {
  if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

TEST(AudioThread, AllocatesNothingPerBufferOnceWarm) {
  core::testing::RealAudioLayers maker;
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  core::testing::FakeAudioStream device(AudioInfo{0, 2, 48000, 48000});
  core->setAudioStream(&device);
  const std::shared_ptr<Model> model = Model::create(core);
  const std::shared_ptr<Scene> scene = Scene::create(model, "scene", L"scene");
  {
    ItemLock lock(*scene->loop);
    scene->loop->bind_owner();
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 2, 120.0f});
    scene->loop->set_sound(lock, sine(2, 192000, 0.05f), {0, -1});
  }
  std::vector<std::shared_ptr<Icon>> icons;
  const auto hit = sine(1, kRate / 4, 0.03f);
  for (int i = 0; i < kIcons; ++i) {
    auto icon = Icon::create(model);
    {
      ItemLock lock(*icon);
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
    const long before = g_allocations.load();
    t_counting = true;
    device.callback->audioOutputCallback(device.GetInfo(), out);
    t_counting = false;
    if (b >= warm) {
      const long n = g_allocations.load() - before;
      after_warm += n;
      allocating_buffers += n != 0;
    }
  }
  EXPECT_EQ(after_warm, 0) << "in " << allocating_buffers << " of " << buffers - warm << " buffers";
  float peak = 0;
  for (std::uint32_t f = 0; f < kFrames; ++f) peak = std::max(peak, std::fabs(out.channel(0)[f]));
  EXPECT_GT(peak, 0.0f);  // still playing

  core->setSession(ui_thread_tag{}, nullptr);
  core->setAudioStream(nullptr);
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
    const long before = g_allocations.load();
    t_counting = true;
    device.callback->audioInputCallback(device.GetInfo(), in);
    device.callback->audioOutputCallback(device.GetInfo(), out);
    t_counting = false;
    allocations += g_allocations.load() - before;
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
