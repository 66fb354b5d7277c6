// What a sampler's audio thread allocates and frees: nothing, also when a track that holds heap
// objects ends there; what it held is freed by the release queue's drain.
#include "core/audio/AudioSampler.h"
#include "core/audio/AudioThread.h"
#include "core/audio/ReleaseQueue.h"

#include "support/CountedAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace yoreva::core {
namespace {

AudioData constant_sound(std::int32_t channels, std::int32_t frames, std::int32_t rate = 44100) {
  AudioData data = AudioData::allocate(static_cast<std::uint32_t>(rate), static_cast<std::uint32_t>(channels),
                                       static_cast<std::uint32_t>(frames));
  for (std::int32_t i = 0; i < channels * frames; ++i) data.samples[i] = 1.0f + static_cast<float>(i % channels);
  return data;
}

struct Counts {
  std::size_t allocations = 0;
  std::size_t frees = 0;
};

// Runs `work` on a new thread marked as the audio thread, with what is allocated and freed
// meanwhile counted (the calling thread waits for it, and the executable runs no other).
template <class Work>
Counts OnTheAudioThread(Work work) {
  Counts counts;
  std::thread audio([&] {
    audio_thread::mark();
    const yoreva::testing::CountedAllocations counted;
    work();
    counts = {counted.allocations(), counted.frees()};
  });
  audio.join();
  return counts;
}

// A track whose functions and owner hold heap objects, played on the audio thread until its end
// there however it ends, frees nothing on that thread: the objects are freed by the drain.
TEST(SamplerAllocation, ATrackEndingOnTheAudioThreadFreesNothingThere) {
  enum class Ends { AtItsEnd, Stopped, DroppedForANewerOne, ByAnEndThatClears };
  for (const Ends ends : {Ends::AtItsEnd, Ends::Stopped, Ends::DroppedForANewerOne, Ends::ByAnEndThatClears}) {
    SCOPED_TRACE(static_cast<int>(ends));
    release::drain();
    const std::shared_ptr<AudioSampler> sampler = AudioSampler::create();
    const AudioData sound = constant_sound(1, ends == Ends::AtItsEnd ? 100 : 10000);
    // Each function owns a reference and a capture too large for std::function's own room.
    auto gain_held = std::make_shared<int>(1);
    auto progress_held = std::make_shared<int>(2);
    auto end_held = std::make_shared<int>(3);
    auto owner = std::make_shared<int>(4);
    const std::vector<std::weak_ptr<int>> held{gain_held, progress_held, end_held, owner};
    std::array<char, 64> large{};
    AudioSampler* raw = sampler.get();
    const bool clear = ends == Ends::ByAnEndThatClears;
    int progress_calls = 0;
    AudioSampler::PlayHandle handle = sampler->add_track(
        sound, 0, [kept = std::move(gain_held), large] { return AudioVolume::Gain{1.0f, 1.0f + large[0]}; },
        [kept = std::move(progress_held), large, &progress_calls](AudioSampler::AudioTrackObject&, int) {
          progress_calls += 1 + large[1];
        },
        [kept = std::move(end_held), large, raw, clear](AudioSampler::AudioTrackObject&) {
          if (clear && large[2] == 0) raw->clear();
        },
        std::move(owner));
    ASSERT_NE(handle.id, 0);
    if (ends == Ends::DroppedForANewerOne) {
      sampler->set_mode(PhonicMode::Mono);
      ASSERT_NE(sampler->add_track(sound, 0).id, 0);
    }
    if (ends == Ends::Stopped || ends == Ends::ByAnEndThatClears) handle.stop();

    AudioBuffer buffer;
    buffer.Resize(2, 256);
    const Counts counts = OnTheAudioThread([&] {
      for (int i = 0; i < 2; ++i) {
        buffer.clear();
        sampler->process(buffer);
      }
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(progress_calls, ends == Ends::AtItsEnd ? 1 : 0);
    for (const auto& weak : held) EXPECT_FALSE(weak.expired()) << "the queue holds it";
    EXPECT_GE(release::drain(), held.size());
    for (const auto& weak : held) EXPECT_TRUE(weak.expired()) << "the drain freed it";
  }
}

// The mono fade-out of a sampler that never faded before allocates nothing on the audio thread,
// and its samples are those of the stored envelope it once had: gains (l - i) / l over the
// l = rate * 10 ms frames (truncated), for every layout of sound and output, across buffers.
TEST(SamplerAllocation, AMonoFadeAllocatesNothingAndFollowsTheStoredEnvelopeOfOld) {
  struct Case {
    std::int32_t rate;
    std::int32_t sound_channels;
    std::uint32_t output_channels;
    std::uint32_t frames;  // per buffer
    // What a frame of gain 1 gives in the first and the second row.
    float first;
    float second;
  };
  const Case cases[] = {
      {44100, 1, 2, 128, 1.0f, 1.0f}, {48000, 2, 2, 256, 1.0f, 2.0f},
      {22050, 1, 1, 100, 1.0f, 0.0f},  // 220.5 frames: 220
      {11025, 2, 1, 64, 1.5f, 0.0f},   // the mean of 1 and 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::shared_ptr<AudioSampler> sampler = AudioSampler::create();
    sampler->set_mode(PhonicMode::Mono);
    const AudioData fading = constant_sound(c.sound_channels, 100000, c.rate);
    AudioData silent = AudioData::allocate(static_cast<std::uint32_t>(c.rate), 1, 100000);
    for (std::int32_t i = 0; i < silent.frames; ++i) silent.samples[i] = 0.0f;
    ASSERT_NE(sampler->add_track(fading, 0).id, 0);

    // The envelope as the sampler once stored it.
    const float length = static_cast<float>(c.rate) * sampler->fade_ms() * 0.001f;
    const auto l = static_cast<std::size_t>(std::max(0.0f, length));
    std::vector<float> envelope(l);
    for (std::size_t i = 0; i < l; ++i) envelope[i] = static_cast<float>(l - i) / static_cast<float>(l);

    AudioBuffer buffer;
    buffer.Resize(c.output_channels, c.frames);
    const std::size_t buffers = l / c.frames + 2;
    std::vector<std::vector<float>> rows(c.output_channels, std::vector<float>(buffers * c.frames));
    const Counts counts = OnTheAudioThread([&] {
      buffer.clear();
      sampler->process(buffer);  // the first sound plays
      sampler->add_track(silent, 0);
      for (std::size_t b = 0; b < buffers; ++b) {
        buffer.clear();
        sampler->process(buffer);
        for (std::uint32_t r = 0; r < c.output_channels; ++r)
          std::copy(buffer.channel(r), buffer.channel(r) + c.frames, rows[r].begin() + b * c.frames);
      }
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    for (std::uint32_t r = 0; r < c.output_channels; ++r) {
      std::vector<float> expected(buffers * c.frames, 0.0f);
      for (std::size_t i = 0; i < l; ++i) expected[i] = (r == 0 ? c.first : c.second) * envelope[i];
      EXPECT_EQ(rows[r], expected) << "row " << r;
    }
    release::drain();
  }
}

}  // namespace
}  // namespace yoreva::core
