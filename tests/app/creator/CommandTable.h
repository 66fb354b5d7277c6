#pragma once
// A table of undoable edits run on one small song. Each row builds its command on a fresh song
// (making a live change first where the edit is one the user makes live, as a drag does) and the
// runner checks the song-set document that a save writes:
//   before the row, after Execute, after Undo (equal to before), after Redo (equal to after
//   Execute); a row that changes nothing gets false from Execute and leaves the document as it
//   was.
// Beside the document it checks that Undo and Redo bring back the same objects: the model's
// scenes, every scene's icons and blocks and every block's cells, compared by identity. A row
// adds its own checks through its hooks.
//
// A file of rows instantiates the table:
//   INSTANTIATE_TEST_SUITE_P(Items, CommandTable, ::testing::ValuesIn(ItemRows()), CommandRowName);
#include "app/creator/ICommand.h"
#include "core/model/ModelSave.h"
#include "tests/app/component/StageFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace yoreva::app::testing {

// The song: scene "one" holds three icons (a picture; a picture with a sound; a picture with a
// MIDI note) and two blocks (vertical with three cells, horizontal with two; every cell sends its
// own control change, so that their order shows in the document); scene "two" holds one icon
// without picture.
class CommandSong : public StageSong {
 public:
  CommandSong() {
    second = core::Model::add_new_scene(model, nullptr, L"two");
    picture_icon = AddIcon({0, 0, 100, 100}, Png("picture.png", 10, 10));
    sound_icon = AddIcon({200, 0, 100, 50}, Png("sound.png", 20, 10, {0, 255, 0, 255}));
    {
      core::ItemLock lock(*sound_icon);
      sound_icon->set_sound_entry(lock, core::load_sound_entry(model, Entry(Wav("kick.wav"))));
    }
    midi_icon = AddIcon({400, 0, 50, 100}, Png("midi.png", 10, 20, {0, 0, 255, 255}));
    {
      core::ItemLock lock(*midi_icon);
      midi_icon->set_midi_action(lock, Note(60, 100));
    }
    vertical_block = AddBlock({0, 300, 100, 300}, 3, true);
    horizontal_block = AddBlock({300, 300, 400, 100}, 2, false);
    int value = 1;
    for (const auto& block : {vertical_block, horizontal_block}) {
      for (const auto& cell : Cells(block)) {
        core::ItemLock lock(*cell);
        cell->set_midi_action(lock, ControlChange(0, 20, value++));
      }
    }
    other_icon = core::Icon::create(model);
    {
      core::ItemLock lock(*other_icon);
      other_icon->set_position(lock, {10, 10, 80, 80});
    }
    second->add_icon(other_icon);
    model->modified = false;
  }

  static core::MidiMessage Note(int number, int velocity) {
    core::MidiMessage message;
    message.kind = core::MidiMessage::NoteOn;
    message.number = static_cast<std::uint8_t>(number);
    message.value = static_cast<std::uint8_t>(velocity);
    return message;
  }
  static core::MidiMessage ControlChange(int channel, int number, int value) {
    core::MidiMessage message;
    message.kind = core::MidiMessage::ControlChange;
    message.channel = static_cast<std::uint8_t>(channel);
    message.number = static_cast<std::uint8_t>(number);
    message.value = static_cast<std::uint8_t>(value);
    return message;
  }

  // The song-set document that a save of the song would write now.
  std::string Record() { return core::song_set_record(*model); }

  std::shared_ptr<core::Scene> second;
  std::shared_ptr<core::Icon> picture_icon;
  std::shared_ptr<core::Icon> sound_icon;
  std::shared_ptr<core::Icon> midi_icon;
  std::shared_ptr<core::Block> vertical_block;
  std::shared_ptr<core::Block> horizontal_block;
  std::shared_ptr<core::Icon> other_icon;
  // Whatever a row needs to outlive its command (a folder of files, say).
  std::vector<std::shared_ptr<void>> keep;
};

// One edit of the table.
struct CommandRow {
  using Hook = std::function<void(CommandSong&, ICommand&)>;
  using Make = std::function<std::shared_ptr<ICommand>(CommandSong&)>;

  CommandRow() = default;
  CommandRow(std::string name_, Make make_, bool changes_ = true, Hook after_execute_ = {}, Hook after_undo_ = {},
             Hook after_redo_ = {})
      : name(std::move(name_)),
        make(std::move(make_)),
        changes(changes_),
        after_execute(std::move(after_execute_)),
        after_undo(std::move(after_undo_)),
        after_redo(std::move(after_redo_)) {}

  // The test's name: letters, digits and underscores.
  std::string name;
  // Builds the command (a live edit is made here too); an empty result fails the row.
  Make make;
  // False for an edit that changes nothing: Execute must answer false and leave the document.
  bool changes = true;
  // Extra checks after Execute, after Undo and after Redo; each may be empty.
  Hook after_execute;
  Hook after_undo;
  Hook after_redo;
  // Sets the song up before its document is first taken (may be empty).
  std::function<void(CommandSong&)> prepare;
};

inline std::string CommandRowName(const ::testing::TestParamInfo<CommandRow>& info) { return info.param.name; }

inline void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

// Every object that Undo and Redo must bring back as it was, by identity.
struct SongObjects {
  std::vector<std::shared_ptr<const void>> objects;

  static SongObjects Of(CommandSong& song) {
    SongObjects taken;
    core::Model::SceneList scenes;
    {
      std::lock_guard<std::recursive_mutex> lock(song.model->mutex);
      scenes = song.model->scenes;
    }
    for (const auto& scene : scenes) {
      taken.objects.push_back(scene);
      if (!scene) continue;
      core::Scene::IconList icons;
      core::Scene::BlockList blocks;
      {
        boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
        icons = scene->icons();
        blocks = scene->blocks();
      }
      taken.objects.push_back(nullptr);
      taken.objects.insert(taken.objects.end(), icons.begin(), icons.end());
      for (const auto& block : blocks) {
        taken.objects.push_back(nullptr);
        taken.objects.push_back(block);
        const auto cells = StageSong::Cells(block);
        taken.objects.insert(taken.objects.end(), cells.begin(), cells.end());
      }
    }
    return taken;
  }
  bool operator==(const SongObjects& other) const { return objects == other.objects; }
};

// Runs the row on a fresh song.
inline void RunCommandRow(const CommandRow& row) {
  CommandSong song;
  if (row.prepare) row.prepare(song);
  const std::string before = song.Record();
  ASSERT_FALSE(before.empty());
  const SongObjects objects_before = SongObjects::Of(song);
  const std::shared_ptr<ICommand> command = row.make(song);
  ASSERT_TRUE(command) << "the row builds no command";
  if (!row.changes) {
    EXPECT_FALSE(command->Execute());
    EXPECT_EQ(song.Record(), before);
    if (row.after_execute) row.after_execute(song, *command);
    return;
  }
  ASSERT_TRUE(command->Execute());
  const std::string after = song.Record();
  EXPECT_NE(after, before) << "Execute reported a change that the document does not show";
  const SongObjects objects_after = SongObjects::Of(song);
  if (row.after_execute) row.after_execute(song, *command);

  command->Undo();
  EXPECT_EQ(song.Record(), before) << "Undo";
  EXPECT_TRUE(SongObjects::Of(song) == objects_before) << "Undo brings back other objects";
  if (row.after_undo) row.after_undo(song, *command);

  command->Redo();
  EXPECT_EQ(song.Record(), after) << "Redo";
  EXPECT_TRUE(SongObjects::Of(song) == objects_after) << "Redo brings back other objects";
  if (row.after_redo) row.after_redo(song, *command);

  // A second round gives the same two states.
  command->Undo();
  EXPECT_EQ(song.Record(), before) << "second Undo";
  command->Redo();
  EXPECT_EQ(song.Record(), after) << "second Redo";
}

class CommandTable : public ::testing::TestWithParam<CommandRow> {};

}  // namespace yoreva::app::testing
