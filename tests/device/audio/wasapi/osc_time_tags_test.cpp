// The time tags of the OSC output against the tests' sound card, which plays in real time and
// tells when each frame it played was played out: an icon hit again and again plays its click,
// and each /yoreva/hit bundle that oscdump receives is tagged within 5 ms of the moment its
// click's first frame was played, on the exclusive and the shared stream alike. There are as
// many hits as clicks played.
#include "core/engine/Core.h"
#include "core/engine/PerformanceEvents.h"
#include "core/engine/SceneSession.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "device/audio/wasapi/WasapiDriverModel.h"
#include "device/audio/wasapi/YorevaWasapiStream.h"
#include "device/osc/OscOutput.h"

#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "device/audio/wasapi/WasapiTestSupport.h"
#include "support/AlsaTestCard.h"
#include "support/OscPeers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace yoreva::device::audio::wasapi {
namespace {

using yoreva::testing::AlsaTestCard;
namespace pw = platform::wasapi;
using yoreva::testing::OscDump;
using yoreva::testing::OscLine;

constexpr std::uint32_t kRate = 48000;

// Makes a mono sound of `frames` samples, the first `loud` at `value` and the rest zero. The click
// below is 4800 frames with 960 loud ones, that is 20 ms of sound followed by 80 ms of silence.
std::shared_ptr<core::SoundResource> Sound(std::uint32_t frames, float value, std::uint32_t loud) {
  auto s = core::make_sound_resource(core::ResourceEntry(nullptr, L"files/click.wav"));
  s->audio = core::AudioData::allocate(kRate, 1, frames);
  for (std::uint32_t i = 0; i < frames; ++i) s->audio.samples[i] = i < loud ? value : 0.0f;
  return s;
}

// The first frame of each click in what the card played: loud after at least 50 ms of silence.
std::vector<std::size_t> Onsets(const std::vector<float>& played, unsigned channels) {
  std::vector<std::size_t> onsets;
  // Starts at a full second of silence, so a click on the very first frame played still counts as
  // an onset.
  std::size_t quiet = kRate;
  for (std::size_t f = 0; f < played.size() / channels; ++f) {
    // The samples are interleaved, and only the first channel of each frame is looked at.
    if (std::abs(played[f * channels]) > 0.05f) {
      // The limit is 2400 frames. Later frames of the same click find the counter at zero or close
      // to it and add no second onset.
      if (quiet >= kRate / 20) onsets.push_back(f);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return onsets;
}

// Converts a steady clock time in nanoseconds to NTP seconds by reading both clocks together and
// applying the distance from now to the wall time. A moment two seconds ago gives the current NTP
// time minus 2. The constant is the number of seconds from 1900, where NTP counts from, to 1970.
double NtpOfSteady(std::int64_t steady) {
  const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // The subtraction is done on integers, so only a small difference is rounded. The sum, near 4e9,
  // still resolves to under a microsecond as a double, far finer than the 5 ms being tested.
  return wall + 2208988800.0 + static_cast<double>(steady - now.count()) * 1e-9;
}

class OscTimeTagsTest : public testing::VirtualAudioTest {};

TEST_F(OscTimeTagsTest, EachHitIsTaggedWithin5msOfTheMomentItsFrameIsPlayedOut) {
  // Everything is built anew for each mode, so the hits and clicks of one pass cannot be counted
  // in the other.
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    yoreva::testing::TempDir dir;
    OscDump dump(yoreva::testing::FreeUdpPort(), dir.path());
    ASSERT_TRUE(dump.ready());
    AlsaTestCard card;
    pw::testing::add_alsa_endpoint(L"card:out", L"Test card", pw::eRender, "plug:'" + card.pcm() + "'", card.pcm(),
                                   card.node());
    auto device = std::make_unique<WasapiDevice>(testing::endpoint(L"card:out"), exclusive);
    ASSERT_TRUE(device->GetDefaultFormat());
    // The stream is given a bare pointer to the device, so the device is declared first and
    // outlives it.
    auto stream = std::make_unique<WasapiStream>(exclusive, nullptr, nullptr, device.get(), device->GetDefaultFormat(), 0,
                                                 exclusive ? 100000 : 0);
    ASSERT_EQ(stream->GetOutputStatus().state, 1);
    ASSERT_GT(stream->GetOutputLatency(), 0u);
    const auto rate = static_cast<unsigned>(stream->GetInfo().output_sample_rate);

    core::testing::RealAudioLayers layers;
    core::Config config;
    const std::shared_ptr<core::Core> engine = core::Core::create(config);
    // The engine too gets a bare pointer, which has to be taken back before the stream is
    // destroyed at the end of the pass.
    engine->setAudioStream(stream.get());
    const auto model = core::Model::create(engine);
    const auto scene = core::Model::add_new_scene(model, nullptr, L"Clicks");
    {
      core::ItemLock lock(*scene->loop);
      scene->loop->set_loop_data(lock, core::Loop::LoopData{4, 1, 120.0f});
      scene->loop->set_sound(lock, Sound(2 * kRate, 0, 0), {0, -1});  // silence
    }
    auto icon = core::Icon::create(model);
    {
      core::ItemLock lock(*icon);
      icon->set_image(lock, core::fixtures::picture(16, 16));
      icon->set_position(lock, {0, 0, 100, 100});
      icon->set_sound(lock, Sound(kRate / 10, 0.5f, kRate / 50), {0, -1});
      // Prepared at the rate the stream really runs at, which need not be the 48 kHz the click was
      // made at.
      icon->prepare_audio(lock, rate);
    }
    scene->add_icon(icon);

    device::osc::OscOutput output(engine->performance_events());
    core::SessionReports reports(engine->performance_events());
    output.start("127.0.0.1", dump.port());
    // Waits up to five seconds for the events to be enabled. A click played before that would have
    // no hit to match it, and the counts compared below would differ.
    for (int i = 0; i < 500 && !engine->performance_events()->enabled(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto session = core::SceneSession::create(engine, scene);
    engine->setSession(core::ui_thread_tag{}, session);
    reports.follow(core::ui_thread_tag{}, session);
    {
      core::Session::Lock lock(*session);
      session->command_play(lock);
    }
    core::fixtures::Motion still;
    icon->frame_update(1, still.diff);
    // A hit every 300 ms for three seconds, each heard on the icon's next eighth note.
    for (int i = 0; i < 10; ++i) {
      {
        core::ItemLock lock(*icon);
        icon->latch_hit(lock);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Leaves time for the last latched hit to sound before the session is taken away.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reports.follow(core::ui_thread_tag{}, nullptr);
    // The order matters: first the session goes, then the engine lets go of the stream, and only
    // then is the stream destroyed.
    engine->setSession(core::ui_thread_tag{}, nullptr);
    engine->setAudioStream(nullptr);
    stream.reset();
    ASSERT_TRUE(dump.Wait([](const std::vector<OscLine>& lines) {
      int hits = 0;
      for (const auto& l : lines) hits += l.path == "/yoreva/hit";
      // This only shows that the bundles are arriving; the exact number is compared with the
      // clicks further down.
      return hits >= 8;
    }));
    output.stop();

    const std::vector<float> played = card.played();
    const std::vector<std::size_t> onsets = Onsets(played, card.channels());
    const std::vector<OscLine> hits = dump.lines("/yoreva/hit");
    // Hits and onsets are paired by index below, so unequal counts must stop the test here: one
    // missing click would shift every later pair.
    ASSERT_EQ(hits.size(), onsets.size()) << "hits sent and clicks played";
    for (std::size_t i = 0; i < hits.size(); ++i) {
      // Gives the steady clock time at which the card played this frame out; a value that is not
      // positive cannot be compared and ends the test.
      const std::int64_t out_at = card.played_at(onsets[i], rate);
      ASSERT_GT(out_at, 0);
      EXPECT_NEAR(hits[i].time, NtpOfSteady(out_at), 0.005) << "hit " << i;
    }
  }
}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
