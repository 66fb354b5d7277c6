#include "core/audio/AudioSampler.h"

#include "common/util/LockHolds.h"
#include "support/WorkUnderLocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace yoreva::core {
namespace {

// A sound of `frames` frames whose every sample is `value` (channel c of a stereo sound gets
// value + c).
AudioData sound(std::int32_t channels, std::int32_t frames, float value = 1.0f, std::int32_t rate = 44100) {
  AudioData data = AudioData::allocate(static_cast<std::uint32_t>(rate), static_cast<std::uint32_t>(channels),
                                       static_cast<std::uint32_t>(frames));
  for (std::int32_t f = 0; f < frames; ++f)
    for (std::int32_t c = 0; c < channels; ++c) data.samples[f * channels + c] = value + static_cast<float>(c);
  return data;
}

// A zeroed stereo buffer of `frames` frames.
AudioBuffer stereo(std::uint32_t frames) {
  AudioBuffer b;
  b.Resize(2, frames);
  b.clear();
  return b;
}

class AudioSamplerTest : public ::testing::Test {
 protected:
  std::shared_ptr<AudioSampler> sampler = AudioSampler::create();
};

TEST_F(AudioSamplerTest, SixtyFifthSoundGetsAnEmptyHandleUntilATrackIsFree) {
  const AudioData long_sound = sound(1, 10000);
  std::vector<AudioSampler::PlayHandle> handles;
  for (int i = 0; i < 64; ++i) {
    handles.push_back(sampler->add_track(long_sound, 0));
    ASSERT_NE(handles.back().id, 0) << i;
  }
  for (std::size_t i = 1; i < handles.size(); ++i) EXPECT_GT(handles[i].id, handles[i - 1].id);
  AudioBuffer b = stereo(256);
  EXPECT_TRUE(sampler->process(b));
  EXPECT_FLOAT_EQ(b.channel(0)[0], 64.0f);

  const auto refused = sampler->add_track(long_sound, 0);
  EXPECT_EQ(refused.id, 0);
  EXPECT_TRUE(refused.sampler.expired());

  handles[10].stop();
  EXPECT_EQ(handles[10].id, 0);
  b.clear();
  sampler->process(b);  // retires the stopped track
  EXPECT_NE(sampler->add_track(long_sound, 0).id, 0);
}

TEST_F(AudioSamplerTest, SoundsWithoutSamplesAreNotStarted) {
  EXPECT_EQ(sampler->add_track(AudioData(), 0).id, 0);
  AudioBuffer b = stereo(16);
  EXPECT_FALSE(sampler->process(b));
}

TEST_F(AudioSamplerTest, StartOffsetDelaysTheSoundInsideTheNextBuffer) {
  sampler->add_track(sound(1, 1000, 0.25f), 100);
  AudioBuffer b = stereo(256);
  sampler->process(b);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b.channel(0)[i], 0.0f) << i;
  EXPECT_EQ(b.channel(0)[100], 0.25f);
  EXPECT_EQ(b.channel(1)[255], 0.25f);

  // An offset at or beyond the end of the buffer starts the sound at the next buffer's frame 0.
  auto later = AudioSampler::create();
  int position = -1;
  later->add_track(sound(1, 1000, 0.5f), 300, {}, [&](AudioSampler::AudioTrackObject&, int p) { position = p; });
  AudioBuffer first = stereo(256);
  later->process(first);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(first.channel(0)[255], 0.0f);
  AudioBuffer second = stereo(256);
  later->process(second);
  EXPECT_EQ(second.channel(0)[0], 0.5f);
  EXPECT_EQ(position, 256);
}

TEST_F(AudioSamplerTest, GainsAndChannelLayouts) {
  sampler->add_track(sound(1, 100, 0.8f), 0, [] { return AudioVolume::Gain{0.5f, 1.0f}; });
  AudioBuffer b = stereo(8);
  sampler->process(b);
  EXPECT_FLOAT_EQ(b.channel(0)[3], 0.4f);
  EXPECT_FLOAT_EQ(b.channel(1)[3], 0.8f);

  auto s = AudioSampler::create();
  s->add_track(sound(2, 100, 1.0f), 0, [] { return AudioVolume::Gain{0.5f, 0.25f}; });  // left 1, right 2
  s->add_track(sound(3, 100, 1.0f), 0);  // three channels: advances silently
  AudioBuffer c = stereo(8);
  s->process(c);
  EXPECT_FLOAT_EQ(c.channel(0)[0], 0.5f);
  EXPECT_FLOAT_EQ(c.channel(1)[0], 0.5f);
}

TEST_F(AudioSamplerTest, MonoOutputIsWrittenOnlyInItsOneRow) {
  std::vector<float> memory(512, -7.0f);
  std::fill(memory.begin(), memory.begin() + 256, 0.0f);
  AudioBuffer mono;
  mono.data = memory.data();
  mono.channels = 1;
  mono.frames = 256;
  mono.stride = 256;
  sampler->add_track(sound(1, 1000, 0.8f), 0, [] { return AudioVolume::Gain{0.5f, 1.0f}; });
  sampler->add_track(sound(2, 1000, 1.0f), 0);  // left 1, right 2
  EXPECT_TRUE(sampler->process(mono));
  EXPECT_FLOAT_EQ(memory[0], 0.8f * 0.75f + 1.5f);
  EXPECT_FLOAT_EQ(memory[255], 0.8f * 0.75f + 1.5f);
  for (std::size_t i = 256; i < memory.size(); ++i) ASSERT_EQ(memory[i], -7.0f) << i;
}

TEST_F(AudioSamplerTest, ShortSoundEndsInTheBufferThatPlaysItsLastFrame) {
  int ended = 0;
  sampler->add_track(sound(1, 50), 10, {}, {}, [&](AudioSampler::AudioTrackObject& t) {
    ++ended;
    EXPECT_EQ(t.position, 50);
  });
  AudioBuffer b = stereo(256);
  EXPECT_TRUE(sampler->process(b));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(b.channel(0)[59], 1.0f);
  EXPECT_EQ(b.channel(0)[60], 0.0f);
  b.clear();
  EXPECT_FALSE(sampler->process(b));
}

TEST_F(AudioSamplerTest, IsolatedModeRefusesWhileASoundPlays) {
  sampler->set_mode(PhonicMode::Isolated);
  // Queued in the same buffer before the first mix: all start.
  EXPECT_NE(sampler->add_track(sound(1, 300), 0).id, 0);
  EXPECT_NE(sampler->add_track(sound(1, 300), 0).id, 0);
  AudioBuffer b = stereo(256);
  sampler->process(b);
  EXPECT_EQ(b.channel(0)[0], 2.0f);
  EXPECT_EQ(sampler->add_track(sound(1, 300), 0).id, 0);
  b.clear();
  sampler->process(b);  // both end here
  EXPECT_NE(sampler->add_track(sound(1, 300), 0).id, 0);
}

TEST_F(AudioSamplerTest, MonoModeFadesThePlayingSoundAndPlaysOnlyTheNewest) {
  sampler->set_mode(PhonicMode::Mono);
  int first_ended = 0;
  int dropped_ended = 0;
  sampler->add_track(sound(1, 100000, 1.0f), 0, {}, {}, [&](AudioSampler::AudioTrackObject&) { ++first_ended; });
  AudioBuffer b = stereo(256);
  sampler->process(b);

  auto dropped = [&](AudioSampler::AudioTrackObject&) { ++dropped_ended; };
  sampler->add_track(sound(1, 100000, 10.0f), 0, {}, {}, dropped);
  sampler->add_track(sound(1, 100000, 100.0f), 0, {}, {}, dropped);
  sampler->add_track(sound(1, 100000, 0.0f), 0);  // the newest: silent, so the fade shows alone
  std::vector<float> left;
  for (int buffers = 0; buffers < 2; ++buffers) {
    b.clear();
    sampler->process(b);
    left.insert(left.end(), b.channel(0), b.channel(0) + 256);
  }
  // 10 ms at 44.1 kHz: 441 frames, value i = (441 - i) / 441.
  EXPECT_FLOAT_EQ(left[0], 1.0f);
  EXPECT_FLOAT_EQ(left[100], 341.0f / 441.0f);
  EXPECT_FLOAT_EQ(left[440], 1.0f / 441.0f);
  EXPECT_EQ(left[441], 0.0f);
  EXPECT_EQ(first_ended, 1);
  EXPECT_EQ(dropped_ended, 0);
}

TEST_F(AudioSamplerTest, StopAndClear) {
  int ended = 0;
  auto on_end = [&](AudioSampler::AudioTrackObject&) { ++ended; };
  auto handle = sampler->add_track(sound(1, 10000), 0, {}, {}, on_end);
  AudioBuffer b = stereo(64);
  sampler->process(b);
  handle.stop();
  EXPECT_EQ(ended, 0);
  b.clear();
  sampler->process(b);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(b.channel(0)[0], 0.0f) << "a stopped track is not mixed again";

  sampler->add_track(sound(1, 10000), 0, {}, {}, on_end);
  sampler->add_track(sound(1, 10000), 0, {}, {}, on_end);
  sampler->process(b);
  sampler->clear();
  b.clear();
  EXPECT_FALSE(sampler->process(b));
  EXPECT_EQ(ended, 1);
  for (int i = 0; i < 64; ++i) ASSERT_NE(sampler->add_track(sound(1, 10), 0).id, 0) << i;

  // A handle outliving its sampler stops nothing.
  AudioSampler::PlayHandle orphan = handle;
  orphan.id = 12345;
  sampler.reset();
  orphan.stop();
  EXPECT_EQ(orphan.id, 0);
}

// A stopped track is not heard again, mixed or not, and its owner can still take it out, without
// its functions, until the mix that retires it.
TEST_F(AudioSamplerTest, StoppedTracksAreSilentAndStayRemovableUntilRetired) {
  struct Case {
    bool mixed_first;
    bool removed;
    int ended;
  };
  const Case cases[] = {{false, false, 1}, {false, true, 0}, {true, false, 1}, {true, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mixed first " << c.mixed_first << ", removed " << c.removed);
    auto s = AudioSampler::create();
    int ended = 0;
    int progress = 0;
    auto handle = s->add_track(sound(1, 10000), 0, {}, [&](AudioSampler::AudioTrackObject&, int) { ++progress; },
                               [&](AudioSampler::AudioTrackObject&) { ++ended; });
    AudioBuffer b = stereo(64);
    if (c.mixed_first) s->process(b);
    const int mixed = progress;
    handle.stop();
    EXPECT_EQ(handle.id, 0);
    if (c.removed) handle.remove();
    int heard = 0;
    for (int i = 0; i < 3; ++i) {
      b.clear();
      s->process(b);
      for (std::uint32_t f = 0; f < b.frames; ++f) heard += b.channel(0)[f] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(progress, mixed);
    // The track is free again.
    std::size_t started = 0;
    for (std::size_t i = 0; i < AudioSampler::kTracks; ++i) started += s->add_track(sound(1, 10), 0).id != 0 ? 1 : 0;
    EXPECT_EQ(started, AudioSampler::kTracks);
  }
}

TEST_F(AudioSamplerTest, RemovedTrackEndsAtOnceWithoutItsFunctions) {
  int calls = 0;
  auto progress = [&](AudioSampler::AudioTrackObject&, int) { ++calls; };
  auto on_end = [&](AudioSampler::AudioTrackObject&) { ++calls; };
  AudioBuffer b = stereo(64);
  // Playing, and still queued.
  auto playing = sampler->add_track(sound(1, 10000), 0, {}, progress, on_end);
  sampler->process(b);
  calls = 0;
  auto queued = sampler->add_track(sound(1, 10000), 0, {}, progress, on_end);
  auto kept = sampler->add_track(sound(1, 10000, 0.5f), 0);
  playing.remove();
  queued.remove();
  EXPECT_EQ(playing.id, 0);
  EXPECT_EQ(queued.id, 0);
  b.clear();
  EXPECT_TRUE(sampler->process(b));
  EXPECT_EQ(calls, 0);
  EXPECT_FLOAT_EQ(b.channel(0)[0], 0.5f) << "only the kept track is mixed";
  // Both tracks are free again: with the kept one, 64 play.
  for (int i = 0; i < 63; ++i) ASSERT_NE(sampler->add_track(sound(1, 10), 0).id, 0) << i;
  EXPECT_EQ(sampler->add_track(sound(1, 10), 0).id, 0);
}

TEST_F(AudioSamplerTest, EndFunctionMayClearTheSampler) {
  AudioSampler* raw = sampler.get();
  sampler->add_track(sound(1, 10), 0, {}, {}, [raw](AudioSampler::AudioTrackObject&) { raw->clear(); });
  sampler->add_track(sound(1, 1000), 0);
  AudioBuffer b = stereo(64);
  EXPECT_TRUE(sampler->process(b));
  b.clear();
  EXPECT_FALSE(sampler->process(b));
}

// The sampler's locks count their holds like the items' locks: slow work that a track's function
// does during a mix is recorded with the sampler's lock, and a track dropped for a newer one in
// mono mode lets go of what its functions hold with both locks held.
TEST_F(AudioSamplerTest, WorkUnderTheSamplersLocksIsRecorded) {
  sampler->add_track(sound(1, 1000), 0, {},
                     [](AudioSampler::AudioTrackObject&, int) { lock_holds::note_work("drawing"); });
  AudioBuffer b = stereo(64);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { sampler->process(b); }), "drawing under the sampler's lock, 1 time");

  struct Noted {
    int& holds;
    ~Noted() {
      holds = lock_holds::held();
      lock_holds::note_work("freeing");
    }
  };
  int holds = 0;
  sampler->clear();
  sampler->set_mode(PhonicMode::Mono);
  std::shared_ptr<Noted> noted(new Noted{holds});
  sampler->add_track(sound(1, 1000), 0, [kept = std::move(noted)] { return AudioVolume::Gain{1.0f, 1.0f}; });
  sampler->add_track(sound(1, 1000), 0);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { sampler->process(b); }), "freeing under the sampler's lock, 1 time");
  EXPECT_EQ(holds, 2);
}

TEST_F(AudioSamplerTest, AddsStopsAndClearsFromAnotherThreadWhileMixing) {
  // Every sample of the sound is 1 on the left and 2 on the right: whatever mixes, each output
  // sample is a sum of at most 64 such values, faded or not.
  const AudioData short_sound = sound(2, 300);
  std::atomic<bool> done{false};
  std::atomic<int> buffers{0};
  std::atomic<int> mixed_with_sound{0};
  std::atomic<int> bad_samples{0};
  std::mutex ends_mutex;
  std::vector<std::int32_t> started, ended;
  std::thread audio([&] {
    AudioBuffer b = stereo(128);
    while (!done) {
      b.clear();
      if (sampler->process(b)) ++mixed_with_sound;
      ++buffers;
      for (std::uint32_t i = 0; i < b.frames; ++i) {
        const float l = b.channel(0)[i], r = b.channel(1)[i];
        if (!(l >= 0.0f && l <= 64.0f && r >= 0.0f && r <= 128.0f)) ++bad_samples;
      }
    }
  });
  for (int i = 0; i < 3000; ++i) {
    // Now and then the mixing thread must have mixed a buffer, so that the two interleave.
    if (i % 50 == 0) {
      const int seen = buffers.load();
      while (buffers.load() == seen) std::this_thread::yield();
    }
    sampler->set_mode(i % 3);
    auto handle = sampler->add_track(short_sound, static_cast<std::uint64_t>(i % 200), {}, {},
                                     [&](AudioSampler::AudioTrackObject& track) {
                                       std::lock_guard<std::mutex> lock(ends_mutex);
                                       ended.push_back(track.id);
                                     });
    if (handle.id != 0) {
      std::lock_guard<std::mutex> lock(ends_mutex);
      started.push_back(handle.id);
    }
    if (i % 5 == 0) handle.stop();
    if (i % 97 == 0) sampler->clear();
  }
  done = true;
  audio.join();
  // Every sound still playing finishes.
  AudioBuffer b = stereo(128);
  for (int i = 0; i < 20 && sampler->process(b); ++i) b.clear();

  EXPECT_GT(mixed_with_sound.load(), 0);
  EXPECT_EQ(bad_samples.load(), 0);
  // Each end function ran once, for a sound that was started; none ran for a sound that never was.
  std::sort(started.begin(), started.end());
  std::sort(ended.begin(), ended.end());
  EXPECT_FALSE(ended.empty());
  EXPECT_EQ(std::adjacent_find(ended.begin(), ended.end()), ended.end()) << "an end function ran twice";
  EXPECT_TRUE(std::includes(started.begin(), started.end(), ended.begin(), ended.end()));
  // No track was lost: all 64 are free again.
  sampler->set_mode(0);
  std::vector<AudioSampler::PlayHandle> handles;
  for (std::size_t i = 0; i < AudioSampler::kTracks; ++i) handles.push_back(sampler->add_track(short_sound, 0));
  for (const auto& h : handles) EXPECT_NE(h.id, 0);
  EXPECT_EQ(sampler->add_track(short_sound, 0).id, 0);
}

}  // namespace
}  // namespace yoreva::core
