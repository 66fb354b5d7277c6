// The audio model playing the engine on the virtual endpoints, as the program does without a
// sound card.
#include "core/engine/AudioRecording.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/RecordedTake.h"
#include "core/engine/SceneSession.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceLocator.h"
#include "core/media/AudioData.h"
#include "core/media/SoundResource.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "device/audio/wasapi/WasapiAudioModel.h"
#include "device/audio/wasapi/WasapiDriverModel.h"

#include "core/media/PngFixtures.h"
#include "device/audio/wasapi/WasapiTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cmath>

namespace yoreva::device::audio::wasapi {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class EngineOnVirtualAudio : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    pw::testing::set_stepped_clock(stepped_clock);
    core = core::Core::create(config);
    model = CreateAudioModel();
    stream_connection = model->connect_stream_changed([this](AudioStream* s) {
      core->setAudioStream(s);
      if (s) {
        buffers_connection = s->ConnectOutputLevel([this](float) { ++buffers; });
        inputs_connection = s->ConnectInputLevel([this](float) { ++inputs; });
      }
    });
    std::lock_guard<AudioModel> lock(*model);
    model->LoadSettings(boost::property_tree::ptree());
    model->OpenDriver();
    model->state = 1;
    model->Start();
    model->state = 2;
  }
  void TearDown() override {
    {
      std::lock_guard<AudioModel> lock(*model);
      model->Stop();
      model->state = 1;
      model->CloseDriver();
      model->state = 0;
    }
    core->setAudioStream(nullptr);
    VirtualAudioTest::TearDown();
  }

  // A long stereo sound at +0.5 left and -0.5 right in the engine's own sampler.
  void play_sound() {
    core::AudioData sound = core::AudioData::allocate(48000, 2, 48000 * 20);
    for (std::int32_t i = 0; i < sound.frames; ++i) {
      sound.samples[2 * i] = 0.5f;
      sound.samples[2 * i + 1] = -0.5f;
    }
    core->sampler()->add_track(sound, 0);
  }

  // Frames of what the output received that carry the sound as the engine mixes it (x 0.7).
  static std::uint64_t mixed_frames(const pw::testing::Received& got) {
    std::uint64_t n = 0;
    for (std::uint64_t f = 0; f < got.frames(); ++f) {
      if (got.sample(f, 0) == 0.5f * 0.7f && got.sample(f, 1) == -0.5f * 0.7f) ++n;
    }
    return n;
  }

  bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Steps the stepped endpoint `id` a period at a time, `n` times, each time waiting until the
  // engine has served the period (`served` counts the stream's buffers on that side).
  bool step(const std::wstring& id, int n, const std::atomic<int>& served) {
    for (int k = 0; k < n; ++k) {
      const int before = served.load();
      if (pw::testing::step(id) != 1 || !wait_for([&] { return served.load() > before; })) return false;
    }
    return true;
  }
  // What the output received, once it holds `frames` frames: the last buffer counted may still
  // be on its way to the device.
  pw::testing::Received output_of(std::uint64_t frames) {
    pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
    wait_for([&] {
      const pw::testing::Received more = pw::testing::take_output(pw::kVirtualOutputId);
      got.bytes.insert(got.bytes.end(), more.bytes.begin(), more.bytes.end());
      return got.frames() >= frames;
    });
    return got;
  }

  bool stepped_clock = false;
  core::Config config;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<AudioModel> model;
  boost::signals2::scoped_connection stream_connection;
  realtime::ScopedConnection buffers_connection;
  realtime::ScopedConnection inputs_connection;
  std::atomic<int> buffers{0};
  std::atomic<int> inputs{0};
};

// The same on endpoints that stand still until the test steps them.
class EngineOnSteppedAudio : public EngineOnVirtualAudio {
 protected:
  EngineOnSteppedAudio() { stepped_clock = true; }
};

TEST_F(EngineOnSteppedAudio, TheOutputReceivesWhatTheEngineMixedOncePerPeriod) {
  ASSERT_EQ(model->current()->key, "wasapi");
  play_sound();
  EXPECT_EQ(pw::testing::take_output(pw::kVirtualOutputId).frames(), 960u);  // the silent pre-roll
  // One engine call per 10 ms period, each of one period's frames.
  ASSERT_TRUE(step(pw::kVirtualOutputId, 50, buffers));
  const pw::testing::Received got = output_of(50 * 480);
  EXPECT_EQ(got.frames(), 50 * 480u);
  EXPECT_EQ(mixed_frames(got), got.frames());
}

TEST_F(EngineOnVirtualAudio, UnpluggingAndReplugging) {
  play_sound();
  ASSERT_TRUE(wait_for([&] { return buffers.load() > 5; }));
  pw::testing::remove_endpoint(pw::kVirtualOutputId);
  const auto& shared = std::dynamic_pointer_cast<WasapiDriverModel>(model->current()->model);
  ASSERT_TRUE(wait_for([&] { return shared->GetOutputStatus().state == 2; }));
  EXPECT_EQ(shared->GetOutputStatus().error, 1);  // the default output is gone
  std::this_thread::sleep_for(100ms);
  const int without = buffers.load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(buffers.load(), without);  // the stream goes on with the input alone

  pw::testing::add_endpoint(pw::testing::virtual_output_spec());
  ASSERT_TRUE(wait_for([&] { return shared->GetOutputStatus().state == 1 && buffers.load() > without + 10; }));
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  EXPECT_GT(mixed_frames(got), 5 * 480u);
}

TEST_F(EngineOnSteppedAudio, TheExclusiveDriverPlaysToo) {
  {
    std::lock_guard<AudioModel> lock(*model);
    model->SetDriver("wasapiex");
  }
  play_sound();
  // The silent pre-rolls of the shared stream and of the exclusive one.
  EXPECT_EQ(pw::testing::take_output(pw::kVirtualOutputId).frames(), 960u + 480u);
  ASSERT_TRUE(step(pw::kVirtualOutputId, 25, buffers));
  const pw::testing::Received got = output_of(25 * 480);
  EXPECT_EQ(got.frames(), 25 * 480u);
  EXPECT_EQ(mixed_frames(got), got.frames());
  std::lock_guard<AudioModel> lock(*model);
  EXPECT_EQ(model->SaveSettings().get<std::string>("api"), "wasapiex");
}

// The Virtual Input's test signal as the endpoint computes it from the stream's start: sample n
// of every channel is 0.5 sin(phase), the phase stepping by 440 Hz.
std::vector<float> virtual_input_signal(std::size_t samples) {
  std::vector<float> signal(samples);
  const double step = 2.0 * M_PI * 440.0 / 48000.0;
  double phase = 0;
  for (float& v : signal) {
    v = 0.5f * static_cast<float>(std::sin(phase));
    phase = std::fmod(phase + step, 2.0 * M_PI);
  }
  return signal;
}

// A take recorded during a session from the Virtual Input: its icon's sound is the test signal,
// sample for sample (to the 16-bit file's precision), on both channels. The input is stepped so
// that no packet is lost however late the stream's thread runs.
TEST_F(EngineOnSteppedAudio, ATakeOfTheVirtualInputBecomesAnIconPlayingTheSignal) {
  yoreva::testing::TempDir dir;
  const auto saved_root = core::ResourceLocator::instance().root();
  boost::filesystem::create_directories(dir / "res" / "image_source");
  const std::string png = yoreva::testing::encode_png(
      yoreva::testing::rgba_picture(300, 100, [](int, int) { return cv::Vec4b(200, 40, 40, 255); }));
  for (const wchar_t* path : core::TakePictures::paths())
    yoreva::testing::write_file(dir.path() / "res" / boost::filesystem::path(path), png);
  core::ResourceLocator::instance().set_root(std::make_shared<core::ResourceDir>((dir / "res").wstring()));
  config.recording_dir = (dir / "rec").wstring();

  const auto song = core::Model::create(core);
  const auto scene = core::Scene::create(song, "scene", L"scene");
  const auto session = core::SceneSession::create(core, scene);
  core->setSession(core::ui_thread_tag{}, session);
  const auto recording = std::dynamic_pointer_cast<core::AudioRecording>(session->audio_recording());
  ASSERT_TRUE(recording);
  ASSERT_EQ(recording->audio_format().input_channels, 2);
  ASSERT_EQ(recording->audio_format().input_sample_rate, 48000);

  // Up to `count` frames of the stage as the image layer steps the recording, each after two
  // periods of the input (20 ms, about the time of a frame at sixty a second).
  const auto frames = [&](int count, const std::function<bool()>& until) {
    for (int n = 0; n < count && !(until && until()); ++n) {
      ASSERT_TRUE(step(pw::kVirtualInputId, 2, inputs));
      core::DrawQueue queue;
      recording->process(queue);
    }
  };
  const auto hand = core::pointer_hand(960, 540);
  const auto take = recording->start_take(hand);
  ASSERT_TRUE(take);
  frames(500, [&] { return take->state == core::AudioRecordingAction::Recording; });
  ASSERT_EQ(take->state, core::AudioRecordingAction::Recording);
  EXPECT_EQ(recording->image_path(), L"image_source/rec_G_l.png");  // the first take of the run
  frames(30, nullptr);  // 0.6 s
  recording->end_recording();
  frames(250, [&] { return take->state == core::AudioRecordingAction::Finished; });
  ASSERT_EQ(take->state, core::AudioRecordingAction::Finished);

  core->start();
  std::shared_ptr<core::Icon> icon;
  ASSERT_TRUE(wait_for([&] {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    if (!scene->icons().empty()) icon = scene->icons().front();
    return icon != nullptr;
  }));
  std::shared_ptr<core::SoundResource> sound;
  {
    core::ItemLock lock(*icon);
    sound = icon->sound(lock);
    EXPECT_EQ(icon->range(lock), (core::AudioData::Range{0, -1}));  // never louder than half of full scale
    EXPECT_EQ(icon->position(lock).width, 200);
    EXPECT_EQ(icon->position(lock).height, 66);
  }
  ASSERT_TRUE(sound);
  const core::AudioData& got = sound->audio;
  ASSERT_EQ(got.channels, 2);
  ASSERT_EQ(got.samplerate, 48000);
  ASSERT_GT(got.frames, 24000);  // more than half a second

  // Where in the signal the take began: the signal repeats every 1200 samples (11 cycles).
  const std::vector<float> signal = virtual_input_signal(1200 + static_cast<std::size_t>(got.frames));
  std::size_t start = 0;
  double best = 1e9;
  for (std::size_t k = 0; k < 1200; ++k) {
    double error = 0;
    for (std::size_t f = 0; f < 64; ++f) error += std::abs(got.samples[2 * f] - signal[k + f]);
    if (error < best) {
      best = error;
      start = k;
    }
  }
  const float tolerance = 2.0f / 32768;  // the file's 16-bit steps
  std::size_t off = 0;
  for (std::int32_t f = 0; f < got.frames; ++f) {
    for (int c = 0; c < 2; ++c) off += std::abs(got.samples[2 * f + c] - signal[start + f]) > tolerance;
  }
  EXPECT_EQ(off, 0u) << "of " << 2 * got.frames << " samples";

  core->setSession(core::ui_thread_tag{}, nullptr);
  core::ResourceLocator::instance().set_root(saved_root);
}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
