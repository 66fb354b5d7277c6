/*
 * Checks how one cell of a block moves between sound, MIDI and empty states, what it saves, and
 * how it measures motion. The tests build the cell inside a real block and model, change it under
 * an ItemLock, then read back its action, name, range or level and the model's modified flag. A
 * cell acts on either a sound or a message, so several checks look at both after setting one.
 * Sounds from a record arrive in two steps: load_record queues a request in a batch, and
 * load_requests later hands over the resource.
 */
#include "core/model/BlockElement.h"

#include <gtest/gtest.h>

#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/Model.h"
#include "tests/core/model/SceneTestSupport.h"

namespace yoreva::core {
namespace {

using fixtures::model_with_rate;

// Adding the cell marks the model modified, so the constructor clears the flag last; a test that
// finds it set afterwards knows its own calls did it. With rate 0 the cell has no playable samples
// until an audio format arrives.
struct Cell {
  explicit Cell(std::int32_t rate = 48000) : model(model_with_rate(rate)), block(Block::create(model)) {
    ItemLock lock(*block);
    block->set_element_count(lock, 1);
    element = block->elements[0];
    model->modified = false;
  }

  // Must stay declared before block: members are initialized in declaration order, and
  // Block::create reads model.
  std::shared_ptr<Model> model;
  std::shared_ptr<Block> block;
  std::shared_ptr<BlockElement> element;
};

// The record as a cell loads it (its sound delivered) and saves it again.
BlockElement::Record roundtrip(const BlockElement::Record& record) {
  Cell cell;
  ResourceLoadBatch<SoundResource> sounds;
  cell.element->load_record(nullptr, record, sounds);
  // Until this runs the cell has only asked for its sound. The 100 frames delivered are enough to
  // hold the range 5 to 50 used below.
  load_requests(
      sounds,
      [](const ResourceEntry& entry) { return make_sound_resource_at(*fixtures::constant_sound(48000, 100), entry); },
      {});
  BlockElement::Record back;
  cell.element->to_record(back);
  return back;
}

TEST(BlockElement, RecordsKeepEitherTheSoundOrTheMessage) {
  const MidiMessage note{MidiMessage::NoteOn, 2, 64, 90, 6};

  // Both a sound and a message: a sound cell, saved without the message.
  BlockElement::Record both;
  both.name = L"[03] snare.wav";
  both.audio = L"files/snare.wav";
  both.audio_volume.volume = 60;
  both.audio_range = AudioRange{5, 50};
  both.midi = note;
  BlockElement::Record back = roundtrip(both);
  EXPECT_EQ(back.name, both.name);
  EXPECT_EQ(back.audio, both.audio);
  EXPECT_EQ(back.audio_volume.volume, 60);
  EXPECT_EQ(back.audio_range, (AudioRange{5, 50}));
  EXPECT_EQ(back.midi.kind, MidiMessage::None);

  // A MIDI cell is saved without its volume.
  BlockElement::Record midi;
  midi.midi = note;
  // Set away from 100 so that the loss shows: 20 goes in and 100 comes back.
  midi.audio_volume.volume = 20;
  back = roundtrip(midi);
  EXPECT_EQ(back.midi, note);
  EXPECT_EQ(back.audio_volume.volume, 100);
  EXPECT_TRUE(back.audio.empty());
}

// The batch is not passed to load_requests, so the request stays open. The path in the record
// already makes this a sound cell, which means that code seeing ActionSound must still check
// sound() for null.
TEST(BlockElement, ASoundThatNeverArrivesLeavesASoundCellWithoutSound) {
  Cell cell;
  BlockElement::Record record;
  record.audio = L"files/missing.wav";
  ResourceLoadBatch<SoundResource> sounds;
  cell.element->load_record(nullptr, record, sounds);
  ItemLock lock(*cell.element);
  EXPECT_EQ(cell.element->action(lock), ActionSound);
  EXPECT_FALSE(cell.element->sound(lock));
  EXPECT_EQ(sounds.size(), 1u);
}

TEST(BlockElement, DroppedSoundFileNamesTheCellAndClearsTheMessage) {
  Cell cell;
  auto container = std::make_shared<fixtures::MemoryResource>();
  container->files[L"sounds/kick.wav"] = fixtures::wav_file(48000, 480);
  ItemLock lock(*cell.element);
  cell.element->set_midi_message(lock, MidiMessage{MidiMessage::NoteOn, 0, 36, 100, 0});
  // A narrow range, so that its return to {0, -1} with the new sound can be seen below.
  cell.element->set_range(lock, AudioData::Range{3, 4});
  cell.model->modified = false;

  // The container has no such file. The failed load must leave the message in place and the model
  // unmarked.
  cell.element->set_sound_entry(lock, load_sound_entry(cell.model, ResourceEntry(container, L"sounds/missing.wav")));
  EXPECT_EQ(cell.element->action(lock), ActionMidi);
  EXPECT_FALSE(cell.model->modified);

  cell.element->set_sound_entry(lock, load_sound_entry(cell.model, ResourceEntry(container, L"sounds/kick.wav")));
  EXPECT_EQ(cell.element->name(lock), L"kick.wav");
  EXPECT_EQ(cell.element->midi_message(lock).kind, MidiMessage::None);
  EXPECT_EQ(cell.element->action(lock), ActionSound);
  EXPECT_EQ(cell.element->range(lock), (AudioData::Range{0, -1}));
  EXPECT_EQ(cell.element->audio_data(lock).frames, 480);
  EXPECT_TRUE(cell.model->modified);
}

TEST(BlockElement, DroppedMidiSourceReplacesSoundAndName) {
  Cell cell;
  ItemLock lock(*cell.element);
  cell.element->set_name(lock, L"kick.wav");
  cell.element->set_sound(lock, fixtures::constant_sound(48000, 10));
  cell.model->modified = false;

  // A message without a kind changes nothing in the cell but marks the song modified.
  cell.element->set_midi_action(lock, MidiMessage());
  EXPECT_EQ(cell.element->name(lock), L"kick.wav");
  EXPECT_EQ(cell.element->action(lock), ActionSound);
  EXPECT_TRUE(cell.model->modified);

  const MidiMessage cc{MidiMessage::ControlChange, 0, 1, 2, 0};
  // A real message clears the name together with the sound, so the label kick.wav does not outlive
  // the sound it came from.
  cell.element->set_midi_action(lock, cc);
  EXPECT_EQ(cell.element->name(lock), L"");
  EXPECT_FALSE(cell.element->sound(lock));
  EXPECT_EQ(cell.element->midi_message(lock), cc);
  EXPECT_EQ(cell.element->action(lock), ActionMidi);
}

TEST(BlockElement, DropsOnACellWhoseBlockIsGoneDoNothing) {
  Cell cell;
  // This copy keeps the cell alive once the block and the fixture's own pointer are gone.
  auto element = cell.element;
  auto container = std::make_shared<fixtures::MemoryResource>();
  container->files[L"a.wav"] = fixtures::wav_file(48000, 48);
  cell.block.reset();
  cell.element.reset();
  ItemLock lock(*element);
  element->set_sound_entry(lock, load_sound_entry(std::weak_ptr<Model>(), ResourceEntry(container, L"a.wav")));
  element->set_midi_action(lock, MidiMessage{MidiMessage::NoteOn, 0, 1, 1, 0});
  EXPECT_FALSE(element->sound(lock));
  EXPECT_EQ(element->action(lock), ActionNone);
  // The model outlives the block here, so its flag can still be read and shows that neither call
  // counted as a change.
  EXPECT_FALSE(cell.model->modified);
}

TEST(BlockElement, AssignTakesNameSoundVolumeAndMessage) {
  Cell a;
  Cell b;
  const auto sound = fixtures::constant_sound(48000, 10);
  {
    ItemLock lock(*b.element);
    b.element->set_name(lock, L"b");
    b.element->set_sound(lock, sound, AudioData::Range{1, 5});
    AudioVolume volume;
    volume.volume = 40;
    b.element->set_volume(lock, volume);
  }
  // No lock is passed to assign, and the inner scope has released b's lock by now. The sound is
  // shared and not duplicated: both cells hold the same pointer.
  a.element->assign(*b.element);
  ItemLock lock(*a.element);
  EXPECT_EQ(a.element->name(lock), L"b");
  EXPECT_EQ(a.element->sound(lock), sound);
  EXPECT_EQ(a.element->range(lock), (AudioData::Range{1, 5}));
  EXPECT_EQ(a.element->volume(lock).volume, 40);
  EXPECT_EQ(a.element->action(lock), ActionSound);
  EXPECT_TRUE(a.model->modified);
}

TEST(BlockElement, FollowsTheOutputRate) {
  Cell cell(0);
  ItemLock lock(*cell.element);
  // 441 frames at 44100 Hz last 10 ms, which makes 480 frames at 48000 Hz. The sound is set only
  // once; the new format alone must bring the converted data.
  cell.element->set_sound(lock, fixtures::constant_sound(44100, 441));
  EXPECT_FALSE(cell.element->audio_data(lock).samples);
  cell.model->on_audio_format(AudioInfo(0, 2, 0, 48000));
  EXPECT_EQ(cell.element->audio_data(lock).frames, 480);
}

TEST(BlockElement, ALevelThatStaysIsNoRise) {
  Cell cell;
  fixtures::Motion motion;
  motion.paint(cv::Rect(0, 0, 640, 480), 2);
  const cv::Mat mask(480, 640, CV_8UC1, cv::Scalar(255));
  {
    ItemLock block_lock(*cell.block);
    // The block fills the 1920 x 1080 canvas, so its single cell maps to the whole 640 x 480
    // camera picture.
    cell.block->set_position(block_lock, Rect2f{0, 0, 1920, 1080});
  }
  ItemLock lock(*cell.element);
  const cv::Rect whole(0, 0, 640, 480);
  // Under a full mask the level is the mean difference times 256: 2 gives 512. The same picture
  // again returns 0, and 3 returns the full 768, not the rise of 256.
  EXPECT_EQ(cell.element->hit_level(lock, motion.diff, whole, mask, PhonicMode::Poly, 0, nullptr), 512u);
  EXPECT_EQ(cell.element->hit_level(lock, motion.diff, whole, mask, PhonicMode::Poly, 0, nullptr), 0u);
  motion.paint(whole, 3);
  EXPECT_EQ(cell.element->hit_level(lock, motion.diff, whole, mask, PhonicMode::Poly, 0, nullptr), 768u);
  // No scaled mask: nothing is measured.
  EXPECT_EQ(cell.element->hit_level(lock, motion.diff, whole, cv::Mat(), PhonicMode::Poly, 0, nullptr), 0u);
  // The unmeasured call also drops the stored level from 768 to 0.
  EXPECT_EQ(cell.element->last_level(lock), 0u);
}

}  // namespace
}  // namespace yoreva::core
