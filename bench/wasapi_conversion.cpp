// The WASAPI stream thread's sample conversions for one 256-frame period of stereo at 48 kHz:
// the captured packet into the engine's interleaved floats and the engine's planar output into
// the device's samples, for each device sample format. The reference is the period's own
// duration: prints the conversion time as a share of it (the goal is under 1 per cent).
#include "device/audio/wasapi/SampleConversion.h"

#include "bench/RatioMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using namespace yoreva::device::audio::wasapi;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 256;
constexpr std::uint32_t kChannels = 2;
constexpr int kRounds = 200000;  // periods timed for each share
constexpr int kBytes[] = {0, 2, 3, 4, 4, 4};
const char* const kNames[] = {"", "int16", "int24", "int24/32", "int32", "float32"};

struct Period {
  explicit Period(int code) : code(code), device(kFrames * kChannels * kBytes[code]), input(kFrames * kChannels) {
    output.Resize(kChannels, kFrames);
    for (std::uint32_t c = 0; c < kChannels; ++c) {
      for (std::uint32_t f = 0; f < kFrames; ++f) output.channel(c)[f] = 0.8f * std::sin(0.01f * f + c);
    }
    ConvertOutput(code, output, kFrames, device.data());  // a realistic captured packet
  }
  void run() {
    ConvertInput(code, device.data(), kFrames, kChannels, input.data());
    ConvertOutput(code, output, kFrames, device.data());
    benchmark::DoNotOptimize(input.data());
    benchmark::DoNotOptimize(device.data());
  }
  int code;
  std::vector<std::uint8_t> device;
  std::vector<float> input;
  yoreva::core::AudioBuffer output;
};

void BM_ConvertPeriod(benchmark::State& state) {
  Period period(static_cast<int>(state.range(0)));
  for (auto _ : state) period.run();
  state.SetLabel(kNames[state.range(0)]);
}

BENCHMARK(BM_ConvertPeriod)->DenseRange(1, 5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double period_seconds = static_cast<double>(kFrames) / kRate;
  for (int code = 1; code <= 5; ++code) {
    Period period(code);
    for (int i = 0; i < 1000; ++i) period.run();
    const double seconds = yoreva::bench::seconds_for([&] { period.run(); }, kRounds);
    std::printf("conversion in and out of a 256-frame stereo period, %s, share of the period (%.2f ms): %.3f %%\n",
                kNames[code], period_seconds * 1e3, 100.0 * seconds / kRounds / period_seconds);
  }
  return 0;
}
