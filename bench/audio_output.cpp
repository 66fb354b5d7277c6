// One output buffer of 256 frames at 48 kHz through the engine's audio callback, with a scene
// playing its loop stretched to 150 bpm, 32 icons ticking and 64 sounds playing in their
// samplers. The reference is the buffer's own period: prints the mean, the 99th percentile and
// the worst of the times that single buffers take, each as a share of the period (the goals:
// the 99th percentile under 5 per cent, the worst under 20). The buffers are made on a
// real-time thread, as the audio device's are, when the system grants one.
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/media/SoundResource.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace yoreva::core;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 256;
constexpr int kIcons = 32;
constexpr int kSoundsPerIcon = 2;
constexpr int kRounds = 20000;  // buffers timed one by one: 107 s of sound

class Device : public yoreva::device::audio::AudioStream {
 public:
  const AudioInfo& GetInfo() const override { return info_; }
  void SetCallback(yoreva::device::audio::AudioCallbackInterface*) override {}
  yoreva::device::audio::AudioDeviceStatus GetInputStatus() const override { return {}; }
  yoreva::device::audio::AudioDeviceStatus GetOutputStatus() const override { return {}; }
  boost::signals2::connection ConnectInputLevel(const LevelSignal::slot_type&) override { return {}; }
  boost::signals2::connection ConnectOutputLevel(const LevelSignal::slot_type&) override { return {}; }

 private:
  AudioInfo info_{0, 2, 48000, 48000};
};

std::shared_ptr<SoundResource> sound(std::uint32_t channels, std::uint32_t frames, float step) {
  auto s = make_sound_resource(ResourceEntry(nullptr, L"files/sound.wav"));
  s->audio = AudioData::allocate(kRate, channels, frames);
  for (std::uint32_t i = 0; i < channels * frames; ++i) s->audio.samples[i] = 0.2f * std::sin(step * i);
  return s;
}

// The engine with a playing scene session: a 2-bar loop at 120 bpm heard at 150 bpm, and 32
// icons each playing two long sounds.
struct Performance {
  Performance() {
    install_audio_layer_maker();
    core->setAudioStream(&device);
    model = Model::create(core);
    scene = Scene::create(model, "bench", L"bench");
    {
      ItemLock lock(*scene->loop);
      scene->loop->bind_owner();
      scene->loop->set_loop_data(lock, Loop::LoopData{4, 2, 120.0f});
      scene->loop->set_sound(lock, sound(2, 192000, 0.05f), {0, -1});
    }
    // Ten minutes of sound per track: all 64 play for as long as the benchmark runs.
    const auto long_sound = sound(1, 600 * kRate, 0.01f);
    for (int i = 0; i < kIcons; ++i) {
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
      session->set_tempo(150);
    }
    out.Resize(2, kFrames);
  }
  ~Performance() {
    core->setSession(ui_thread_tag{}, nullptr);
    core->setAudioStream(nullptr);
  }

  void buffer() {
    out.clear();
    core->audioOutputCallback(device.GetInfo(), out);
    benchmark::DoNotOptimize(out.data[0]);
  }

  Config config;
  std::shared_ptr<Core> core = Core::create(config);
  Device device;
  std::shared_ptr<Model> model;
  std::shared_ptr<Scene> scene;
  std::shared_ptr<SceneSession> session;
  AudioBuffer out;
};

void BM_OutputBuffer(benchmark::State& state) {
  Performance performance;
  for (auto _ : state) performance.buffer();
  state.counters["buffers_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_OutputBuffer);

}  // namespace

// Real-time round-robin scheduling for this thread, as the audio device's thread has.
bool make_real_time() {
  sched_param param{};
  param.sched_priority = std::min(80, sched_get_priority_max(SCHED_RR));
  return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const bool real_time = make_real_time();
  Performance performance;
  for (int i = 0; i < 200; ++i) performance.buffer();  // past the stretcher's start
  std::vector<double> seconds(kRounds);
  for (double& s : seconds) {
    const auto start = std::chrono::steady_clock::now();
    performance.buffer();
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double period = static_cast<double>(kFrames) / kRate;
  double sum = 0;
  for (const double s : seconds) sum += s;
  std::sort(seconds.begin(), seconds.end());
  const double p99 = seconds[static_cast<std::size_t>(std::ceil(0.99 * kRounds)) - 1];
  std::printf("output buffer share of its period (%u frames, %.2f ms; %d buffers on a %s thread): "
              "mean %.2f %%, 99th percentile %.2f %%, worst %.2f %%\n",
              kFrames, period * 1e3, kRounds, real_time ? "real-time" : "normal (no real-time scheduling granted)",
              100.0 * sum / kRounds / period, 100.0 * p99 / period, 100.0 * seconds.back() / period);
  return 0;
}
