// MIDI clock of a session playing at 120 bpm, sent by the engine's clock sender through the MIDI
// model's stream to a clock output on the hub of virtual ports. The session is driven by a
// thread that calls the engine's audio callback on time, buffer after buffer, at 48 kHz, as a
// real-time audio output would (at the stream thread's real-time priority where allowed). Measured: clocks per beat, and the jitter of the clock as the
// port received it (each interval between two clocks against 60 / (120 x 24) s), p99, for
// 32-frame and 256-frame buffers.
//
// The sender queues each tick with the time its frame plays and sends it then from a thread of
// its own. Measured in the same runs, for comparison: a clock sent while the buffer that holds
// the tick is computed (from the session's tick signal, straight onto a second hub port), which
// puts every tick of a buffer at the buffer's start. The reference is a timer thread, scheduled
// as the sender's thread is, that sleeps until each ideal clock time and sends a clock through
// the same stream; printed is its p99 over the session's, for both buffer sizes (1 is as steady
// as a timer can be). Also printed: the jitter of the session's tick grid itself, measured in
// frames of the audio (where the loop tracker places each tick), which no sending can undo.
//
// Registered cases: one clock routed through the stream to the hub, against a send straight on
// a hub handle.
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/SceneSession.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/stream/Stream.h"
#include "device/midi/YorevaRtMidiModel.h"
#include "platform/winmm/MidiHub.h"
#include "platform/winmm/MidiPorts.h"
#include "tests/core/engine/SessionFakes.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace hub = platform::winmm::hub;
using namespace yoreva;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 48000;
constexpr double kTempo = 120;
constexpr double kClockSeconds = 60.0 / (kTempo * 24);
constexpr double kRunSeconds = 10;  // 480 clocks a round
const std::string kPort = "Clock:In";
const std::string kBufferPort = "Buffer:In";  // the clock sent while its buffer is computed

// The sender thread's scheduling: timer slack of 1 ns and real-time priority 35 where allowed.
void schedule_as_the_sender() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param priority{};
  priority.sched_priority = 35;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
}

// The MIDI model on the hub with one output port that takes clock.
struct MidiSetup {
  MidiSetup() {
    hub::Use();
    hub::AddDestination(kPort);
    device::midi::MidiModel::Proof lock(model);
    model.Initialize(lock);
    model.Start(lock);
    const auto port = model.GetOutputDevices(lock)[0];
    device::midi::MidiDevice::Proof device_lock(*port);
    port->SetEnableClock(device_lock, true);
  }
  device::midi::MidiStream* stream() {
    device::midi::MidiModel::Proof lock(model);
    return model.GetStream(lock);
  }
  device::midi::YorevaRtMidiModel model;
};

struct Figures {
  double clocks_per_beat = 0;
  double p99_ms = 0;
  double at_buffer_p99_ms = 0;  // sent while the buffer is computed
  double grid_p99_ms = 0;       // the session's own tick grid, in frames of the audio
};

double p99(std::vector<double> deviations) {
  if (deviations.empty()) return 0;
  std::sort(deviations.begin(), deviations.end());
  return deviations[static_cast<std::size_t>(0.99 * static_cast<double>(deviations.size() - 1))];
}

// The intervals between the clocks received on `port` (start, continue and stop left out).
Figures figures_of(const std::vector<hub::Sent>& sent, double beats, const std::string& port = kPort) {
  std::vector<Clock::time_point> clocks;
  for (const auto& s : sent)
    if (s.port == port && s.bytes.size() == 1 && s.bytes[0] == 0xF8) clocks.push_back(s.time);
  Figures f;
  if (clocks.size() < 3) return f;
  std::vector<double> deviations;
  for (std::size_t i = 1; i < clocks.size(); ++i)
    deviations.push_back(std::fabs(std::chrono::duration<double>(clocks[i] - clocks[i - 1]).count() - kClockSeconds));
  f.p99_ms = 1000 * p99(deviations);
  f.clocks_per_beat = static_cast<double>(clocks.size()) / beats;
  return f;
}

// Each figure's median over the rounds.
Figures median_of(const std::vector<Figures>& rounds) {
  const auto median = [&](double Figures::*field) {
    std::vector<double> values;
    for (const Figures& f : rounds) values.push_back(f.*field);
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  Figures f;
  f.clocks_per_beat = median(&Figures::clocks_per_beat);
  f.p99_ms = median(&Figures::p99_ms);
  f.at_buffer_p99_ms = median(&Figures::at_buffer_p99_ms);
  f.grid_p99_ms = median(&Figures::grid_p99_ms);
  return f;
}

// A session playing a scene whose loop is 2 bars of 4 beats at 120 bpm, for kRunSeconds.
Figures session_run(std::uint32_t frames_per_buffer) {
  MidiSetup midi;
  core::install_audio_layer_maker();
  core::Config config;
  const std::shared_ptr<core::Core> engine = core::Core::create(config);
  core::testing::FakeAudioStream audio(core::AudioInfo{0, 2, kRate, kRate});
  engine->setAudioStream(&audio);
  engine->setMidiStream(midi.stream());
  const auto model = core::Model::create(engine);
  const auto scene = core::Scene::create(model, "scene", L"scene");
  {
    core::ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, core::Loop::LoopData{4, 2, static_cast<float>(kTempo)});
  }
  const auto session = core::SceneSession::create(engine, scene);
  engine->setSession(core::ui_thread_tag{}, session);
  {
    core::Session::Lock lock(*session);
    session->command_play(lock);
    session->set_tempo(static_cast<float>(kTempo));
  }
  // Where each tick falls in the audio, in frames from the first buffer, and a clock sent at
  // once onto the second port (on the audio thread).
  hub::AddDestination(kBufferPort);
  auto at_buffer = platform::winmm::CreateMidiOut("at buffer");
  for (unsigned i = 0; i < at_buffer->getPortCount(); ++i)
    if (at_buffer->getPortName(i).rfind(kBufferPort, 0) == 0) at_buffer->openPort(i, "at buffer");
  const std::vector<unsigned char> clock{0xF8};
  std::int64_t buffer_start = 0;
  std::vector<std::int64_t> tick_frames;
  tick_frames.reserve(2000);
  realtime::ScopedConnection ticks = session->connect_tick([&](const core::TickData& t) {
    tick_frames.push_back(buffer_start + t.offset);
    at_buffer->sendMessage(&clock);
  });
  hub::Take();  // the start

  const double buffer_seconds = static_cast<double>(frames_per_buffer) / kRate;
  const auto buffers = static_cast<std::uint32_t>(kRunSeconds / buffer_seconds);
  std::thread audio_thread([&] {
    // As the audio stream's thread runs, where allowed: real-time priority 40.
    sched_param priority{};
    priority.sched_priority = 40;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    core::AudioBuffer out;
    out.Resize(2, frames_per_buffer);
    const Clock::time_point start = Clock::now();
    for (std::uint32_t b = 0; b < buffers; ++b) {
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(b * buffer_seconds)));
      out.clear();
      audio.callback->audioOutputCallback(audio.GetInfo(), out);
      buffer_start += frames_per_buffer;
    }
  });
  audio_thread.join();
  ticks.disconnect();
  // The clocks still queued for the last buffers.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<hub::Sent> sent = hub::Take();
  Figures f = figures_of(sent, kRunSeconds * kTempo / 60);
  f.at_buffer_p99_ms = figures_of(sent, kRunSeconds * kTempo / 60, kBufferPort).p99_ms;
  std::vector<double> grid;
  for (std::size_t i = 1; i < tick_frames.size(); ++i)
    grid.push_back(std::fabs(static_cast<double>(tick_frames[i] - tick_frames[i - 1]) / kRate - kClockSeconds));
  f.grid_p99_ms = 1000 * p99(grid);
  engine->setSession(core::ui_thread_tag{}, nullptr);
  engine->setMidiStream(nullptr);
  engine->setAudioStream(nullptr);
  return f;
}

// The reference: a timer thread sending a clock at each ideal time through the same stream.
Figures timer_run() {
  MidiSetup midi;
  device::midi::MidiStream* stream = midi.stream();
  const std::vector<unsigned char> clock{0xF8};
  const auto count = static_cast<int>(kRunSeconds / kClockSeconds);
  std::thread timer([&] {
    schedule_as_the_sender();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(i * kClockSeconds)));
      stream->SendMidiMessage(&clock);
    }
  });
  timer.join();
  return figures_of(hub::Take(), kRunSeconds * kTempo / 60);
}

void BM_ClockThroughStream(benchmark::State& state) {
  MidiSetup midi;
  device::midi::MidiStream* stream = midi.stream();
  const std::vector<unsigned char> clock{0xF8};
  for (auto _ : state) stream->SendMidiMessage(&clock);
  hub::Reset();
}

void BM_ClockOnHubHandle(benchmark::State& state) {
  hub::Use();
  hub::AddDestination(kPort);
  auto out = platform::winmm::CreateMidiOut("bench");
  out->openPort(0, "bench");
  const std::vector<unsigned char> clock{0xF8};
  for (auto _ : state) out->sendMessage(&clock);
  hub::Reset();
}

BENCHMARK(BM_ClockThroughStream);
BENCHMARK(BM_ClockOnHubHandle);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Interleaved rounds, so that a change in the machine's load falls on all three alike; each
  // figure is the median of its rounds.
  constexpr int kRounds = 3;
  std::vector<Figures> smalls;
  std::vector<Figures> larges;
  std::vector<Figures> timers;
  for (int r = 0; r < kRounds; ++r) {
    smalls.push_back(session_run(32));
    larges.push_back(session_run(256));
    timers.push_back(timer_run());
  }
  const Figures small = median_of(smalls);
  const Figures large = median_of(larges);
  const Figures timer = median_of(timers);
  std::printf("medians of %d interleaved rounds of %.0f s each\n", kRounds, kRunSeconds);
  std::printf("session clock at 120 bpm: %.2f clocks per beat\n", small.clocks_per_beat);
  std::printf("clock jitter p99, 32-frame buffers: %.3f ms (sent while the buffer is computed: %.3f ms)\n",
              small.p99_ms, small.at_buffer_p99_ms);
  std::printf("clock jitter p99, 256-frame buffers: %.3f ms (sent while the buffer is computed: %.3f ms)\n",
              large.p99_ms, large.at_buffer_p99_ms);
  std::printf("tick grid jitter p99 in the audio itself, 32 / 256-frame buffers: %.3f / %.3f ms\n", small.grid_p99_ms,
              large.grid_p99_ms);
  std::printf("clock jitter p99, timer thread (reference): %.3f ms\n", timer.p99_ms);
  std::printf("clock jitter ratio (reference / session), 32 / 256-frame buffers: %.2f / %.2f\n",
              small.p99_ms > 0 ? timer.p99_ms / small.p99_ms : 0.0, large.p99_ms > 0 ? timer.p99_ms / large.p99_ms : 0.0);
  return 0;
}
