// The loop tracker playing a stereo loop at 1.25 times its tempo in 256-frame output buffers,
// ticks and loop ends included, against the stretcher alone doing the same: feeding the same
// loop in the same chunks and taking 256 frames per buffer. Prints the speed ratio
// (stretcher alone / tracker; the goal is at least 0.8). Then the longest 128-frame buffer of a
// loop whose sound is far shorter than its bars (played a hundred times slower than the sound),
// across its loop ends, with and without a next loop, against the mean buffer of the regular loop
// and as a share of the period.
#include "core/engine/AudioLoopTracker.h"

#include "bench/RatioMain.h"

#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using yoreva::core::AudioBuffer;
using yoreva::core::AudioInfo;
using yoreva::core::AudioLoopTracker;
using yoreva::core::AudioVolume;
using yoreva::core::TickData;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 256;
constexpr std::uint32_t kLoopFrames = 192000;  // 2 bars of 4 beats at 120 bpm
constexpr float kTempo = 150;
constexpr int kBuffers = 4000;  // a little over five loops

const std::shared_ptr<float[]>& loop_samples() {
  static const std::shared_ptr<float[]> samples = [] {
    std::shared_ptr<float[]> s(new float[2 * kLoopFrames]);
    std::uint32_t x = 7;
    for (std::uint32_t i = 0; i < kLoopFrames; ++i) {
      const float noise = static_cast<float>((x = x * 1664525u + 1013904223u) >> 8) * 1e-8f - 0.08f;
      s[2 * i] = 0.4f * std::sin(0.05f * i) + noise;
      s[2 * i + 1] = 0.4f * std::sin(0.031f * i) - noise;
    }
    return s;
  }();
  return samples;
}

// The session's part: restarts the loop at every end, as a scene session does.
class Listener : public AudioLoopTracker::Listener {
 public:
  void on_tick(const TickData& tick) override { benchmark::DoNotOptimize(tick); }
  void on_loop_end(int input_start, const TickData& tick) override {
    TickData next = tick;
    next.tick = 0;
    tracker->restart(loop, static_cast<std::uint32_t>(input_start), this->next, next, gain, gain, kTempo);
  }
  AudioLoopTracker* tracker = nullptr;
  AudioLoopTracker::AudioLoopData loop;
  AudioLoopTracker::AudioLoopData next;
  AudioLoopTracker::GainFunction gain = [] { return AudioVolume::Gain{1, 1}; };
};

struct TrackerRun {
  // `bars` of 4 beats over the first `frames` of the loop's sound, in buffers of `buffer` frames.
  explicit TrackerRun(std::int32_t bars = 2, std::uint32_t frames = kLoopFrames, std::uint32_t buffer = kFrames,
                      bool next_known = true)
      : listener(std::make_shared<Listener>()), tracker(nullptr, listener) {
    listener->tracker = &tracker;
    listener->loop.bars = bars;
    listener->loop.beats = 4;
    listener->loop.tempo = 120;
    listener->loop.sample_rate = kRate;
    listener->loop.channels = 2;
    listener->loop.frames = frames;
    listener->loop.samples = loop_samples();
    listener->next = next_known ? listener->loop : AudioLoopTracker::AudioLoopData();
    tracker.setAudioInfo(AudioInfo(0, 2, kRate, kRate));
    tracker.start(listener->loop, listener->next, TickData{}, listener->gain, listener->gain);
    out.Resize(2, buffer);
    scratch.Resize(2, buffer);
  }
  void buffer() {
    out.clear();
    while (tracker.FillAudioBuffer(out, scratch, kTempo)) {
    }
    benchmark::DoNotOptimize(out.data[0]);
  }
  void run() {
    for (int b = 0; b < kBuffers; ++b) buffer();
  }
  std::shared_ptr<Listener> listener;
  AudioLoopTracker tracker;
  AudioBuffer out;
  AudioBuffer scratch;
};

// The same work with the stretcher alone: the loop fed in 256-frame chunks, over and over, with
// the gain applied, and 256 frames taken out into two rows per buffer.
struct StretcherRun {
  StretcherRun() : staged(2 * 256), received(2 * kFrames) {
    stretcher.setSampleRate(kRate);
    stretcher.setChannels(2);
    stretcher.setTempo(kTempo / 120.0);
    left.resize(kFrames);
    right.resize(kFrames);
  }
  void buffer() {
    const float* samples = loop_samples().get();
    while (stretcher.numSamples() < kFrames) {
      const std::uint32_t n = std::min<std::uint32_t>(256, kLoopFrames - pos);
      for (std::uint32_t i = 0; i < 2 * n; ++i) staged[i] = samples[2 * pos + i];
      stretcher.putSamples(staged.data(), n);
      pos = (pos + n) % kLoopFrames;
    }
    const std::uint32_t got = stretcher.receiveSamples(received.data(), kFrames);
    for (std::uint32_t i = 0; i < got; ++i) {
      left[i] += received[2 * i];
      right[i] += received[2 * i + 1];
    }
    benchmark::DoNotOptimize(left[0]);
  }
  void run() {
    for (int b = 0; b < kBuffers; ++b) buffer();
  }
  soundtouch::SoundTouch stretcher;
  std::vector<float> staged;
  std::vector<float> received;
  std::vector<float> left;
  std::vector<float> right;
  std::uint32_t pos = 0;
};

void BM_LoopTracker(benchmark::State& state) {
  TrackerRun run;
  for (auto _ : state) run.buffer();
}

void BM_StretcherAlone(benchmark::State& state) {
  StretcherRun run;
  for (auto _ : state) run.buffer();
}

BENCHMARK(BM_LoopTracker);
BENCHMARK(BM_StretcherAlone);

// The longest buffer of `run` over `buffers` buffers, in seconds.
double longest_buffer(TrackerRun& run, int buffers) {
  double longest = 0;
  for (int b = 0; b < buffers; ++b) {
    const auto start = std::chrono::steady_clock::now();
    run.buffer();
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = yoreva::bench::run_with_ratio(
      argc, argv, "loop tracker speed ratio (stretcher alone / tracker)", 3, [] { TrackerRun().run(); },
      [] { StretcherRun().run(); });
  constexpr std::uint32_t kShortBuffer = 128;
  // 0.1 s of sound for 8 bars: a native tempo of 19200 bpm, at 150 a ratio held at 0.01, so
  // that a loop lasts 10 s; three and a half loops.
  constexpr int kShortBuffers = static_cast<int>(3.5 * 4800 * 100 / kShortBuffer);
  TrackerRun regular(2, kLoopFrames, kShortBuffer);
  const double mean = yoreva::bench::seconds_for([&] { regular.buffer(); }, kShortBuffers) / kShortBuffers;
  const double period = static_cast<double>(kShortBuffer) / kRate;
  for (const bool next_known : {true, false}) {
    TrackerRun short_loop(8, 4800, kShortBuffer, next_known);
    const double longest = longest_buffer(short_loop, kShortBuffers);
    std::printf("longest 128-frame buffer of a loop far shorter than its bars (%s): %.1f x the mean regular buffer, "
                "%.0f %% of the period\n",
                next_known ? "next loop known" : "flushed at each end", longest / mean, 100 * longest / period);
  }
  return status;
}
