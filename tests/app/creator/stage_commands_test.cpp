// The commands that the stage builds for its edits.
#include "app/creator/BlockCommands.h"
#include "app/creator/BlockElementCommands.h"
#include "app/creator/IconCommands.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/VisualEffectCommands.h"
#include "core/model/VisualEffect.h"
#include "tests/app/component/StageFixtures.h"
#include "tests/core/model/SongFileFixtures.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

using core::Rect2f;

// GoogleTest builds a new fixture for every test, so no edit or modified flag carries over from
// one test to the next.
class StageCommandTest : public ::testing::Test {
 protected:
  testing::StageSong song;
};

// The command notes the positions when it is made and compares them when it is executed. The
// caller moves the items in between, and Execute() reports whether anything differs.
TEST_F(StageCommandTest, APositionCommandRecordsOnlyAChangeAndWritesEitherStateBack) {
  const auto a = song.AddIcon({0, 0, 100, 100}, song.Png("a.png", 10, 10));
  const auto block = song.AddBlock({500, 500, 100, 200}, 2);
  // A cell stands for its block, once.
  core::ItemSelection selection(a);
  selection.AddElement(song.Cells(block)[0]);
  selection.AddElement(song.Cells(block)[1]);

  auto unchanged = MakePositionItemsCommand(song.scene, selection);
  // Three elements were selected, but the two cells share one block: one entry for the icon and
  // one for the block.
  ASSERT_EQ(unchanged->entries().size(), 2u);
  EXPECT_FALSE(unchanged->Execute());

  // Must be made before the move below, or it would take the new position for the old one.
  auto moved = MakePositionItemsCommand(song.scene, selection);
  {
    core::ItemLock lock(*block);
    block->set_position(lock, {600, 500, 100, 200});
  }
  // Cleared after the direct move, so that the flag checked below can only come from Execute().
  song.model->modified = false;
  EXPECT_TRUE(moved->Execute());
  EXPECT_TRUE(song.model->modified);
  moved->Undo();
  EXPECT_EQ(song.RectOf(block), (Rect2f{500, 500, 100, 200}));
  // The cells follow their block.
  EXPECT_EQ(song.CellRect(song.Cells(block)[1]), (Rect2f{500, 600, 100, 100}));
  moved->Redo();
  EXPECT_EQ(song.RectOf(block), (Rect2f{600, 500, 100, 200}));
  EXPECT_EQ(song.RectOf(a), (Rect2f{0, 0, 100, 100}));
}

// Selects an icon and one cell of a block. The cell stands for the whole block, so the block
// leaves the scene with it.
TEST_F(StageCommandTest, RemovingACellRemovesItsBlockAndUndoBringsTheSameObjectsBack) {
  const auto a = song.AddIcon({0, 0, 100, 100}, song.Png("a.png", 10, 10));
  const auto b = song.AddIcon({200, 0, 100, 100}, song.Png("b.png", 10, 10));
  const auto block = song.AddBlock({500, 500, 100, 200}, 2);
  core::ItemSelection selection(b);
  selection.AddElement(song.Cells(block)[1]);
  auto remove = CreateItemsRemoveCommand(song.scene, selection);
  ASSERT_TRUE(remove);
  EXPECT_TRUE(remove->Execute());
  EXPECT_EQ(song.Icons(), (core::Scene::IconList{a}));
  EXPECT_TRUE(song.Blocks().empty());
  remove->Undo();
  // Icon b returns to its old place in the list. The lists hold pointers, so the comparison also
  // shows that the same objects came back.
  EXPECT_EQ(song.Icons(), (core::Scene::IconList{a, b}));
  EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{block}));

  // Items that are not in the scene are not recorded; nothing selected builds nothing.
  core::ItemSelection stranger(core::Icon::create(song.model));
  // A selection without items of the scene still yields a command, whose Execute() returns false;
  // an empty selection or a null scene yields no command. Callers have to handle both results.
  EXPECT_FALSE(CreateItemsRemoveCommand(song.scene, stranger)->Execute());
  EXPECT_EQ(CreateItemsRemoveCommand(song.scene, core::ItemSelection()), nullptr);
  EXPECT_EQ(CreateItemsRemoveCommand(nullptr, selection), nullptr);
}

// The front is the end of the list and the back its start. That is why b, added last, cannot go
// further forward and a cannot go further back.
TEST_F(StageCommandTest, FrontAndBackReorderTheListAndAnItemAlreadyThereRecordsNothing) {
  const auto a = song.AddIcon({0, 0, 100, 100}, song.Png("a.png", 10, 10));
  const auto b = song.AddIcon({0, 0, 100, 100}, song.Png("b.png", 10, 10));
  EXPECT_FALSE(CreateIconToFrontCommand(song.scene, b)->Execute());
  EXPECT_FALSE(CreateIconToBackCommand(song.scene, a)->Execute());
  auto front = CreateIconToFrontCommand(song.scene, a);
  EXPECT_TRUE(front->Execute());
  EXPECT_EQ(song.Icons(), (core::Scene::IconList{b, a}));
  EXPECT_EQ(front->GetRedoSelection().mode, SelectionChange::kSet);
  front->Undo();
  EXPECT_EQ(song.Icons(), (core::Scene::IconList{a, b}));
  // An icon that was not added to the scene has no place in the list, so no command is built for
  // it.
  EXPECT_EQ(CreateIconToFrontCommand(song.scene, core::Icon::create(song.model)), nullptr);

  const auto x = song.AddBlock({0, 0, 100, 100}, 1);
  const auto y = song.AddBlock({0, 0, 100, 100}, 1);
  auto back = CreateBlockToBackCommand(song.scene, y);
  EXPECT_TRUE(back->Execute());
  EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{y, x}));
}

// The count starts at the last value and runs towards the first, whichever is larger: 10 to 12
// gives 12, 11, 10, and 12 to 10 gives 10, 11, 12. Equal ends give a single cell.
TEST_F(StageCommandTest, AControlChangeRangeGivesOneCellPerValueFromTheSecondEndTowardsTheFirst) {
  const auto block = song.AddBlock({0, 0, 100, 300}, 2);
  struct Case {
    std::uint8_t first, last;
    std::vector<int> values;
  } cases[] = {{10, 12, {12, 11, 10}}, {12, 10, {10, 11, 12}}, {7, 7, {7}}};
  for (const Case& c : cases) {
    // The braces hold channel, controller number, first and last value. The block is the same in
    // every round, so the cell counts of 3, 3 and 1 show that the command replaces the old cells
    // and does not append to them.
    auto command = CreateBlockElementsCommand(song.scene, block, {3, 74, c.first, c.last});
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->Execute());
    const auto cells = song.Cells(block);
    std::vector<int> values;
    for (const auto& cell : cells) {
      core::ItemLock lock(*cell);
      const core::MidiMessage message = cell->midi_message(lock);
      EXPECT_EQ(message.kind, core::MidiMessage::ControlChange);
      EXPECT_EQ(message.channel, 3);
      EXPECT_EQ(message.number, 74);
      EXPECT_EQ(cell->action(lock), core::ActionMidi);
      values.push_back(message.value);
    }
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(StageCommandTest, AnElementListLeftAsItWasRecordsNothingAndANewOrderIsUndone) {
  const auto block = song.AddBlock({0, 0, 100, 300}, 3);
  const auto cells = song.Cells(block);
  // A new command starts with the block's current cells as its result, so executing it untouched
  // finds no difference and returns false.
  auto same = std::make_shared<BlockElementsCommand>(song.scene, block);
  EXPECT_FALSE(same->Execute());
  auto reorder = std::make_shared<BlockElementsCommand>(song.scene, block);
  reorder->after = {cells[1], cells[2], cells[0]};
  ASSERT_TRUE(reorder->Execute());
  EXPECT_EQ(song.Cells(block), reorder->after);
  // The 300 high block gives each of its three cells 100. The first cell has moved to third place
  // and therefore starts at 200; Undo() has to restore this layout as well as the order.
  EXPECT_EQ(song.CellRect(cells[0]), (Rect2f{0, 200, 100, 100}));
  reorder->Undo();
  EXPECT_EQ(song.Cells(block), cells);
  EXPECT_EQ(song.CellRect(cells[0]), (Rect2f{0, 0, 100, 100}));
}

TEST_F(StageCommandTest, ConvertingAnIconReplacesItByABlockAndUndoRestoresTheSameIcon) {
  const auto other = song.AddIcon({0, 0, 100, 100}, song.Png("a.png", 10, 10));
  const auto icon = song.AddIcon({300, 300, 100, 200}, song.Png("tall.png", 10, 20));
  // An icon without a picture cannot be converted: the command is built, but Execute() returns
  // false and the scene keeps its three icons.
  const auto pictureless = core::Icon::create(song.model);
  song.scene->add_icon(pictureless);
  EXPECT_FALSE(MakeBlockConvertCommand(song.scene, pictureless)->Execute());
  EXPECT_EQ(song.Icons().size(), 3u);

  auto convert = MakeBlockConvertCommand(song.scene, icon);
  ASSERT_TRUE(convert->Execute());
  // The block is read after Execute(); it takes over the icon's rectangle.
  ASSERT_TRUE(convert->block);
  EXPECT_EQ(song.Icons(), (core::Scene::IconList{other, pictureless}));
  EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{convert->block}));
  EXPECT_EQ(song.RectOf(convert->block), (Rect2f{300, 300, 100, 200}));
  convert->Undo();
  // The icon returns between the other two, at its old index, and not at the end of the list.
  EXPECT_EQ(song.Icons(), (core::Scene::IconList{other, icon, pictureless}));
  EXPECT_TRUE(song.Blocks().empty());
  bool clear = false;
  convert->Redo();
  EXPECT_EQ(convert->GetRedoTarget(clear), convert->block);
  EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{convert->block}));
}

// Runs the same cycle for a MIDI message on an icon and a sound on a cell. Both items start
// without an action, so Undo() has to bring back ActionNone.
TEST_F(StageCommandTest, AMessageOrSoundGivenToAnItemIsUndoneToWhatItHadBefore) {
  const auto icon = song.AddIcon({0, 0, 100, 100}, song.Png("a.png", 10, 10));
  core::MidiMessage note;
  note.kind = core::MidiMessage::NoteOn;
  note.number = 60;
  note.value = 100;
  auto midi = CreateIconMidiCommand(song.scene, icon, note);
  ASSERT_TRUE(midi->Execute());
  {
    // The item's lock is held just for the reading and released before the next command call.
    core::ItemLock lock(*icon);
    EXPECT_EQ(icon->midi_message(lock), note);
  }
  midi->Undo();
  {
    core::ItemLock lock(*icon);
    EXPECT_EQ(icon->action(lock), core::ActionNone);
  }
  midi->Redo();

  const auto block = song.AddBlock({0, 0, 100, 100}, 1);
  const auto cell = song.Cells(block)[0];
  auto sound = CreateBlockElementSoundCommand(song.scene, cell, song.Entry(song.Wav("[kit] kick.wav")));
  ASSERT_TRUE(sound->Execute());
  {
    core::ItemLock lock(*cell);
    EXPECT_EQ(cell->action(lock), core::ActionSound);
  }
  sound->Undo();
  {
    core::ItemLock lock(*cell);
    EXPECT_EQ(cell->action(lock), core::ActionNone);
  }
}

TEST_F(StageCommandTest, ANewPictureFitsTheIconAndAPictureThatDoesNotLoadBuildsNothing) {
  const auto icon = song.AddIcon({0, 0, 200, 200}, song.Png("square.png", 10, 10));
  // The picture is loaded while the command is being built, so a missing file shows as a null
  // result and not as a failed Execute().
  EXPECT_EQ(CreateIconImageCommand(song.scene, icon, song.Entry((song.dir / "gone.png").wstring())), nullptr);
  auto image = CreateIconImageCommand(song.scene, icon, song.Entry(song.Png("wide.png", 40, 10)));
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->Execute());
  // The 40 x 10 picture is fitted to the width of 200, which gives a height of 200 * 10 / 40 = 50.
  // It is centred in the old square: (200 - 50) / 2 = 75.
  EXPECT_EQ(song.RectOf(icon), (Rect2f{0, 75, 200, 50}));
  image->Undo();
  EXPECT_EQ(song.RectOf(icon), (Rect2f{0, 0, 200, 200}));
}

TEST_F(StageCommandTest, AnEffectThatDoesNotOpenAddsNothingAndAnAddedEffectIsUndone) {
  EXPECT_EQ(CreateVisualEffectAddCommand(song.scene, song.Entry((song.dir / "none.yvfx").wstring()), nullptr), nullptr);
  // Writes a small effect to disk, a shader with a 2 x 2 picture, so that the command has
  // something it can open.
  core::fixtures::SongFolder folder;
  core::model::YorevaSoundSet::Shader shader;
  shader.name = L"tint";
  folder.put_effect("tint", shader, yoreva::testing::encode_png(yoreva::testing::rgba_picture(
                                        2, 2, [](int, int) { return cv::Vec4b(1, 2, 3, 255); })));
  auto add = CreateVisualEffectAddCommand(song.scene, song.Entry((folder.dir / "tint").wstring()), nullptr);
  ASSERT_TRUE(add);
  ASSERT_TRUE(add->Execute());
  ASSERT_EQ(song.scene->visual_effects.size(), 1u);
  // The scene holds the very object that the command keeps in effect, and Undo() takes it out
  // again.
  EXPECT_EQ(song.scene->visual_effects[0], add->effect);
  add->Undo();
  EXPECT_TRUE(song.scene->visual_effects.empty());
}

}  // namespace
}  // namespace yoreva::app
