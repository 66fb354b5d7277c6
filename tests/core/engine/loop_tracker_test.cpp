#include "core/engine/AudioLoopTracker.h"

#include "common/util/LockHolds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace yoreva::core {
namespace {

using LoopData = AudioLoopTracker::AudioLoopData;

constexpr std::uint32_t kTrackerRate = 44100;
// 2 bars of 4 beats at 120 bpm.
constexpr std::uint32_t kLoopFrames = 176400;

LoopData sampled_loop(std::int32_t bars, std::int32_t beats, std::uint32_t frames,
                      const std::shared_ptr<float[]>& samples) {
  LoopData loop;
  loop.bars = bars;
  loop.beats = beats;
  loop.tempo = 120;
  loop.sample_rate = kTrackerRate;
  loop.channels = 2;
  loop.frames = frames;
  loop.samples = samples;
  return loop;
}

// A steady stereo tone, so that the stretcher always has something to work on.
LoopData tone_loop(std::int32_t bars = 2, std::int32_t beats = 4, std::uint32_t frames = kLoopFrames) {
  std::shared_ptr<float[]> samples(new float[2 * static_cast<std::size_t>(frames)]);
  for (std::uint32_t i = 0; i < frames; ++i) samples[2 * i] = samples[2 * i + 1] = 0.5f * std::sin(0.0628f * i);
  return sampled_loop(bars, beats, frames, samples);
}

// Silence with a short burst at the start of every beat (120 bpm).
LoopData beat_loop() {
  std::shared_ptr<float[]> samples(new float[2 * static_cast<std::size_t>(kLoopFrames)]());
  for (std::uint32_t beat = 0; beat < 8; ++beat)
    for (std::uint32_t i = 0; i < 300; ++i) samples[2 * (beat * 22050 + i)] = 0.8f * std::sin(0.3f * i);
  return sampled_loop(2, 4, kLoopFrames, samples);
}

LoopData silent_loop(std::int32_t bars, std::int32_t beats, float tempo) {
  LoopData loop;
  loop.bars = bars;
  loop.beats = beats;
  loop.tempo = tempo;
  return loop;
}

AudioVolume::Gain unity() { return {1, 1}; }

// Plays the session's part: notes every tick and loop end with its frame in the whole output,
// and answers a loop end as a scene session does, with the same loop from tick 0.
class TrackerListener : public AudioLoopTracker::Listener {
 public:
  struct Event {
    TickData tick;
    std::int64_t frame;  // in the whole output
  };

  void on_tick(const TickData& tick) override { ticks.push_back({tick, buffer_start + tick.offset}); }
  void on_loop_end(int input_start, const TickData& tick) override {
    loop_ends.push_back({tick, buffer_start + tick.offset});
    input_starts.push_back(input_start);
    if (!restart) {
      tracker->stop();
      return;
    }
    TickData next = tick;
    next.tick = 0;
    tracker->restart(loop, static_cast<std::uint32_t>(input_start), next_loop, next, unity, unity, tempo);
  }

  AudioLoopTracker* tracker = nullptr;
  bool restart = true;
  LoopData loop;
  LoopData next_loop;
  float tempo = 120;
  std::int64_t buffer_start = 0;
  std::vector<Event> ticks;
  std::vector<Event> loop_ends;
  std::vector<int> input_starts;
};

struct Fixture {
  explicit Fixture(std::int32_t rate = kTrackerRate) : session(std::make_shared<TrackerListener>()) {
    tracker = std::make_unique<AudioLoopTracker>(nullptr, session);
    session->tracker = tracker.get();
    tracker->setAudioInfo(AudioInfo(0, 2, rate, rate));
  }

  // Starts `loop` followed by itself, played at `tempo`.
  void play(const LoopData& loop, float tempo, std::int64_t tick = 0) {
    session->loop = session->next_loop = loop;
    session->tempo = tempo;
    TickData start;
    start.global_tick = start.tick = tick;
    tracker->start(loop, loop, start, unity, unity);
    tracker->setTempo(tempo);
  }

  // Renders `count` buffers of `frames` frames as the audio layer does (fill again after a loop
  // end), keeping the left channel.
  void render(int count, std::uint32_t frames) {
    AudioBuffer out;
    AudioBuffer scratch;
    for (int b = 0; b < count; ++b) {
      out.Resize(2, frames);
      scratch.Resize(2, frames);
      out.clear();
      int repeats = 0;
      while (fill(out, scratch)) ASSERT_LT(++repeats, 100);
      left.insert(left.end(), out.channel(0), out.channel(0) + frames);
      session->buffer_start += frames;
    }
  }

  bool fill(AudioBuffer& out, AudioBuffer& scratch) {
    const bool end = tracker->FillAudioBuffer(out, scratch, session->tempo);
    most_stretched = std::max(most_stretched, tracker->last_fill_stretched());
    return end;
  }

  std::shared_ptr<TrackerListener> session;
  std::unique_ptr<AudioLoopTracker> tracker;
  std::vector<float> left;
  // The most output the stretcher made in one fill.
  std::uint64_t most_stretched = 0;
};

TEST(AudioLoopTracker, LengthAndTicksOfALoop) {
  struct Case {
    LoopData loop;
    std::int32_t rate;
    std::uint32_t frames;
    std::uint64_t ticks;
    float base_tempo;
    bool running;
  };
  const Case cases[] = {
      {silent_loop(4, 4, 120), 44100, 352800, 384, 120, true},
      {silent_loop(4, 4, 120), 48000, 384000, 384, 120, true},
      {silent_loop(1, 4, 0), 44100, 0, 96, 0, false},  // no sound and no tempo: no loop
      {tone_loop(2, 4, kLoopFrames), 48000, kLoopFrames, 192, 120, true},  // the sound decides
      {tone_loop(2, 4, 88200), 44100, 88200, 192, 240, true},
      {silent_loop(0, 4, 120), 44100, 0, 1, 120, false},  // no beats: one tick per loop
  };
  for (const Case& c : cases) {
    Fixture f(c.rate);
    f.tracker->start(c.loop, LoopData(), TickData{}, unity, unity);
    EXPECT_EQ(f.tracker->output_length(), c.frames) << c.rate;
    EXPECT_EQ(f.tracker->ticks_per_loop(), c.ticks);
    EXPECT_FLOAT_EQ(f.tracker->base_tempo(), c.base_tempo);
    EXPECT_EQ(f.tracker->running(), c.running);
  }
}

TEST(AudioLoopTracker, TempoRangeIsHalfToOneAndAHalfTimesTheLoopWithin1To300) {
  struct Case {
    float tempo;
    float low;
    float high;
  };
  const Case cases[] = {{120, 60, 180}, {100, 50, 150}, {500, 250, 300}, {1, 1, 1}, {99.5f, 50, 149}, {0, 1, 1}};
  for (const Case& c : cases) {
    Fixture f;
    f.tracker->start(silent_loop(1, 4, c.tempo), LoopData(), TickData{}, unity, unity);
    const auto range = f.tracker->tempoRange();
    EXPECT_EQ(range.first, c.low) << c.tempo;
    EXPECT_EQ(range.second, c.high) << c.tempo;
  }
}

// At ratio 1 every tick lies output_length / ticks_per_loop frames after the one before, and the
// ticks of every loop are reported once each, 0 to 191; tick 192 only ends the loop.
TEST(AudioLoopTracker, TicksAreEvenlySpacedAtTheLoopsOwnTempo) {
  Fixture f;
  f.play(tone_loop(), 120);
  f.render(2200, 256);  // a little over three loops

  const auto& ticks = f.session->ticks;
  ASSERT_GE(ticks.size(), 3u * 192);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].tick.global_tick, static_cast<std::int64_t>(i));
    EXPECT_EQ(ticks[i].tick.tick, static_cast<std::int64_t>(i % 192));
  }
  // After the stretcher's start-up, the spacing is 918.75 frames, to the frame.
  for (std::size_t i = 20; i < ticks.size(); ++i) {
    const std::int64_t expected = ticks[19].frame + (static_cast<std::int64_t>(i) - 19) * kLoopFrames / 192;
    EXPECT_NEAR(ticks[i].frame, expected, 2) << i;
  }
  ASSERT_EQ(f.session->loop_ends.size(), 3u);
  for (const auto& end : f.session->loop_ends) EXPECT_EQ(end.tick.tick, 192);
  EXPECT_EQ(f.session->loop_ends[1].frame - f.session->loop_ends[0].frame, kLoopFrames);
  EXPECT_EQ(f.session->loop_ends[2].frame - f.session->loop_ends[1].frame, kLoopFrames);
  // The next loop's start was fed before the end: the restart goes on from there.
  EXPECT_GT(f.session->input_starts[0], 0);
}

// At 150 bpm the 120 bpm loop is heard 1.25 times faster, and each beat's tick is reported
// where that beat leaves the stretcher.
TEST(AudioLoopTracker, TicksFollowTheStretchedLoopThatIsHeard) {
  Fixture f;
  f.play(beat_loop(), 150);
  f.render(1700, 256);  // three loops of 141120 frames

  ASSERT_EQ(f.session->loop_ends.size(), 3u);
  EXPECT_EQ(f.session->loop_ends[1].frame - f.session->loop_ends[0].frame, 141120);
  EXPECT_EQ(f.session->loop_ends[2].frame - f.session->loop_ends[1].frame, 141120);
  EXPECT_FLOAT_EQ(f.tracker->tempo_ratio(), 1.25f);

  // The first loud frame after each beat tick: within 10 ms of it.
  int beats = 0;
  for (const auto& t : f.session->ticks) {
    if (t.tick.tick % 24 != 0 || t.tick.global_tick >= 3 * 192) continue;
    std::int64_t heard = std::max<std::int64_t>(0, t.frame - 1000);
    while (heard < static_cast<std::int64_t>(f.left.size()) && std::fabs(f.left[heard]) < 0.05f) ++heard;
    EXPECT_NEAR(heard, t.frame, 441) << "beat tick " << t.tick.global_tick;
    ++beats;
  }
  EXPECT_EQ(beats, 24);
}

// A loop end inside a buffer: the first fill stops at the end and reports its frame; after the
// restart the second fill adds the new loop from that frame on and leaves the frames before it.
TEST(AudioLoopTracker, LoopEndInsideABufferSplitsTheFill) {
  Fixture f;
  f.play(tone_loop(), 120);
  f.render(688, 256);  // the loop end (about frame 176400 + latency) is a few buffers ahead

  AudioBuffer out;
  AudioBuffer scratch;
  for (int b = 0; b < 20 && f.session->loop_ends.empty(); ++b) {
    out.Resize(2, 256);
    scratch.Resize(2, 256);
    std::fill_n(out.data, 512, 100.0f);
    const bool end = f.tracker->FillAudioBuffer(out, scratch, 120);
    if (!end) {
      f.session->buffer_start += 256;
      continue;
    }
    ASSERT_EQ(f.session->loop_ends.size(), 1u);
    const std::int32_t offset = f.session->loop_ends[0].tick.offset;
    ASSERT_GT(offset, 0);
    ASSERT_LT(offset, 256);
    EXPECT_EQ(f.tracker->skip(), static_cast<std::uint32_t>(offset));
    for (int i = offset; i < 256; ++i) ASSERT_EQ(out.channel(0)[i], 100.0f) << i;

    std::fill_n(out.data, 512, 100.0f);
    EXPECT_FALSE(f.tracker->FillAudioBuffer(out, scratch, 120));
    for (int i = 0; i < offset; ++i) ASSERT_EQ(out.channel(0)[i], 100.0f) << i;
    int changed = 0;
    for (int i = offset; i < 256; ++i) changed += out.channel(0)[i] != 100.0f;
    EXPECT_EQ(changed, 256 - offset);
    // The new loop's first tick falls on the frame of the end.
    EXPECT_EQ(f.session->ticks.back().tick.tick, 0);
    EXPECT_EQ(f.session->ticks.back().tick.offset, offset);
    return;
  }
  FAIL() << "no loop end";
}

TEST(AudioLoopTracker, SkipLongerThanTheBufferLeavesItAndShrinks) {
  Fixture f;
  TickData at;
  at.offset = 1000;
  f.tracker->restart(tone_loop(), 0, LoopData(), at, unity, unity, 120);
  AudioBuffer out;
  AudioBuffer scratch;
  out.Resize(2, 256);
  scratch.Resize(2, 256);
  std::fill_n(out.data, 512, 7.0f);
  EXPECT_FALSE(f.tracker->FillAudioBuffer(out, scratch, 120));
  EXPECT_EQ(f.tracker->skip(), 744u);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(out.data[i], 7.0f);
  EXPECT_TRUE(f.session->ticks.empty());
}

// Without a next loop the feed flushes at the input end, the output plays out and the loop end
// says to start the next input at 0; stopped, the tracker adds nothing more.
TEST(AudioLoopTrackerEnd, WithoutANextLoopTheStretcherIsFlushed) {
  Fixture f;
  f.session->restart = false;
  f.session->loop = tone_loop();
  f.tracker->start(f.session->loop, LoopData(), TickData{}, unity, unity);
  f.render(700, 256);

  ASSERT_EQ(f.session->loop_ends.size(), 1u);
  EXPECT_EQ(f.session->input_starts[0], 0);
  EXPECT_EQ(f.session->ticks.size(), 192u);
  EXPECT_FALSE(f.tracker->running());
  const std::size_t end = static_cast<std::size_t>(f.session->loop_ends[0].frame);
  EXPECT_NEAR(static_cast<double>(end), kLoopFrames, 2000);
  for (std::size_t i = end + 256; i < f.left.size(); ++i) ASSERT_EQ(f.left[i], 0.0f) << i;
}

// A loop whose sound is far shorter than its bars say plays a hundred times slower than the
// sound: the stretcher makes a hundred output frames of each frame fed. What it holds at the
// loop's end is pushed out a buffer at a time, as the output needs it, not all at once inside
// one buffer; and the loop still lasts what its feed makes of it.
TEST(AudioLoopTrackerEnd, ALoopFarShorterThanItsBarsStretchesOnlyWhatEachBufferTakes) {
  // 0.1 s of sound for 8 bars: a native tempo of 19200, played at 120 (held at a ratio of 0.01).
  constexpr std::uint32_t kFrames = 4410;
  constexpr double kPlayed = kFrames * 100.0;
  for (const bool next_known : {true, false}) {
    SCOPED_TRACE(next_known ? "the next loop known" : "no next loop (a flush at each end)");
    Fixture f;
    f.play(tone_loop(8, 4, kFrames), 120);
    if (!next_known) f.session->next_loop = LoopData();
    f.render(static_cast<int>(3.5 * kPlayed / 128), 128);

    EXPECT_LT(f.most_stretched, 16384u);
    ASSERT_EQ(f.session->loop_ends.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_NEAR(static_cast<double>(f.session->loop_ends[i].frame), (i + 1) * kPlayed, 0.02 * kPlayed) << i;
  }
}

TEST(AudioLoopTrackerEnd, StartInTheMiddleReportsThatTickFirst) {
  Fixture f;
  f.play(tone_loop(), 120, 96);
  f.render(400, 256);
  ASSERT_FALSE(f.session->ticks.empty());
  EXPECT_EQ(f.session->ticks[0].tick.tick, 96);
  ASSERT_FALSE(f.session->loop_ends.empty());
  EXPECT_NEAR(static_cast<double>(f.session->loop_ends[0].frame), kLoopFrames / 2, 1000);
}

// A start past the loop's last tick (a seek beyond a loop that got shorter) ends the loop at
// once instead of waiting for a tick that never comes.
TEST(AudioLoopTrackerEnd, StartPastTheEndEndsTheLoopAtOnce) {
  Fixture f;
  f.play(tone_loop(), 120, 500);
  f.render(3, 256);
  ASSERT_FALSE(f.session->loop_ends.empty());
  EXPECT_EQ(f.session->loop_ends[0].frame, 0);
  EXPECT_FALSE(f.session->ticks.empty());  // the restarted loop plays on
}

TEST(AudioLoopTrackerFormat, NoSampleRateMeansNothingPlays) {
  Fixture f(0);
  f.tracker->start(tone_loop(), LoopData(), TickData{}, unity, unity);
  AudioBuffer out;
  AudioBuffer scratch;
  out.Resize(2, 256);
  scratch.Resize(2, 256);
  std::fill_n(out.data, 512, 3.0f);
  EXPECT_FALSE(f.tracker->FillAudioBuffer(out, scratch, 120));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(out.data[i], 3.0f);
}

// A new output format while the loop runs starts it again at the tick it had reached. Its
// stretcher is made and grown before the tracker's lock is taken, which the audio thread takes
// for every buffer (the lock's holds are counted: work noted under it is recorded).
TEST(AudioLoopTrackerFormat, FormatChangeResumesAtTheCurrentTick) {
  Fixture f;
  f.play(silent_loop(4, 4, 120), 120);
  f.render(100, 256);
  const TickData reached = f.tracker->tick();
  ASSERT_GT(reached.tick, 10);
  lock_holds::reset();
  f.tracker->setAudioInfo(AudioInfo(0, 2, 48000, 48000));
  const lock_holds::Record slow = lock_holds::record();
  EXPECT_EQ(slow.count, 0) << slow.work << " under the " << slow.lock << "'s lock";
  EXPECT_EQ(f.tracker->output_length(), 384000u);
  const std::size_t before = f.session->ticks.size();
  f.render(10, 256);
  ASSERT_GT(f.session->ticks.size(), before);
  EXPECT_EQ(f.session->ticks[before].tick.tick, reached.tick);
  EXPECT_EQ(f.session->ticks[before].tick.global_tick, reached.global_tick);
}

// Only the rows the output has are written, and a one-row scratch takes the stretcher's two
// interleaved channels in parts: nothing beyond either buffer is touched.
TEST(AudioLoopTrackerFormat, MonoOutputGetsOneRowAndNothingBeyond) {
  Fixture f;
  f.play(tone_loop(), 150);
  const std::uint32_t frames = 256;
  const float guard = 12345.0f;
  std::shared_ptr<float[]> out_storage(new float[3 * frames]);
  std::shared_ptr<float[]> scratch_storage(new float[3 * frames]);
  for (int b = 0; b < 200; ++b) {
    std::fill_n(out_storage.get(), 3 * frames, guard);
    std::fill_n(out_storage.get(), frames, 0.0f);
    std::fill_n(scratch_storage.get(), 3 * frames, guard);
    AudioBuffer out;
    out.storage = out_storage;
    out.data = out_storage.get();
    out.channels = 1;
    out.frames = out.stride = frames;
    AudioBuffer scratch = out;
    scratch.storage = scratch_storage;
    scratch.data = scratch_storage.get();
    while (f.tracker->FillAudioBuffer(out, scratch, 150)) {
    }
    for (std::uint32_t i = frames; i < 3 * frames; ++i) {
      ASSERT_EQ(out_storage[i], guard) << i;
      ASSERT_EQ(scratch_storage[i], guard) << i;
    }
    f.left.insert(f.left.end(), out.data, out.data + frames);
  }
  float peak = 0;
  for (float s : f.left) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.3f);
  EXPECT_GT(f.session->ticks.size(), 50u);
}

// A tempo of 0 or one that is not a number would make the stretcher give output without taking
// input; the loop then plays at its own speed and the clock goes on.
TEST(AudioLoopTrackerFormat, DegenerateTempoKeepsTheClockGoing) {
  for (float tempo : {0.0f, -20.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Fixture f;
    f.play(tone_loop(), tempo);
    f.render(100, 256);
    EXPECT_NEAR(static_cast<double>(f.session->ticks.size()), 100 * 256 / 918.75, 3) << tempo;
  }
  // A vanishing ratio is held at one the stretcher still consumes input at.
  Fixture f;
  f.play(tone_loop(), 1e-6f);
  f.render(20, 256);
  EXPECT_FALSE(f.session->ticks.empty());
}

TEST(AudioLoopTrackerSignals, TempoChangesAndPositionsAreReported) {
  Fixture f;
  std::vector<float> tempi;
  f.tracker->connect_tempo_changed([&](float t) { tempi.push_back(t); });
  std::vector<std::uint32_t> positions;
  f.tracker->set_position_observer([&](std::uint32_t p) { positions.push_back(p); });
  f.play(tone_loop(), 120);  // the loop's tempo, then the session's (the same)
  f.tracker->setTempo(120);
  f.session->tempo = 130;
  f.render(20, 256);  // the fill takes the new tempo once
  EXPECT_EQ(tempi, (std::vector<float>{120, 130}));
  ASSERT_EQ(positions.size(), 20u);
  for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
  EXPECT_GT(positions.back(), 4000u);
}

}  // namespace
}  // namespace yoreva::core
