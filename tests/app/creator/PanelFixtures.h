#pragma once
// What the tests of the creator's panels share: the program's layouts (ProjectFixtures.h), a
// quantize pattern and the stopping of a panel's sound preview.
#include "app/component/WaveView.h"
#include "core/audio/AudioSampler.h"
#include "core/audio/AudioThread.h"
#include "core/audio/ReleaseQueue.h"
#include "core/function/ItemValues.h"
#include "support/WxTestApp.h"
#include "tests/app/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace yoreva::app::testing {

// A pattern of `length` ticks with the ticks of `set` on.
inline core::Quantize Pattern(int length, std::initializer_list<int> set) {
  core::Quantize q;
  q.bits.assign(static_cast<std::size_t>(length), false);
  for (int bit : set) q.bits[static_cast<std::size_t>(bit)] = true;
  return q;
}

// The yellow marks of the quantize grid at the foot of a waveform: the most runs of yellow along
// one of the rows of the marks' triangles in the view's front image.
inline int QuantizeMarks(const WaveView& wave) {
  const std::vector<std::vector<std::uint32_t>> image = wave.FrontPixels();
  const auto yellow = [](std::uint32_t p) { return (p >> 16 & 255) > 180 && (p >> 8 & 255) > 180 && (p & 255) < 90; };
  int most = 0;
  for (std::size_t y = image.size() > 6 ? image.size() - 6 : 0; y < image.size(); ++y) {
    int runs = 0;
    for (std::size_t x = 0; x < image[y].size(); ++x) {
      if (yellow(image[y][x]) && (x == 0 || !yellow(image[y][x - 1]))) ++runs;
    }
    most = std::max(most, runs);
  }
  return most;
}

// However a panel's sound preview was stopped and whether a buffer was mixed in between (the audio
// stream may be stopped), nothing of it is heard once stopped and no end function reaches a panel
// that has gone. `make` gives a new panel, bound to an item or loop whose sound is prepared at
// 44100 Hz, previewing on `sampler`; the check holds the panel's waveform marker, which only the
// preview's functions move.
template <class Make>
void CheckStoppedPreviews(Make make, core::AudioSampler& sampler) {
  struct Case {
    const char* steps;  // p: start the preview, s: stop it, m: mix a buffer, d: destroy the panel
    std::optional<float> marker;  // where the marker stays after further buffers
  };
  const Case cases[] = {
      {"pmd", 64.0f / 4410.0f},
      {"pmsd", 64.0f / 4410.0f},  // the stopped track leaves with the panel, its end unheard
      {"pspd", std::nullopt},     // a track stopped before any mix ends harmlessly
      {"psm", std::nullopt},      // a stop right after a start, before the next mix
  };
  core::AudioBuffer buffer;
  buffer.Resize(2, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    auto* panel = make();
    const std::shared_ptr<WaveView::PlayMarker> marker = panel->wave_view()->play_marker();
    bool destroyed = false;
    for (const char* step = c.steps; *step; ++step) {
      if (*step == 'p') panel->StartPreview();
      if (*step == 's') panel->StopPreview();
      if (*step == 'm') {
        buffer.clear();
        sampler.process(buffer);
      }
      if (*step == 'd') {
        panel->Destroy();
        destroyed = true;
      }
    }
    int heard = 0;
    for (int i = 0; i < 3; ++i) {
      buffer.clear();
      sampler.process(buffer);
      for (std::uint32_t f = 0; f < buffer.frames; ++f) heard += buffer.channel(0)[f] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(marker->position(), c.marker);
    if (!destroyed) panel->Destroy();
    yoreva::testing::Pump();
  }
}

// A panel's sound preview mixed on the audio thread, as the program mixes it: the mixes there post
// nothing to the toolkit, yet the marker moves to what played and the track's end hides it,
// played out or stopped, from the GUI thread. The panel is bound to an item or loop whose sound
// of 4410 frames is prepared at 44100 Hz, previewing on `sampler`.
template <class Panel>
void CheckPreviewsMixedOnTheAudioThread(Panel& panel, core::AudioSampler& sampler) {
  WaveView& view = *panel.wave_view();
  // Mixes buffers of 441 frames on a thread marked as the audio thread; the refreshes that the
  // marker posted meanwhile.
  const auto mix_there = [&](int buffers) {
    yoreva::testing::Pump();  // no refresh of the marker is pending
    const int posted = view.posted_refreshes();
    std::thread audio([&] {
      core::audio_thread::mark();
      core::AudioBuffer buffer;
      buffer.Resize(2, 441);
      for (int i = 0; i < buffers; ++i) {
        buffer.clear();
        sampler.process(buffer);
      }
    });
    audio.join();
    return view.posted_refreshes() - posted;
  };
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "played out");
    panel.StartPreview();
    ASSERT_TRUE(panel.previewing());
    EXPECT_EQ(mix_there(2), 0);
    EXPECT_TRUE(yoreva::testing::PumpUntil([&] { return view.play_position() == std::optional<float>(0.2f); }));
    if (stopped) panel.StopPreview();
    EXPECT_EQ(mix_there(stopped ? 1 : 8), 0);
    EXPECT_TRUE(yoreva::testing::PumpUntil([&] { return !view.play_position(); })) << "the end hides the marker";
  }
  // What the audio thread let go of (the tracks' functions and owners, which hold the item).
  core::release::drain();
}

}  // namespace yoreva::app::testing
