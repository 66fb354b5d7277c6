#pragma once
// A playing scene session for the engine's benchmarks: a 2-bar loop at 120 bpm heard at 150 bpm,
// and 32 icons each playing two long sounds, on the audio stream given (or a stand-in device
// that the benchmark drives itself). The audio tests play a program of their own with it on the
// tests' sound card.
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/media/SoundResource.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace bench_session {

using namespace yoreva::core;

constexpr std::uint32_t kRate = 48000;
constexpr int kIcons = 32;
constexpr int kSoundsPerIcon = 2;

class Device : public yoreva::device::audio::AudioStream {
 public:
  const AudioInfo& GetInfo() const override { return info_; }
  void SetCallback(yoreva::device::audio::AudioCallbackInterface*) override {}
  yoreva::device::audio::AudioDeviceStatus GetInputStatus() const override { return {}; }
  yoreva::device::audio::AudioDeviceStatus GetOutputStatus() const override { return {}; }
  yoreva::realtime::Connection ConnectInputLevel(const LevelSignal::slot_type&) override { return {}; }
  yoreva::realtime::Connection ConnectOutputLevel(const LevelSignal::slot_type&) override { return {}; }

 private:
  AudioInfo info_{0, 2, 48000, 48000};
};

inline std::shared_ptr<SoundResource> sound(std::uint32_t channels, std::uint32_t frames, float step) {
  auto s = make_sound_resource(ResourceEntry(nullptr, L"files/sound.wav"));
  s->audio = AudioData::allocate(kRate, channels, frames);
  for (std::uint32_t i = 0; i < channels * frames; ++i) s->audio.samples[i] = 0.2f * std::sin(step * i);
  return s;
}

// What the scene session plays: the benchmarks' program unless told otherwise.
struct Program {
  Loop::LoopData loop{4, 2, 120.0f};
  std::shared_ptr<SoundResource> loop_sound;  // null: a 2-bar stereo sine
  int icons = kIcons;                          // each playing two long sounds
  float tempo = 150;                           // the session's
};

// The engine with the playing scene session, on `stream` (the stand-in device when null); its
// buffers have `frames` frames when the benchmark makes them itself.
struct Performance {
  explicit Performance(yoreva::device::audio::AudioStream* stream = nullptr, std::uint32_t frames = 256,
                       const Program& program = {}) {
    install_audio_layer_maker();
    core->setAudioStream(stream ? stream : &device);
    model = Model::create(core);
    scene = Scene::create(model, "bench", L"bench");
    {
      ItemLock lock(*scene->loop);
      scene->loop->bind_owner();
      scene->loop->set_loop_data(lock, program.loop);
      scene->loop->set_sound(lock, program.loop_sound ? program.loop_sound : sound(2, 192000, 0.05f), {0, -1});
    }
    // Ten minutes of sound per track: all 64 play for as long as the benchmark runs.
    const auto long_sound = program.icons > 0 ? sound(1, 600 * kRate, 0.01f) : nullptr;
    for (int i = 0; i < program.icons; ++i) {
      auto icon = Icon::create(model);
      {
        ItemLock lock(*icon);
        icon->set_position(lock, {40.0f * i, 0, 36, 36});
        icon->set_sound(lock, long_sound, {0, -1});
        for (int s = 0; s < kSoundsPerIcon; ++s) icon->trigger(lock, 0, TickData{0, 0, s * 17}, nullptr);
      }
      scene->add_icon(icon);
    }
    session = SceneSession::create(core, scene);
    core->setSession(ui_thread_tag{}, session);
    {
      Session::Lock lock(*session);
      session->command_play(lock);
      session->set_tempo(program.tempo);
    }
    out.Resize(2, frames);
  }
  ~Performance() {
    core->setSession(ui_thread_tag{}, nullptr);
    core->setAudioStream(nullptr);
  }

  // One buffer of the stand-in device.
  const AudioBuffer& buffer() {
    out.clear();
    core->audioOutputCallback(device.GetInfo(), out);
    return out;
  }

  Config config;
  std::shared_ptr<Core> core = Core::create(config);
  Device device;
  std::shared_ptr<Model> model;
  std::shared_ptr<Scene> scene;
  std::shared_ptr<SceneSession> session;
  AudioBuffer out;
};

}  // namespace bench_session
