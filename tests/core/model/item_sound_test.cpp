/*
 * Checks how an item turns its sound, its range and the model's output rate into the audio data to
 * play, and when it signals a change. The fixture connects the item to the model's rate and counts
 * sound and range signals. Tests then set sounds or ranges under the item's lock, report rates
 * through the model and read the prepared data back. The sample values equal their indexes, so a
 * cut shows where it began.
 */
#include "core/model/ItemSound.h"

#include <gtest/gtest.h>

#include "ItemTestSupport.h"
#include "core/audio/AudioInfo.h"
#include "core/media/SoundResource.h"
#include "core/model/Model.h"

namespace yoreva::core {
namespace {

using testing::TestLockable;

struct SoundItem : TestLockable, ActionItemImpl, std::enable_shared_from_this<SoundItem> {
  explicit SoundItem(const std::shared_ptr<Model>& m) : ActionItemImpl(m) {}
};

// A mono sound of `frames` frames at `rate` whose sample i is i.
std::shared_ptr<SoundResource> make_sound(std::int32_t rate, std::int32_t frames) {
  auto sound = make_sound_resource(ResourceEntry());
  sound->audio = AudioData::allocate(static_cast<std::uint32_t>(rate), 1, static_cast<std::uint32_t>(frames));
  for (std::int32_t i = 0; i < frames; ++i) sound->audio.samples[static_cast<std::size_t>(i)] = static_cast<float>(i);
  return sound;
}

void report_rate(Model& model, std::int32_t rate) { model.on_audio_format(AudioInfo(0, 2, 0, rate)); }

class ItemSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemLock lock(*item);
    // Has to leave the item's lifetime alone: a later test drops its own pointer and expects the
    // item to be gone although the model still lives.
    item->connect_owner_rate(lock, item);
    item->connect_sound(lock, [this](const std::shared_ptr<SoundResource>&) { ++sound_signals; });
    item->connect_range(lock, [this](const AudioData::Range&) { ++range_signals; });
  }

  std::shared_ptr<Model> model = Model::create(nullptr);
  std::shared_ptr<SoundItem> item = std::make_shared<SoundItem>(model);
  int sound_signals = 0;
  int range_signals = 0;
};

TEST_F(ItemSoundTest, PreparedForTheOutputRate) {
  auto sound = make_sound(44100, 441);
  ItemLock lock(*item);
  item->set_sound(lock, sound);
  EXPECT_EQ(sound_signals, 1);
  EXPECT_TRUE(model->modified);
  EXPECT_FALSE(item->audio_data(lock).samples) << "no output rate yet";

  report_rate(*model, 48000);
  const AudioData prepared = item->audio_data(lock);
  EXPECT_EQ(prepared.samplerate, 48000);
  // 441 frames at 44100 Hz last 10 ms, which is 480 frames at 48000 Hz.
  EXPECT_EQ(prepared.frames, 480);
  report_rate(*model, 48000);  // the same rate again keeps the data
  EXPECT_EQ(item->audio_data(lock).samples, prepared.samples);

  report_rate(*model, 44100);  // the sound's own rate: its samples, shared
  EXPECT_EQ(item->audio_data(lock).samples, sound->audio.samples);
}

TEST_F(ItemSoundTest, RangesCutTheSound) {
  report_rate(*model, 44100);
  auto sound = make_sound(44100, 100);
  ItemLock lock(*item);
  // The end is exclusive: {10, 20} gives 10 frames, the first with the value 10.
  item->set_sound(lock, sound, {10, 20});
  EXPECT_EQ(item->audio_data(lock).frames, 10);
  EXPECT_EQ(item->audio_data(lock).samples[0], 10.0f);
  // The end is cut to the sound's 100 frames, which leaves 100 - 90 = 10.
  item->set_range(lock, {90, 500});  // beyond the end: clamped
  EXPECT_EQ(item->audio_data(lock).frames, 10);
  EXPECT_EQ(item->sound(lock), sound);
  item->set_range(lock, {50, 40});  // inverted: nothing to play
  EXPECT_FALSE(item->audio_data(lock).samples);
  // One signal from set_sound, whose range differs from the default, and one from each set_range,
  // the inverted range included.
  EXPECT_EQ(range_signals, 3);
  EXPECT_EQ(sound_signals, 1);
}

TEST_F(ItemSoundTest, SameSoundAgainPreparesAnewWithoutSignals) {
  report_rate(*model, 44100);
  auto sound = make_sound(44100, 0);  // not loaded yet
  ItemLock lock(*item);
  item->set_sound(lock, sound);
  EXPECT_FALSE(item->audio_data(lock).samples);
  *sound = *make_sound(44100, 50);  // the samples arrive
  model->modified = false;
  // The pointer is the one already set, so this counts as no change, yet the data is prepared
  // again from the new samples.
  item->set_sound(lock, sound);
  EXPECT_EQ(item->audio_data(lock).frames, 50);
  EXPECT_EQ(sound_signals, 1);
  EXPECT_EQ(range_signals, 0);
  EXPECT_FALSE(model->modified);
}

TEST_F(ItemSoundTest, ActionKindFollowsSoundAndMessage) {
  ItemLock lock(*item);
  EXPECT_EQ(item->action(lock), ActionNone);
  MidiMessage cc;
  cc.kind = MidiMessage::ControlChange;
  item->set_midi_message(lock, cc);
  EXPECT_EQ(item->action(lock), ActionMidi);
  item->set_sound(lock, make_sound(44100, 10));
  // A sound takes precedence over the message, which stays stored and decides again once the sound
  // is removed.
  EXPECT_EQ(item->action(lock), ActionSound);
  item->set_sound(lock, nullptr);
  EXPECT_EQ(item->action(lock), ActionMidi);
  item->set_midi_message(lock, MidiMessage());
  EXPECT_EQ(item->action(lock), ActionNone);
}

TEST_F(ItemSoundTest, WithoutItsModelOrItemNothingHappens) {
  auto weak = std::weak_ptr<SoundItem>(item);
  item.reset();  // the rate handler must not touch the destroyed item
  report_rate(*model, 48000);
  EXPECT_TRUE(weak.expired());

  // The model is a temporary that the test does not hold, so it is gone when the sound is set. The
  // setter then stores neither sound nor range.
  auto orphan = std::make_shared<SoundItem>(Model::create(nullptr));
  ItemLock lock(*orphan);
  orphan->set_sound(lock, make_sound(44100, 10), {1, 2});
  EXPECT_FALSE(orphan->sound(lock));
  EXPECT_EQ(orphan->range(lock), (AudioData::Range{0, -1}));
}

}  // namespace
}  // namespace yoreva::core
