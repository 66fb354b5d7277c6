// The item, icon, block and cell commands as rows of the command table, and the factories that
// have nothing to build.
#include "app/creator/BlockCommands.h"
#include "app/creator/BlockElementCommands.h"
#include "app/creator/IconCommands.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/VisualEffectCommands.h"
#include "core/model/VisualEffect.h"
#include "tests/app/creator/CommandTable.h"
#include "tests/core/model/SongFileFixtures.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

using core::Rect2f;
using testing::CommandRow;
using testing::CommandSong;
using testing::CommandTable;

template <class Command>
Command& As(ICommand& command) {
  auto* typed = dynamic_cast<Command*>(&command);
  EXPECT_NE(typed, nullptr);
  return *typed;
}

std::vector<int> CellValues(const std::shared_ptr<core::Block>& block) {
  std::vector<int> values;
  for (const auto& cell : CommandSong::Cells(block)) {
    core::ItemLock lock(*cell);
    values.push_back(cell->midi_message(lock).value);
  }
  return values;
}

std::vector<CommandRow> ControlChangeRows() {
  struct Case {
    const char* name;
    std::uint8_t first, last;
    std::vector<int> values;
  };
  std::vector<CommandRow> rows;
  for (const Case& c : {Case{"ControlChangeRangeUpGivesValuesDown", 10, 12, {12, 11, 10}},
                        Case{"ControlChangeRangeDownGivesValuesUp", 12, 10, {10, 11, 12}},
                        Case{"ControlChangeRangeOfOneValue", 7, 7, {7}}}) {
    rows.push_back(CommandRow{
        c.name,
        [c](CommandSong& song) {
          return CreateBlockElementsCommand(song.scene, song.vertical_block, {3, 74, c.first, c.last});
        },
        true,
        [c](CommandSong& song, ICommand&) {
          for (const auto& cell : CommandSong::Cells(song.vertical_block)) {
            core::ItemLock lock(*cell);
            const core::MidiMessage message = cell->midi_message(lock);
            EXPECT_EQ(message.kind, core::MidiMessage::ControlChange);
            EXPECT_EQ(message.channel, 3);
            EXPECT_EQ(message.number, 74);
            EXPECT_EQ(cell->action(lock), core::ActionMidi);
          }
          EXPECT_EQ(CellValues(song.vertical_block), c.values);
        }});
  }
  return rows;
}

std::vector<CommandRow> ItemRows() {
  std::vector<CommandRow> rows = {
      // Moves and resizes made live, recorded when the mouse goes up. A cell stands for its
      // block, once.
      {"MoveOfAnIconAndABlockByItsCells",
       [](CommandSong& song) {
         core::ItemSelection selection(song.picture_icon);
         selection.AddElement(CommandSong::Cells(song.vertical_block)[0]);
         selection.AddElement(CommandSong::Cells(song.vertical_block)[1]);
         auto command = MakePositionItemsCommand(song.scene, selection);
         EXPECT_EQ(command->entries().size(), 2u);
         core::ItemLock lock(*song.vertical_block);
         song.vertical_block->set_position(lock, {600, 300, 100, 300});
         return command;
       },
       true,
       [](CommandSong& song, ICommand&) { EXPECT_TRUE(song.model->modified); },
       [](CommandSong& song, ICommand&) {
         EXPECT_EQ(song.RectOf(song.vertical_block), (Rect2f{0, 300, 100, 300}));
         // The cells follow their block.
         EXPECT_EQ(song.CellRect(CommandSong::Cells(song.vertical_block)[1]), (Rect2f{0, 400, 100, 100}));
       },
       [](CommandSong& song, ICommand&) {
         EXPECT_EQ(song.RectOf(song.vertical_block), (Rect2f{600, 300, 100, 300}));
         EXPECT_EQ(song.RectOf(song.picture_icon), (Rect2f{0, 0, 100, 100}));
       }},
      {"MoveEndingWhereItBegan",
       [](CommandSong& song) {
         auto command = MakePositionItemsCommand(song.scene, core::ItemSelection(song.picture_icon));
         core::ItemLock lock(*song.picture_icon);
         song.picture_icon->set_position(lock, {50, 50, 100, 100});
         song.picture_icon->set_position(lock, {0, 0, 100, 100});
         return command;
       },
       false},

      // Removal: a cell removes its block; Undo brings back the same objects.
      {"RemoveAnIconAndABlockByItsCell",
       [](CommandSong& song) {
         core::ItemSelection selection(song.sound_icon);
         selection.AddElement(CommandSong::Cells(song.horizontal_block)[1]);
         return CreateItemsRemoveCommand(song.scene, selection);
       },
       true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.picture_icon, song.midi_icon}));
         EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{song.vertical_block}));
         EXPECT_EQ(command.GetRedoSelection().mode, SelectionChange::kClear);
       },
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.picture_icon, song.sound_icon, song.midi_icon}));
         const SelectionChange shown = command.GetUndoSelection();
         EXPECT_EQ(shown.mode, SelectionChange::kSet);
         const auto* items = std::get_if<core::ItemSelection>(&shown.value);
         ASSERT_NE(items, nullptr);
         EXPECT_TRUE(items->ContainsBlock(song.horizontal_block));
         EXPECT_FALSE(items->ContainsElement(CommandSong::Cells(song.horizontal_block)[1]));
       }},
      {"RemoveOfItemsNotInTheScene",
       [](CommandSong& song) {
         // The second scene's icon and an icon of no scene.
         core::ItemSelection stranger(core::Icon::create(song.model));
         stranger.AddIcon(song.other_icon);
         return CreateItemsRemoveCommand(song.scene, stranger);
       },
       false},

      // Drawing order.
      {"IconToFront", [](CommandSong& song) { return CreateIconToFrontCommand(song.scene, song.picture_icon); }, true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.sound_icon, song.midi_icon, song.picture_icon}));
         EXPECT_EQ(command.GetRedoSelection().mode, SelectionChange::kSet);
       }},
      {"IconAlreadyInFront", [](CommandSong& song) { return CreateIconToFrontCommand(song.scene, song.midi_icon); },
       false},
      {"IconAlreadyAtTheBack",
       [](CommandSong& song) { return CreateIconToBackCommand(song.scene, song.picture_icon); }, false},
      {"BlockToTheBack",
       [](CommandSong& song) { return CreateBlockToBackCommand(song.scene, song.horizontal_block); }, true,
       [](CommandSong& song, ICommand&) {
         EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{song.horizontal_block, song.vertical_block}));
       }},

      // A block's cells.
      {"CellsInANewOrder",
       [](CommandSong& song) {
         auto command = std::make_shared<BlockElementsCommand>(song.scene, song.vertical_block);
         const auto cells = CommandSong::Cells(song.vertical_block);
         command->after = {cells[1], cells[2], cells[0]};
         return command;
       },
       true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(CommandSong::Cells(song.vertical_block), As<BlockElementsCommand>(command).after);
         EXPECT_EQ(song.CellRect(As<BlockElementsCommand>(command).after[2]), (Rect2f{0, 500, 100, 100}));
       },
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(CommandSong::Cells(song.vertical_block), As<BlockElementsCommand>(command).before);
         EXPECT_EQ(song.CellRect(CommandSong::Cells(song.vertical_block)[0]), (Rect2f{0, 300, 100, 100}));
       }},
      {"CellsLeftAsTheyWere",
       [](CommandSong& song) { return std::make_shared<BlockElementsCommand>(song.scene, song.vertical_block); },
       false},

      // An icon turned into a block of one cell; Undo puts the same icon back at its index.
      {"ConvertAnIconToABlock", [](CommandSong& song) { return MakeBlockConvertCommand(song.scene, song.sound_icon); },
       true,
       [](CommandSong& song, ICommand& command) {
         const auto& convert = As<BlockConvertCommand>(command);
         ASSERT_TRUE(convert.block);
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.picture_icon, song.midi_icon}));
         EXPECT_EQ(song.Blocks(),
                   (core::Scene::BlockList{song.vertical_block, song.horizontal_block, convert.block}));
         EXPECT_EQ(song.RectOf(convert.block), (Rect2f{200, 0, 100, 50}));
         EXPECT_EQ(CommandSong::Cells(convert.block).size(), 1u);
       },
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.picture_icon, song.sound_icon, song.midi_icon}));
         EXPECT_EQ(command.GetUndoTarget(), song.sound_icon);
       },
       [](CommandSong& song, ICommand& command) {
         const auto& convert = As<BlockConvertCommand>(command);
         bool clear = false;
         EXPECT_EQ(command.GetRedoTarget(clear), convert.block);
         EXPECT_EQ(song.Blocks().back(), convert.block);
       }},
      {"ConvertAnIconWithoutPicture",
       [](CommandSong& song) { return MakeBlockConvertCommand(song.second, song.other_icon); },
       false},

      // Messages, sounds and pictures given to one item.
      {"MidiNoteForTheIconWithASound",
       [](CommandSong& song) {
         return CreateIconMidiCommand(song.scene, song.sound_icon, CommandSong::Note(64, 90));
       },
       true,
       [](CommandSong& song, ICommand&) {
         core::ItemLock lock(*song.sound_icon);
         EXPECT_EQ(song.sound_icon->midi_message(lock), CommandSong::Note(64, 90));
         EXPECT_EQ(song.sound_icon->action(lock), core::ActionMidi);
       },
       [](CommandSong& song, ICommand&) {
         core::ItemLock lock(*song.sound_icon);
         EXPECT_EQ(song.sound_icon->action(lock), core::ActionSound);
       }},
      {"SoundForACell",
       [](CommandSong& song) {
         return CreateBlockElementSoundCommand(song.scene, CommandSong::Cells(song.horizontal_block)[0],
                                               song.Entry(song.Wav("[kit] snare.wav")));
       },
       true,
       [](CommandSong& song, ICommand&) {
         const auto cell = CommandSong::Cells(song.horizontal_block)[0];
         core::ItemLock lock(*cell);
         EXPECT_EQ(cell->action(lock), core::ActionSound);
       },
       [](CommandSong& song, ICommand&) {
         const auto cell = CommandSong::Cells(song.horizontal_block)[0];
         core::ItemLock lock(*cell);
         EXPECT_EQ(cell->action(lock), core::ActionMidi);
       }},
      {"WidePictureFitsTheIcon",
       [](CommandSong& song) {
         return CreateIconImageCommand(song.scene, song.picture_icon, song.Entry(song.Png("wide.png", 40, 10)));
       },
       true, [](CommandSong& song, ICommand&) { EXPECT_EQ(song.RectOf(song.picture_icon), (Rect2f{0, 38, 100, 25})); },
       [](CommandSong& song, ICommand&) { EXPECT_EQ(song.RectOf(song.picture_icon), (Rect2f{0, 0, 100, 100})); }},

      // An effect added to the scene's chain.
      {"EffectAdded",
       [](CommandSong& song) -> std::shared_ptr<ICommand> {
         auto folder = std::make_shared<core::fixtures::SongFolder>();
         song.keep.push_back(folder);
         core::model::YorevaSoundSet::Shader shader;
         shader.name = L"tint";
         folder->put_effect("tint", shader, yoreva::testing::encode_png(yoreva::testing::rgba_picture(
                                                2, 2, [](int, int) { return cv::Vec4b(1, 2, 3, 255); })));
         return CreateVisualEffectAddCommand(song.scene, song.Entry((folder->dir / "tint").wstring()), nullptr);
       },
       true,
       [](CommandSong& song, ICommand& command) {
         ASSERT_EQ(song.scene->visual_effects.size(), 1u);
         EXPECT_EQ(song.scene->visual_effects[0], As<VisualEffectAddCommand>(command).effect);
       },
       [](CommandSong& song, ICommand&) { EXPECT_TRUE(song.scene->visual_effects.empty()); }},
  };
  for (CommandRow& row : ControlChangeRows()) rows.push_back(std::move(row));
  return rows;
}

TEST_P(CommandTable, RecordsTheEditAndUndoAndRedoGiveBothStatesBack) { testing::RunCommandRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Items, CommandTable, ::testing::ValuesIn(ItemRows()), testing::CommandRowName);

TEST(ItemCommandFactories, BuildNothingWithoutSceneItemsOrALoadablePicture) {
  CommandSong song;
  core::ItemSelection selection(song.picture_icon);
  EXPECT_EQ(CreateItemsRemoveCommand(song.scene, core::ItemSelection()), nullptr);
  EXPECT_EQ(CreateItemsRemoveCommand(nullptr, selection), nullptr);
  EXPECT_EQ(CreateIconToFrontCommand(song.scene, core::Icon::create(song.model)), nullptr);
  EXPECT_EQ(CreateIconImageCommand(song.scene, song.picture_icon, song.Entry((song.dir / "gone.png").wstring())),
            nullptr);
  EXPECT_EQ(CreateVisualEffectAddCommand(song.scene, song.Entry((song.dir / "none.yvfx").wstring()), nullptr),
            nullptr);
}

}  // namespace
}  // namespace yoreva::app
