// The WASAPI driver on ALSA, against the tests' sound card: the real ALSA endpoint code, paced by
// a device that refuses to start empty, underruns, goes and comes back.
#include "device/audio/wasapi/WasapiDriverModel.h"
#include "device/audio/wasapi/YorevaWasapiStream.h"

#include "bench/EngineSession.h"
#include "device/audio/wasapi/WasapiTestSupport.h"
#include "support/AlsaTestCard.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace yoreva::device::audio::wasapi {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using yoreva::testing::AlsaTestCard;

constexpr std::uint32_t kTick = 4800;  // frames between ticks: 100 ms at 48 kHz

// Writes a ramp that counts the frames of each tick into the first two channels (as the engine
// mixes stereo) and leaves the others as the stream handed them.
class TickEngine : public AudioCallbackInterface {
 public:
  void audioInputCallback(const core::AudioInfo&, const core::AudioInterleavedBuffer&) override {}
  void audioOutputCallback(const core::AudioInfo&, core::AudioBuffer& output) override {
    for (std::uint32_t f = 0; f < output.frames; ++f, ++frame_) {
      const float v = encode(frame_ % kTick);
      for (std::uint32_t c = 0; c < std::min(output.channels, 2u); ++c) output.channel(c)[f] = v;
    }
  }
  static float encode(std::uint64_t n) { return 0.1f + 0.8f * static_cast<float>(n) / kTick; }

 private:
  std::uint64_t frame_ = 0;
};

// The engine's program for the card: a one-bar loop at 30 bpm, heard at its own tempo, whose
// sound is a ramp that starts again at every tick (24 to the beat: 4000 frames at 48 kHz), so
// the tick grid of the engine shows in what the card plays.
constexpr std::uint32_t kEngineTick = 4000;

bench_session::Program TickLoop() {
  bench_session::Program program;
  program.loop = core::Loop::LoopData{4, 1, 30.0f};
  program.icons = 0;
  program.tempo = 30;
  constexpr std::uint32_t frames = 8 * 48000;
  auto sound = core::make_sound_resource(core::ResourceEntry(nullptr, L"files/ticks.wav"));
  sound->audio = core::AudioData::allocate(48000, 2, frames);
  for (std::uint32_t i = 0; i < 2 * frames; ++i)
    sound->audio.samples[i] = 0.1f + 0.8f * static_cast<float>((i / 2) % kEngineTick) / kEngineTick;
  program.loop_sound = sound;
  return program;
}

// What the card played on its first channel after the first sound, from the runs of silence and
// the frames of the engine that were never heard, from the ticks' starts (where the ramp falls)
// in what was heard: between two, a tick's frames less those lost. A gap is a silence with the
// frames lost after it (within two ticks), or frames lost with no silence before; its cost is
// both together.
struct Played {
  struct Gap {
    std::size_t at;  // the frame of the file where it ends
    long cost;       // frames
  };
  std::vector<Gap> gaps;
  std::vector<std::size_t> ticks;  // the frames of the file where ticks start
};

Played analyse(const std::vector<float>& samples, unsigned channels) {
  Played out;
  const std::size_t frames = samples.size() / channels;
  float peak = 0;
  for (std::size_t i = 0; i < frames; ++i) peak = std::max(peak, samples[i * channels]);
  std::size_t i = 0;
  while (i < frames && samples[i * channels] == 0.0f) ++i;  // the silent first buffers
  float last = -1;
  std::size_t silent = 0, last_tick = 0, silent_in_tick = 0, last_silence = 0;
  bool ticking = false, silenced = false;
  for (; i < frames; ++i) {
    const float v = samples[i * channels];
    if (v == 0.0f) {
      ++silent;
      continue;
    }
    if (silent > 0) {
      out.gaps.push_back({i, static_cast<long>(silent)});
      last_silence = i;
      silenced = true;
      silent_in_tick += silent;
      silent = 0;
    }
    if (last >= 0 && v < last - 0.4f * peak) {  // a tick starts
      if (ticking) {
        const long heard = static_cast<long>(i - last_tick - silent_in_tick);
        const long lost = ((kEngineTick - heard) % static_cast<long>(kEngineTick) + kEngineTick) % kEngineTick;
        if (lost != 0) {
          if (!silenced || i - last_silence > 2 * kEngineTick) {
            out.gaps.push_back({i, lost});
          } else {
            out.gaps.back().cost += lost;
          }
        }
      }
      ticking = true;
      last_tick = i;
      silent_in_tick = 0;
      out.ticks.push_back(i);
    }
    last = v;
  }
  return out;
}

class AlsaCardTest : public VirtualAudioTest {
 protected:
  // The card as an endpoint of the layer: exclusive on the device itself, shared through ALSA's
  // conversions, present while its node exists.
  void add_card(const AlsaTestCard& card) {
    pw::testing::add_alsa_endpoint(kId, L"Test card", pw::eRender, "plug:'" + card.pcm() + "'", card.pcm(), card.node());
  }
  static constexpr const wchar_t* kId = L"card:out";
};

TEST_F(AlsaCardTest, UnderrunsCostAtMostTwoPeriodsAndTheOutputPlaysOn) {
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    AlsaTestCard card;
    add_card(card);
    yoreva::testing::LogCapture log;
    auto device = std::make_unique<WasapiDevice>(endpoint(kId), exclusive);
    ASSERT_TRUE(device->GetDefaultFormat());
    auto stream = std::make_unique<WasapiStream>(exclusive, nullptr, nullptr, device.get(), device->GetDefaultFormat(), 0,
                                                 exclusive ? 100000 : 0);
    ASSERT_EQ(stream->GetOutputStatus().state, 1);
    const std::uint32_t period = exclusive ? stream->GetInfo().output_buffer_frames : stream->GetInfo().output_buffer_frames / 2;
    // The program's engine plays on the stream, as on the card of the engine's benchmark.
    auto engine = std::make_unique<bench_session::Performance>(stream.get(), period, TickLoop());
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= 3; ++k) {
      std::this_thread::sleep_until(start + k * 2500ms);
      card.underrun();
      ASSERT_TRUE(FakeEngine::eventually([&] { return !card.underrun_pending(); }));
    }
    std::this_thread::sleep_until(start + 10s);
    engine.reset();
    stream.reset();

    const Played played = analyse(card.played(), card.channels());
    EXPECT_GE(played.ticks.size(), 100u);  // twelve to the second
    EXPECT_GE(card.played_frames(), 9u * 48000u);  // ten seconds, less what the underruns cost
    // Each underrun the card reported, the three told and any that a loaded machine adds, has its
    // Warning, and nothing is lost but at them: the ticks run on between them.
    EXPECT_GE(card.xruns(), 3);
    EXPECT_EQ(count_of(log.text(), "[wasapi] Underrun on"), card.xruns());
    EXPECT_LE(played.gaps.size(), static_cast<std::size_t>(card.xruns()));
    // The told ones, 2.5 s apart from the start of the file on: each costs at most two periods.
    for (std::size_t k = 1; k <= 3; ++k) {
      SCOPED_TRACE(k);
      const auto told = std::find_if(played.gaps.begin(), played.gaps.end(), [&](const Played::Gap& g) {
        return g.at >= k * 120000 && g.at < k * 120000 + 24000;
      });
      ASSERT_NE(told, played.gaps.end());
      EXPECT_LE(told->cost, static_cast<long>(2 * period));
    }
    // And the output plays on after the last: ticks through the last two seconds.
    EXPECT_GE(std::count_if(played.ticks.begin(), played.ticks.end(), [](std::size_t t) { return t > 8u * 48000u; }), 20);
    EXPECT_EQ(count_of(log.text(), "[wasapi] busy"), 0);
  }
}

// Keeps the first channel of every input buffer.
class InputRecorder : public AudioCallbackInterface {
 public:
  void audioInputCallback(const core::AudioInfo&, const core::AudioInterleavedBuffer& input) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::uint32_t f = 0; f < input.frames; ++f) samples_.push_back(input.data[f * input.channels]);
  }
  void audioOutputCallback(const core::AudioInfo&, core::AudioBuffer&) override {}
  std::vector<float> samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }

 private:
  std::mutex mutex_;
  std::vector<float> samples_;
};

TEST_F(AlsaCardTest, OverrunsCostAtMostTwoPeriodsAndCaptureGoesOn) {
  constexpr std::uint32_t kPeriod = 480;  // 10 ms, in both modes here
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    AlsaTestCard card;
    pw::testing::add_alsa_endpoint(L"card:in", L"Test card", pw::eCapture, "plug:'" + card.pcm() + "'", card.pcm(),
                                   card.node());
    yoreva::testing::LogCapture log;
    auto device = std::make_unique<WasapiDevice>(endpoint(L"card:in"), exclusive);
    ASSERT_TRUE(device->GetDefaultFormat());
    InputRecorder recorder;
    auto stream = std::make_unique<WasapiStream>(exclusive, device.get(), device->GetDefaultFormat(), nullptr, nullptr,
                                                 exclusive ? 100000 : 0, 0);
    ASSERT_EQ(stream->GetInputStatus().state, 1);
    stream->SetCallback(&recorder);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= 3; ++k) {
      std::this_thread::sleep_until(start + k * 1500ms);
      card.overrun();
      ASSERT_TRUE(FakeEngine::eventually([&] { return !card.overrun_pending(); })) << "the card records again after overrun " << k - 1;
    }
    std::this_thread::sleep_until(start + 6s);
    stream.reset();

    // The card's frame counter as the stream delivered it: each jump is what an overrun lost.
    const std::vector<float> samples = recorder.samples();
    std::vector<std::pair<std::size_t, long>> jumps;  // where, and the frames lost
    for (std::size_t i = 1; i < samples.size(); ++i) {
      const long lost = (AlsaTestCard::ramp_frame(samples[i]) - AlsaTestCard::ramp_frame(samples[i - 1]) - 1 + 4800) % 4800;
      if (lost != 0) jumps.emplace_back(i, lost);
    }
    EXPECT_GE(samples.size(), 5u * 48000u);  // six seconds, less what the overruns cost
    // Each overrun the card reported, the three told and any that a loaded machine adds, has its
    // Warning, and nothing is lost but at them.
    EXPECT_GE(card.xruns(), 3);
    EXPECT_EQ(count_of(log.text(), "[wasapi] Overrun on"), card.xruns());
    EXPECT_LE(jumps.size(), static_cast<std::size_t>(card.xruns()));
    // At each overrun the stream starts the card again at once, without waiting on it, and loses
    // at most two periods besides the frames the card's clock ran while the stream started it
    // (as long as a loaded machine keeps the thread from running).
    const std::vector<AlsaTestCard::Restart> restarts = card.restarts();
    EXPECT_GE(restarts.size(), 3u);
    for (const auto& [at, lost] : jumps) {
      const long first = AlsaTestCard::ramp_frame(samples[at]);
      SCOPED_TRACE(first);
      const auto restart = std::find_if(restarts.begin(), restarts.end(),
                                        [&](const AlsaTestCard::Restart& r) { return std::labs(r.frame - first) <= 1; });
      ASSERT_NE(restart, restarts.end()) << "frames lost without an overrun";
      EXPECT_EQ(restart->waits, 0);
      EXPECT_LE(lost - restart->took, static_cast<long>(2 * kPeriod)) << lost << " lost, " << restart->took << " while starting";
    }
    // And capture goes on after the last: a second and more of it.
    EXPECT_GT(samples.size(), jumps.back().first + 48000);
  }
}

TEST_F(AlsaCardTest, TenChannelCardOpensExclusiveAtTenWithTheMixInTheFirstTwo) {
  AlsaTestCard card(10);
  add_card(card);
  auto device = std::make_unique<WasapiDevice>(endpoint(kId), true);
  ASSERT_TRUE(device->GetDefaultFormat());
  EXPECT_EQ(device->GetDefaultFormat()->GetFormat()->nChannels, 10);
  TickEngine engine;
  auto stream = std::make_unique<WasapiStream>(true, nullptr, nullptr, device.get(), device->GetDefaultFormat(), 0, 100000);
  ASSERT_EQ(stream->GetOutputStatus().state, 1);
  EXPECT_EQ(stream->GetInfo().output_channels, 10);
  stream->SetCallback(&engine);
  ASSERT_TRUE(FakeEngine::eventually([&] { return card.played_frames() > 24000; }));
  stream.reset();
  const std::vector<float> played = card.played();
  bool heard = false;
  for (std::size_t f = 0; f < played.size() / 10; ++f) {
    const float* frame = &played[f * 10];
    heard = heard || frame[0] != 0.0f;
    ASSERT_EQ(frame[0], frame[1]) << f;
    for (int c = 2; c < 10; ++c) ASSERT_EQ(frame[c], 0.0f) << f << " " << c;
  }
  EXPECT_TRUE(heard);
}

class AlsaCardModelTest : public AlsaCardTest {
 protected:
  void TearDown() override {
    {
      AudioDriverLock lock(model);
      model.Stop(lock);
      model.Finalize(lock);
    }
    AlsaCardTest::TearDown();
  }
  void start_on_card() {
    AudioDriverLock lock(model);
    streams = model.ConnectStream(lock, [this](AudioStream* s) {
      if (s) s->SetCallback(&engine);
    });
    boost::property_tree::ptree settings;
    settings.put("output.status", "enabled");
    settings.put("output.id", "card:out");
    settings.put("output.name", "Test card");
    model.LoadSettings(lock, settings);
    model.Initialize(lock);
    model.Start(lock);
  }
  WasapiDriverModel model{true};
  TickEngine engine;
  boost::signals2::scoped_connection streams;
};

TEST_F(AlsaCardModelTest, ACardThatGoesStopsQuietlyAndIsReopenedWhenItComesBack) {
  AlsaTestCard card;
  add_card(card);
  yoreva::testing::LogCapture log;
  start_on_card();
  auto sounding = [&] {
    const std::size_t before = card.played_frames();
    return FakeEngine::eventually([&] { return card.played_frames() > before + 4800; });
  };
  ASSERT_TRUE(sounding());

  card.unplug();
  ASSERT_TRUE(FakeEngine::eventually([&] {
    // Looked up once: the card's removal may take the endpoint away between two lookups.
    const pw::ComPtr<pw::IMMDevice> device = endpoint(kId);
    pw::DWORD state = 0;
    return device == nullptr || (device->GetState(&state), state != pw::DEVICE_STATE_ACTIVE);
  }));
  std::this_thread::sleep_for(1500ms);  // a second and more of periods that would each have failed
  const std::size_t gone_at = card.played_frames();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(card.played_frames(), gone_at);
  EXPECT_EQ(count_of(log.text(), "[wasapi] The output device is gone"), 1);
  EXPECT_EQ(count_of(log.text(), "[wasapi] busy"), 0);
  EXPECT_EQ(model.GetOutputStatus().state, 2);

  card.plug();
  ASSERT_TRUE(FakeEngine::eventually([&] { return model.GetOutputStatus().state == 1; }));
  ASSERT_TRUE(sounding());
}

TEST_F(AlsaCardModelTest, ABusyCardIsReportedAsInUse) {
  AlsaTestCard card;
  add_card(card);
  card.set_busy(true);
  yoreva::testing::LogCapture log;
  start_on_card();
  const AudioDeviceStatus status = model.GetOutputStatus();
  EXPECT_EQ(status.state, 2);
  EXPECT_EQ(status.hr, pw::AUDCLNT_E_DEVICE_IN_USE);
  EXPECT_EQ(count_of(log.text(), "is in use by another program: Device or resource busy"), 1);
  AudioDriverLock lock(model);
  EXPECT_TRUE(model.GetOutputFormatList(lock).empty());
}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
