// The sampler mixing 64 playing stereo sounds into a 256-frame stereo buffer, against a plain
// loop that adds the same 64 sample arrays, at the same places, into one array: the
// memory-bound limit of the mix. Prints the speed ratio (sampler / plain loop), once with a
// constant gain for every track and once with the gains of 64 icons of a song, asked through
// the function that an icon hands the track of its sound (what the mix reads from the model),
// and the ratio of the two (icons' gains / constant gain).
#include "core/audio/AudioSampler.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"

#include "bench/RatioMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using yoreva::core::AudioBuffer;
using yoreva::core::AudioData;
using yoreva::core::AudioSampler;
using yoreva::core::AudioVolume;

constexpr int kTracks = 64;
constexpr std::uint32_t kFrames = 256;
constexpr std::uint32_t kSoundFrames = 256 * 200;  // every sound lasts 200 buffers

struct Sounds {
  Sounds() {
    std::uint32_t x = 1;
    for (int t = 0; t < kTracks; ++t) {
      AudioData d = AudioData::allocate(44100, 2, kSoundFrames);
      for (std::uint32_t i = 0; i < 2 * kSoundFrames; ++i)
        d.samples[i] = static_cast<float>((x = x * 1664525u + 1013904223u) >> 8) * 1e-8f;
      data.push_back(d);
    }
  }
  std::vector<AudioData> data;
};

const Sounds& sounds() {
  static const Sounds s;
  return s;
}

// 64 icons of a song, each at its own volume.
struct Icons {
  Icons() {
    for (int t = 0; t < kTracks; ++t) {
      const std::shared_ptr<yoreva::core::Icon> icon = yoreva::core::Icon::create(model);
      yoreva::core::ItemLock lock(*icon);
      AudioVolume volume;
      volume.volume = 70 + t % 30;
      volume.update_gain();
      icon->set_volume(lock, volume);
      gains.push_back(icon->gain_function());
      icons.push_back(icon);
    }
  }
  std::shared_ptr<yoreva::core::Model> model = yoreva::core::Model::create(nullptr);
  std::vector<std::shared_ptr<yoreva::core::Icon>> icons;
  std::vector<AudioSampler::GainFunction> gains;
};

const Icons& icons() {
  static const Icons i;
  return i;
}

// A sampler with 64 sounds that start again whenever they end, so all 64 always play. A sound
// ends inside a mix, while its track is still taken, so it is started again after the mix; it
// then plays from the next one on. The tracks mixed are counted, to show that all 64 play.
// Track t takes the gain of icon t when `icon_gains` is set, else a constant one.
struct Mixer {
  explicit Mixer(bool icon_gains_ = false) : icon_gains(icon_gains_) {
    buffer.Resize(2, kFrames);
    for (int t = 0; t < kTracks; ++t) start(t);
  }
  void start(int t) {
    AudioSampler::GainFunction gain = [] { return AudioVolume::Gain{0.7f, 0.7f}; };
    if (icon_gains) gain = icons().gains[static_cast<std::size_t>(t)];
    const auto handle = sampler->add_track(
        sounds().data[static_cast<std::size_t>(t)], 0, std::move(gain),
        [this](AudioSampler::AudioTrackObject&, int) { ++tracks_mixed; },
        [this, t](AudioSampler::AudioTrackObject&) { ended.push_back(t); });
    if (handle.id == 0) std::abort();  // a track that does not start would make the mix lighter
  }
  void run() {
    buffer.clear();
    sampler->process(buffer);
    ++buffers;
    for (const int t : ended) start(t);
    ended.clear();
  }
  const bool icon_gains;
  std::shared_ptr<AudioSampler> sampler = AudioSampler::create();
  AudioBuffer buffer;
  std::vector<int> ended;
  std::uint64_t tracks_mixed = 0;
  std::uint64_t buffers = 0;
};

// The plain loop: 64 arrays of 512 interleaved values added into one, walking through the same
// sample arrays as the sampler.
struct PlainLoop {
  PlainLoop() : out(2 * kFrames) {}
  void run() {
    std::fill(out.begin(), out.end(), 0.0f);
    for (const auto& d : sounds().data) {
      const float* src = d.samples.get() + 2 * static_cast<std::size_t>(position);
      for (std::uint32_t i = 0; i < 2 * kFrames; ++i) out[i] += src[i] * 0.7f;
    }
    position = (position + kFrames) % kSoundFrames;
  }
  std::vector<float> out;
  std::uint32_t position = 0;
};

void BM_SamplerMix(benchmark::State& state) {
  Mixer mixer;
  for (auto _ : state) {
    mixer.run();
    benchmark::DoNotOptimize(mixer.buffer.data);
  }
}

void BM_SamplerMixIconGains(benchmark::State& state) {
  Mixer mixer(true);
  for (auto _ : state) {
    mixer.run();
    benchmark::DoNotOptimize(mixer.buffer.data);
  }
}

void BM_PlainLoop(benchmark::State& state) {
  PlainLoop loop;
  for (auto _ : state) {
    loop.run();
    benchmark::DoNotOptimize(loop.out.data());
  }
}

BENCHMARK(BM_SamplerMix);
BENCHMARK(BM_SamplerMixIconGains);
BENCHMARK(BM_PlainLoop);

}  // namespace

int main(int argc, char** argv) {
  Mixer mixer;
  Mixer icon_mixer(true);
  PlainLoop loop;
  mixer.ended.reserve(kTracks);
  icon_mixer.ended.reserve(kTracks);
  const int result = yoreva::bench::run_with_ratio(
      argc, argv, "mix speed ratio for 64 tracks into 256 stereo frames (sampler / plain loop)", 20000,
      [&] { mixer.run(); }, [&] { loop.run(); });
  // The icons' row against the constant one and the plain loop, timed in turns so that both
  // meet the machine's load alike.
  double constant_seconds = 0;
  double icon_seconds = 0;
  double plain_seconds = 0;
  for (int round = 0; round < 10; ++round) {
    constant_seconds += yoreva::bench::seconds_for([&] { mixer.run(); }, 2000);
    icon_seconds += yoreva::bench::seconds_for([&] { icon_mixer.run(); }, 2000);
    plain_seconds += yoreva::bench::seconds_for([&] { loop.run(); }, 2000);
  }
  std::printf("mix speed ratio with the icons' gains (sampler / plain loop): %.2f\n", plain_seconds / icon_seconds);
  std::printf("mix speed ratio of the icons' gains against the constant gain: %.3f\n",
              constant_seconds / icon_seconds);
  std::printf("tracks mixed per buffer: %.2f constant, %.2f icons' gains\n",
              static_cast<double>(mixer.tracks_mixed) / static_cast<double>(mixer.buffers),
              static_cast<double>(icon_mixer.tracks_mixed) / static_cast<double>(icon_mixer.buffers));
  return result;
}
