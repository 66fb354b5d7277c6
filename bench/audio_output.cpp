// One output buffer of 256 frames at 48 kHz through the engine's audio callback, with a scene
// playing its loop stretched to 150 bpm, 32 icons ticking and 64 sounds playing in their
// samplers. The reference is the buffer's own period: prints the mean, the 99th percentile and
// the worst of the times that single buffers take, each as a share of the period (the goals:
// the 99th percentile under 5 per cent, the worst under 20). The buffers are made on a
// real-time thread, as the audio device's are, when the system grants one.

#include "bench/EngineSession.h"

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

using namespace bench_session;

constexpr std::uint32_t kFrames = 256;
constexpr int kRounds = 20000;  // buffers timed one by one: 107 s of sound

void BM_OutputBuffer(benchmark::State& state) {
  Performance performance;
  for (auto _ : state) benchmark::DoNotOptimize(performance.buffer().data[0]);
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
    benchmark::DoNotOptimize(performance.buffer().data[0]);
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
