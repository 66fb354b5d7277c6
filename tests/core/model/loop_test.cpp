/*
 * Checks a loop's beats, bars and tempo together with the sound they describe. A dropped file sets
 * name, sound and loop data in one call, the last from information in the file or else from its
 * length. Other tests take a loop through a record, a clone, an assignment and a change of the
 * output rate. Sound files come from in-memory containers, and listeners count how often changed
 * loop data is announced. A model made with rate 0 stands for one without an output rate, where a
 * loop keeps its sound but has no prepared samples.
 */
#include "core/model/Loop.h"

#include <gtest/gtest.h>

#include "core/media/SoundResource.h"
#include "core/model/Model.h"
#include "tests/core/model/SceneTestSupport.h"

namespace yoreva::core {
namespace {

using fixtures::MemoryResource;
using fixtures::model_with_rate;
using fixtures::wav_file;

// Creation takes two steps, create and then bind_owner. A loop made by clone() needs no such
// second call from its user: the copy in RecordRoundTripAndClone follows the output rate as it is.
std::shared_ptr<Loop> make_loop(const std::shared_ptr<Model>& model) {
  std::shared_ptr<Loop> loop = Loop::create(model);
  loop->bind_owner();
  return loop;
}

TEST(Loop, SetLoopDataEmitsOnlyForNewValues) {
  auto model = model_with_rate(0);
  auto loop = make_loop(model);
  int emitted = 0;
  Loop::LoopData seen;
  loop->connect_loop_data_changed([&](const Loop::LoopData& data) {
    ++emitted;
    seen = data;
  });
  ItemLock lock(*loop);
  EXPECT_EQ(loop->loop_data, (Loop::LoopData{0, 0, 0.0f}));

  // Equal to the values a new loop starts with, so there is neither a signal nor a modified model.
  loop->set_loop_data(lock, Loop::LoopData{0, 0, 0.0f});
  EXPECT_EQ(emitted, 0);
  EXPECT_FALSE(model->modified);

  loop->set_loop_data(lock, Loop::LoopData{4, 4, 120.0f});
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(seen, (Loop::LoopData{4, 4, 120.0f}));
  EXPECT_TRUE(model->modified);
}

TEST(Loop, LengthRuleFindsTheFirstBarCountOfAtLeast70BeatsPerMinute) {
  struct Case {
    std::uint64_t frames;
    std::uint32_t rate;
    std::int32_t bars;
    float tempo;
  };
  // With 4 beats to a bar the tempo is bars * 240 / seconds. The bar count doubles until that
  // reaches 70: a sound of 60 s gives 64 bpm at 16 bars and 128 at 32, while counting up by one
  // would have stopped at 18 bars with 72.
  const Case cases[] = {
      {192000, 48000, 2, 120.0f},  // 4.0 s: one bar would be 60 bpm
      {72000, 48000, 1, 160.0f},   // 1.5 s
      {100800, 48000, 1, 114.0f},  // 2.1 s: 114.28... truncated
      {48000 * 60, 48000, 32, 128.0f},
  };
  for (const auto& c : cases) {
    const auto data = Loop::guess_loop_data(c.frames, c.rate);
    ASSERT_TRUE(data) << c.frames;
    EXPECT_EQ(*data, (Loop::LoopData{4, c.bars, c.tempo})) << c.frames;
  }
  // Without a length or a rate there is no duration to work from, so the result is empty.
  EXPECT_FALSE(Loop::guess_loop_data(0, 48000));
  EXPECT_FALSE(Loop::guess_loop_data(48000, 0));
}

TEST(Loop, DroppedSoundFileSetsNameSoundAndLoopData) {
  struct Case {
    const char* what;
    std::string extra;
    Loop::LoopData expected;
  };
  // 72000 frames at 48 kHz: the length rule gives 4 beats, 1 bar, 160 bpm.
  const Loop::LoopData by_length{4, 1, 160.0f};
  // The first case is taken from the file: 16 beats at 4 to a bar are 4 bars. The others fall back
  // to the length: 6 beats do not fill whole bars of 4, 3/4 is refused although 12 beats would
  // make 4 whole bars, and a tempo of 0 is unusable.
  const Case cases[] = {
      {"16 beats in 4/4 at 98", fixtures::loop_info_chunk(16, 4, 4, 98.0f), {4, 4, 98.0f}},
      {"6 beats", fixtures::loop_info_chunk(6, 4, 4, 98.0f), by_length},
      {"3/4", fixtures::loop_info_chunk(12, 3, 4, 98.0f), by_length},
      {"no tempo", fixtures::loop_info_chunk(16, 4, 4, 0.0f), by_length},
      {"no loop information", "", by_length},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto container = std::make_shared<MemoryResource>();
    container->files[L"sounds/kick.wav"] = wav_file(48000, 72000, c.extra);
    auto model = model_with_rate(48000);
    auto loop = make_loop(model);
    int emitted = 0;
    loop->connect_loop_data_changed([&](const Loop::LoopData&) { ++emitted; });
    ItemLock lock(*loop);
    loop->set_sound_entry(lock, load_sound_entry(model, ResourceEntry(container, L"sounds/kick.wav")));
    // The name is the last part of the path, with its extension.
    EXPECT_EQ(loop->name(lock), L"kick.wav");
    ASSERT_TRUE(loop->sound(lock));
    // An end of -1 means up to the end of the sound, hence the full 72000 frames below.
    EXPECT_EQ(loop->range(lock), (AudioData::Range{0, -1}));
    EXPECT_EQ(loop->audio_data(lock).frames, 72000);
    EXPECT_EQ(loop->loop_data, c.expected);
    EXPECT_EQ(emitted, 1);
    EXPECT_TRUE(model->modified);
  }
}

TEST(Loop, DroppedSoundFileWithoutOutputRateKeepsTheLoopData) {
  auto container = std::make_shared<MemoryResource>();
  container->files[L"a.wav"] = wav_file(48000, 4800);
  container->files[L"broken.wav"] = "RIFF....WAVE";
  auto model = model_with_rate(0);
  auto loop = make_loop(model);
  ItemLock lock(*loop);
  // Values that differ both from a new loop's and from what the length rule could give, since that
  // rule yields 4 beats. Setting them marks the model as modified, so the flag is cleared before
  // the files are dropped.
  loop->set_loop_data(lock, Loop::LoopData{3, 2, 90.0f});
  model->modified = false;
  int emitted = 0;
  loop->connect_loop_data_changed([&](const Loop::LoopData&) { ++emitted; });

  // Neither a missing nor an undecodable file changes anything.
  loop->set_sound_entry(lock, load_sound_entry(model, ResourceEntry(container, L"missing.wav")));
  loop->set_sound_entry(lock, load_sound_entry(model, ResourceEntry(container, L"broken.wav")));
  EXPECT_FALSE(loop->sound(lock));
  EXPECT_EQ(loop->name(lock), L"");
  EXPECT_FALSE(model->modified);

  loop->set_sound_entry(lock, load_sound_entry(model, ResourceEntry(container, L"a.wav")));
  EXPECT_EQ(loop->name(lock), L"a.wav");
  EXPECT_TRUE(loop->sound(lock));
  EXPECT_FALSE(loop->audio_data(lock).samples);
  // Name and sound are taken over, but without an output rate the loop data is not guessed from
  // the file.
  EXPECT_EQ(loop->loop_data, (Loop::LoopData{3, 2, 90.0f}));
  EXPECT_EQ(emitted, 0);
}

TEST(Loop, FollowsTheOutputRate) {
  auto model = model_with_rate(0);
  auto loop = make_loop(model);
  auto sound = make_sound_resource(ResourceEntry());
  // One second of sound, so the expected frame count equals the new rate.
  sound->audio = AudioData::allocate(44100, 1, 44100);
  {
    ItemLock lock(*loop);
    loop->set_sound(lock, sound);
    EXPECT_FALSE(loop->audio_data(lock).samples);
  }
  model->on_audio_format(AudioInfo(0, 2, 0, 48000));
  ItemLock lock(*loop);
  EXPECT_EQ(loop->audio_data(lock).samplerate, 48000);
  EXPECT_EQ(loop->audio_data(lock).frames, 48000);
}

TEST(Loop, RecordRoundTripAndClone) {
  auto container = std::make_shared<MemoryResource>();
  container->files[L"files/loop.wav"] = wav_file(48000, 4800);
  auto model = model_with_rate(48000);

  Loop::Record record;
  record.name = L"Groove";
  record.audio = L"files/loop.wav";
  record.audio_volume.volume = 80;
  record.audio_volume.pan = 20;
  // Computes the gain from volume and pan; the record's gain is compared with the loop's live gain
  // further down.
  record.audio_volume.update_gain();
  record.beats = 3;
  record.bars = 8;
  record.bpm = 97.5f;

  auto loop = make_loop(model);
  ResourceLoadBatch<SoundResource> sounds;
  // Puts a request for the sound into the batch; load_requests then has the sound made by the
  // function below and hands it to the loop.
  loop->load_record(record, container, sounds);
  EXPECT_EQ(sounds.size(), 1u);
  load_requests(
      sounds,
      [](const ResourceEntry& entry) {
        auto sound = make_sound_resource(entry);
        sound->load();
        return sound;
      },
      {});

  ItemLock lock(*loop);
  EXPECT_EQ(loop->audio_data(lock).frames, 4800);
  Loop::Record back;
  loop->to_record(lock, back);
  EXPECT_EQ(back.name, record.name);
  EXPECT_EQ(back.audio, record.audio);
  EXPECT_EQ(back.audio_volume.volume, 80);
  EXPECT_EQ(back.audio_volume.pan, 20);
  EXPECT_EQ(loop->live_gain().left, record.audio_volume.gain.left);  // what the audio thread reads
  EXPECT_EQ(back.beats, 3);
  EXPECT_EQ(back.bars, 8);
  EXPECT_EQ(back.bpm, 97.5f);

  int source_signals = 0;
  loop->connect_loop_data_changed([&](const Loop::LoopData&) { ++source_signals; });
  std::shared_ptr<Loop> copy = loop->clone(lock);
  ASSERT_TRUE(copy);
  ItemLock copy_lock(*copy);
  EXPECT_EQ(copy->loop_data, loop->loop_data);
  EXPECT_EQ(copy->sound(copy_lock), loop->sound(lock));
  // The copy has no listener of the source, so changing it must not reach the counter above.
  copy->set_loop_data(copy_lock, Loop::LoopData{4, 4, 120.0f});
  EXPECT_EQ(source_signals, 0);

  // The copy follows the output rate on its own.
  model->on_audio_format(AudioInfo(0, 2, 0, 96000));
  // 4800 frames at 48000 Hz become 9600 at 96000 Hz.
  EXPECT_EQ(copy->audio_data(copy_lock).frames, 9600);

  // The loops do not keep the model alive, and without it clone() returns null.
  model.reset();
  EXPECT_FALSE(loop->clone(lock));
}

TEST(Loop, AssignTakesTheOtherLoopsState) {
  auto model = model_with_rate(48000);
  auto loop = make_loop(model);
  auto other = make_loop(model);
  auto sound = make_sound_resource(ResourceEntry());
  sound->audio = AudioData::allocate(48000, 1, 480);
  {
    ItemLock lock(*other);
    other->set_name(lock, L"other");
    other->set_sound(lock, sound, AudioData::Range{10, 20});
    AudioVolume volume;
    volume.volume = 50;
    other->set_volume(lock, volume);
    other->set_loop_data(lock, Loop::LoopData{7, 2, 140.0f});
  }
  int emitted = 0;
  ItemLock lock(*loop);
  loop->connect_loop_data_changed([&](const Loop::LoopData&) { ++emitted; });
  // Takes the lock of the loop that is written to, while the block above has already released the
  // one of `other`. Name, sound, range, volume and loop data change together, with one loop data
  // signal.
  loop->assign(lock, *other);
  EXPECT_EQ(loop->name(lock), L"other");
  EXPECT_EQ(loop->sound(lock), sound);
  EXPECT_EQ(loop->range(lock), (AudioData::Range{10, 20}));
  EXPECT_EQ(loop->volume(lock).volume, 50);
  EXPECT_EQ(loop->loop_data, (Loop::LoopData{7, 2, 140.0f}));
  EXPECT_EQ(emitted, 1);
}

}  // namespace
}  // namespace yoreva::core
