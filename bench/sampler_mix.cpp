// The sampler mixing 64 playing stereo sounds into a 256-frame stereo buffer, against a plain
// loop that adds the same 64 sample arrays, at the same places, into one array: the
// memory-bound limit of the mix. Prints the speed ratio (sampler / plain loop).
#include "core/audio/AudioSampler.h"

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

// A sampler with 64 sounds that start again whenever they end, so all 64 always play. A sound
// ends inside a mix, while its track is still taken, so it is started again after the mix; it
// then plays from the next one on. The tracks mixed are counted, to show that all 64 play.
struct Mixer {
  Mixer() {
    buffer.Resize(2, kFrames);
    for (int t = 0; t < kTracks; ++t) start(t);
  }
  void start(int t) {
    const auto handle = sampler->add_track(
        sounds().data[static_cast<std::size_t>(t)], 0, [] { return AudioVolume::Gain{0.7f, 0.7f}; },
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

void BM_PlainLoop(benchmark::State& state) {
  PlainLoop loop;
  for (auto _ : state) {
    loop.run();
    benchmark::DoNotOptimize(loop.out.data());
  }
}

BENCHMARK(BM_SamplerMix);
BENCHMARK(BM_PlainLoop);

}  // namespace

int main(int argc, char** argv) {
  Mixer mixer;
  PlainLoop loop;
  mixer.ended.reserve(kTracks);
  const int result = yoreva::bench::run_with_ratio(
      argc, argv, "mix speed ratio for 64 tracks into 256 stereo frames (sampler / plain loop)", 20000,
      [&] { mixer.run(); }, [&] { loop.run(); });
  std::printf("tracks mixed per buffer: %.2f\n",
              static_cast<double>(mixer.tracks_mixed) / static_cast<double>(mixer.buffers));
  return result;
}
