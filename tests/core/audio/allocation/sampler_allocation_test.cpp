// What a sampler's audio thread allocates and frees: nothing, also when a track that holds heap
// objects ends there; what it held is freed by the release queue's drain.
#include "core/audio/AudioSampler.h"
#include "core/audio/AudioThread.h"
#include "core/audio/ReleaseQueue.h"

#include "support/CountedAllocations.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace yoreva::core
