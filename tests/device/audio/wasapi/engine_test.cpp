// The audio model playing the engine on the virtual endpoints, as the program does without a
// sound card.
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/media/AudioData.h"
#include "device/audio/wasapi/WasapiAudioModel.h"
#include "device/audio/wasapi/WasapiDriverModel.h"

#include "device/audio/wasapi/WasapiTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

namespace yoreva::device::audio::wasapi {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class EngineOnVirtualAudio : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    core = core::Core::create(config);
    model = CreateAudioModel();
    stream_connection = model->connect_stream_changed([this](AudioStream* s) {
      core->setAudioStream(s);
      if (s) buffers_connection = s->ConnectOutputLevel([this](float) { ++buffers; });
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

  core::Config config;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<AudioModel> model;
  boost::signals2::scoped_connection stream_connection;
  boost::signals2::scoped_connection buffers_connection;
  std::atomic<int> buffers{0};
};

TEST_F(EngineOnVirtualAudio, TheOutputReceivesWhatTheEngineMixedOncePerPeriod) {
  ASSERT_EQ(model->current()->key, "wasapi");
  play_sound();
  pw::testing::take_output(pw::kVirtualOutputId);
  const int before = buffers.load();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(500ms);
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int served = buffers.load() - before;
  // One engine call per 10 ms period, each of one period's frames.
  EXPECT_NEAR(served, seconds * 100, 8);
  EXPECT_NEAR(static_cast<double>(got.frames()), served * 480.0, 2 * 480.0);
  EXPECT_GE(mixed_frames(got), got.frames() - 480);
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

TEST_F(EngineOnVirtualAudio, TheExclusiveDriverPlaysToo) {
  {
    std::lock_guard<AudioModel> lock(*model);
    model->SetDriver("wasapiex");
  }
  play_sound();
  pw::testing::take_output(pw::kVirtualOutputId);
  const int before = buffers.load();
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(buffers.load() - before, 20);
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  EXPECT_GT(mixed_frames(got), 20 * 480u);
  std::lock_guard<AudioModel> lock(*model);
  EXPECT_EQ(model->SaveSettings().get<std::string>("api"), "wasapiex");
}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
