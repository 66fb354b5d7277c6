// The item, icon, block and cell commands as rows of the command table, and the factories that
// have nothing to build.
#include "app/creator/BlockCommands.h"
#include "app/creator/BlockElementCommands.h"
#include "app/creator/IconCommands.h"
#include "app/creator/ItemAddCommands.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/ItemsAddCommand.h"
#include "app/creator/VisualEffectCommands.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioSampler.h"
#include "core/function/Quantize.h"
#include "core/io/ResourceZip.h"
#include "core/media/SoundResource.h"
#include "core/model/BlockLayout.h"
#include "core/model/VisualEffect.h"
#include "core/model/yss/yss.h"
#include "tests/app/creator/CommandTable.h"
#include "tests/core/model/SongFileFixtures.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

using core::Rect2f;
using testing::CommandRow;
using testing::CommandSong;
using testing::CommandTable;

// Rows receive their command as ICommand, and this reaches the concrete type behind it, so that a
// check can read members such as before, after, entries or effect. The reference points into the
// command passed in and shares its lifetime; nothing is copied.
template <class Command>
Command& As(ICommand& command) {
  auto* typed = dynamic_cast<Command*>(&command);
  EXPECT_NE(typed, nullptr);
  return *typed;
}

// Reads the message value of each cell in the block's own order, so one comparison covers both the
// number of cells and their order. The checks below lean on the starting values 1, 2, 3 in the
// vertical block and 4, 5 in the horizontal one.
std::vector<int> CellValues(const std::shared_ptr<core::Block>& block) {
  std::vector<int> values;
  for (const auto& cell : CommandSong::Cells(block)) {
    // Each cell has its own lock, held for one pass of the loop, because midi_message takes the
    // lock as its argument.
    core::ItemLock lock(*cell);
    values.push_back(cell->midi_message(lock).value);
  }
  return values;
}

// A grid that differs from a default core::Quantize, which the icons and blocks start with. The
// rows that expect a recorded change of grid depend on that difference.
core::Quantize Eighths() { return core::Quantize{core::standard_quantizes()[core::kDefaultQuantizeIndex].pattern}; }

// Works for icons and blocks alike. The result is returned by value, so it is complete before the
// lock ends and can be compared without holding it. ModeOf and VolumeOf follow the same pattern.
template <class Item>
core::Quantize QuantizeOf(const std::shared_ptr<Item>& item) {
  core::ItemLock lock(*item);
  return item->quantize(lock);
}

template <class Item>
core::PhonicMode ModeOf(const std::shared_ptr<Item>& item) {
  core::ItemLock lock(*item);
  return item->phonic_mode(lock);
}

template <class Item>
core::AudioVolume VolumeOf(const std::shared_ptr<Item>& item) {
  core::ItemLock lock(*item);
  return item->volume(lock);
}

// A sound started in the sampler, and whether the sampler plays anything.
void StartSound(core::AudioSampler& sampler) {
  // The sound is much longer than the 256 that Plays asks for, so a sampler that falls silent
  // afterwards was stopped and did not just run out of sound.
  const core::AudioData sound = core::AudioData::allocate(44100, 1, 4096);
  // add_track reports a started track by an id other than 0. Without this check a sound that never
  // started would make the later silence meaningless.
  EXPECT_NE(sampler.add_track(sound, 0).id, 0);
}
bool Plays(core::AudioSampler& sampler) {
  // The buffer is sized and cleared before the sampler works on it. Only the returned flag matters
  // here; the samples themselves are not examined.
  core::AudioBuffer buffer;
  buffer.Resize(2, 256);
  buffer.clear();
  return sampler.process(buffer);
}

// The icons and blocks that an add command put in the scene.
core::ItemSelection Added(ICommand& command) {
  // The add commands come in two shapes: a paste holds a whole selection, while a dropped picture
  // or file gives a command with a single item. Both end up as one ItemSelection, so the sound
  // checks need not know which they got. The items are read from the command and not from the
  // scene, because after Undo the scene no longer has them.
  if (auto* paste = dynamic_cast<ItemsAddCommand*>(&command)) return paste->items();
  core::ItemSelection added;
  added.Add(As<ItemAddCommand>(command).GetItem());
  return added;
}

// Every added item sounds after Execute; after Undo none plays.
void SoundAdded(CommandSong&, ICommand& command) {
  // This must run in the check after Execute, as AddedAreSilent has something to prove only if the
  // same samplers were started earlier.
  const core::ItemSelection added = Added(command);
  for (const auto& icon : added.icons) StartSound(*icon->sampler());
  for (const auto& block : added.blocks) StartSound(*block->sampler());
}
void AddedAreSilent(CommandSong&, ICommand& command) {
  const core::ItemSelection added = Added(command);
  // Without this an empty selection would skip both loops and the check would pass having tested
  // nothing.
  EXPECT_TRUE(added.HasItems());
  for (const auto& icon : added.icons) EXPECT_FALSE(Plays(*icon->sampler()));
  for (const auto& block : added.blocks) EXPECT_FALSE(Plays(*block->sampler()));
}

// An icon or block file of the record, as the stage is given it.
template <class Save, class Record>
core::ResourceEntry ItemFile(CommandSong& song, const std::string& name, Save save, Record record) {
  // The record is taken by value, so the id is set on a copy and the caller's record stays as it
  // was.
  record.id = "stored";
  const auto path = (song.dir / name).wstring();
  auto zip = std::make_shared<core::ResourceZip>(path);
  // The order matters: save puts the record into the zip and returns 0 on success, write_out then
  // puts the zip on disk, and only after that is the entry made for the path.
  EXPECT_EQ(save(zip, record), 0);
  EXPECT_TRUE(zip->write_out({}));
  return song.Entry(path);
}

// A picture of the given size dropped at the point.
CommandRow::Make DropPicture(int width, int height, cv::Point2f point) {
  // The values are captured by copy, since the function returned here runs long after DropPicture
  // has ended. The picture is written into the folder of the song that the row is run with.
  return [=](CommandSong& song) {
    return CreateIconAddCommand(song.scene, song.Entry(song.Png("dropped.png", width, height)), point);
  };
}

std::vector<CommandRow> ControlChangeRows() {
  // One range of control-change values and the cell values expected from it, first cell first.
  struct Case {
    const char* name;
    std::uint8_t first, last;
    std::vector<int> values;
  };
  std::vector<CommandRow> rows;
  // The cells run from the last value of the range to the first, whichever is larger: 10 to 12
  // gives 12, 11, 10 and 12 to 10 gives 10, 11, 12. Both ends count, so 7 to 7 still gives one
  // cell.
  for (const Case& c : {Case{"ControlChangeRangeUpGivesValuesDown", 10, 12, {12, 11, 10}},
                        Case{"ControlChangeRangeDownGivesValuesUp", 12, 10, {10, 11, 12}},
                        Case{"ControlChangeRangeOfOneValue", 7, 7, {7}}}) {
    // The lambdas capture c by copy because the cases live in a temporary list that is gone once
    // the loop ends, while the rows are used later.
    rows.push_back(CommandRow{
        c.name,
        [c](CommandSong& song) {
          // The four bytes are channel, controller, first value and last value, the order that the
          // factory test at the end of the file relies on too.
          return CreateBlockElementsCommand(song.scene, song.vertical_block, {3, 74, c.first, c.last});
        },
        true,
        [c](CommandSong& song, ICommand&) {
          // Channel, controller and action are the same for the whole block; only the value
          // differs from cell to cell, and it is compared below as a list.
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
  // A row holds a name, a function that builds the command, whether the edit is to be recorded,
  // and then optional checks for after Execute, after Undo and after Redo. Rows marked false ask
  // for what the song already has or for something that cannot be done, so they need no checks.
  std::vector<CommandRow> rows = {
      // Moves and resizes made live, recorded when the mouse goes up. A cell stands for its
      // block, once.
      {"MoveOfAnIconAndABlockByItsCells",
       [](CommandSong& song) {
         // Three things are selected, but the two cells belong to one block, so the command gets
         // two entries: the icon and the block.
         core::ItemSelection selection(song.picture_icon);
         selection.AddElement(CommandSong::Cells(song.vertical_block)[0]);
         selection.AddElement(CommandSong::Cells(song.vertical_block)[1]);
         auto command = MakePositionItemsCommand(song.scene, selection);
         EXPECT_EQ(command->entries().size(), 2u);
         {
           // The command is built before this live move, so it still knows the old rectangle. The
           // lock lasts only for this inner scope.
           core::ItemLock lock(*song.vertical_block);
           song.vertical_block->set_position(lock, {600, 300, 100, 300});
         }
         // Clears any mark left so far, so the check after Execute can pass only if recording the
         // move sets it.
         song.model->modified = false;
         return command;
       },
       true,
       [](CommandSong& song, ICommand&) { EXPECT_TRUE(song.model->modified) << "recording the move marks the song"; },
       [](CommandSong& song, ICommand&) {
         // The block goes back from x 600 to 0. Its three cells share a height of 300, so the
         // second one starts at 300 + 100 = 400.
         EXPECT_EQ(song.RectOf(song.vertical_block), (Rect2f{0, 300, 100, 300}));
         // The cells follow their block.
         EXPECT_EQ(song.CellRect(CommandSong::Cells(song.vertical_block)[1]), (Rect2f{0, 400, 100, 100}));
       },
       [](CommandSong& song, ICommand&) {
         EXPECT_EQ(song.RectOf(song.vertical_block), (Rect2f{600, 300, 100, 300}));
         // The icon was selected but never moved, so Redo must leave it where it was.
         EXPECT_EQ(song.RectOf(song.picture_icon), (Rect2f{0, 0, 100, 100}));
       }},
      {"MoveEndingWhereItBegan",
       [](CommandSong& song) {
         auto command = MakePositionItemsCommand(song.scene, core::ItemSelection(song.picture_icon));
         core::ItemLock lock(*song.picture_icon);
         // Two position writes that cancel out: the command compares where the icon started with
         // where it ended, and an icon that returns to its start is no edit.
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
         // Only the named items leave the lists; the others keep their order. The block is gone
         // although only one of its cells was selected.
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.picture_icon, song.midi_icon}));
         EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{song.vertical_block}));
         // The removed items can't stay selected, so the selection is cleared.
         EXPECT_EQ(command.GetRedoSelection().mode, SelectionChange::kClear);
       },
       [](CommandSong& song, ICommand& command) {
         // The sound icon returns between its two neighbours and not at the end of the list, so
         // the drawing order is restored as well.
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.picture_icon, song.sound_icon, song.midi_icon}));
         const SelectionChange shown = command.GetUndoSelection();
         EXPECT_EQ(shown.mode, SelectionChange::kSet);
         // The selection change holds one of several kinds of value. get_if gives null for another
         // kind, and the ASSERT below then leaves the check before the pointer is used.
         const auto* items = std::get_if<core::ItemSelection>(&shown.value);
         ASSERT_NE(items, nullptr);
         // Undo selects what was really removed, which is the block, and not the cell that stood
         // for it.
         EXPECT_TRUE(items->ContainsBlock(song.horizontal_block));
         EXPECT_FALSE(items->ContainsElement(CommandSong::Cells(song.horizontal_block)[1]));
       }},
      {"RemoveOfItemsNotInTheScene",
       [](CommandSong& song) {
         // The second scene's icon and an icon of no scene.
         core::ItemSelection stranger(core::Icon::create(song.model));
         // Neither icon is in the list of song.scene, so there is nothing to take out even though
         // the selection has two items.
         stranger.AddIcon(song.other_icon);
         return CreateItemsRemoveCommand(song.scene, stranger);
       },
       false},

      // Drawing order.
      {"IconToFront", [](CommandSong& song) { return CreateIconToFrontCommand(song.scene, song.picture_icon); }, true,
       [](CommandSong& song, ICommand& command) {
         // The end of the list is the front: the picture icon moves from the first place to the
         // last and the other two close up. The two rows that follow name icons that are already
         // at the end they are sent to.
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
         // The start of the list is the back, so the horizontal block changes places with the
         // vertical one.
         EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{song.horizontal_block, song.vertical_block}));
       }},

      // A block's cells.
      {"CellsInANewOrder",
       [](CommandSong& song) {
         // The new command starts with after equal to the present cells, as the row
         // CellsLeftAsTheyWere relies on. An edit is made by giving after another order before
         // Execute.
         auto command = std::make_shared<BlockElementsCommand>(song.scene, song.vertical_block);
         const auto cells = CommandSong::Cells(song.vertical_block);
         // Each cell moves up one place and the first goes to the end: 1, 2, 3 becomes 2, 3, 1.
         command->after = {cells[1], cells[2], cells[0]};
         return command;
       },
       true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(CommandSong::Cells(song.vertical_block), As<BlockElementsCommand>(command).after);
         // Reordering also lays the cells out again. The cell that was first is now third, so its
         // top is 300 + 2 * 100 = 500.
         EXPECT_EQ(song.CellRect(As<BlockElementsCommand>(command).after[2]), (Rect2f{0, 500, 100, 100}));
       },
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(CommandSong::Cells(song.vertical_block), As<BlockElementsCommand>(command).before);
         // Undo must restore the rectangles as well as the order, so the first cell is back at the
         // top of the block.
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
         // ASSERT leaves the check at once if no block was made, since the lines below use it.
         ASSERT_TRUE(convert.block);
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.picture_icon, song.midi_icon}));
         EXPECT_EQ(song.Blocks(),
                   (core::Scene::BlockList{song.vertical_block, song.horizontal_block, convert.block}));
         // The block takes over the icon's rectangle unchanged, and it joins the block list at the
         // end.
         EXPECT_EQ(song.RectOf(convert.block), (Rect2f{200, 0, 100, 50}));
         EXPECT_EQ(CommandSong::Cells(convert.block).size(), 1u);
       },
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(song.Icons(), (core::Scene::IconList{song.picture_icon, song.sound_icon, song.midi_icon}));
         // After Undo the edit points at the icon, and after Redo at the block, because only one
         // of the two is in the scene at a time.
         EXPECT_EQ(command.GetUndoTarget(), song.sound_icon);
       },
       [](CommandSong& song, ICommand& command) {
         const auto& convert = As<BlockConvertCommand>(command);
         bool clear = false;
         EXPECT_EQ(command.GetRedoTarget(clear), convert.block);
         // Redo puts in the block that the command already holds and does not make a second one,
         // so pointers to it kept since Execute stay valid.
         EXPECT_EQ(song.Blocks().back(), convert.block);
       }},
      {"ConvertAnIconWithoutPicture",
       [](CommandSong& song) { return MakeBlockConvertCommand(song.second, song.other_icon); },
       false},

      // Messages, sounds and pictures given to one item.
      {"MidiNoteForTheIconWithASound",
       [](CommandSong& song) {
         // The icon starts with a sound. Giving it a message also switches its action, which Undo
         // has to switch back along with the message.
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
         // The cell started with a message, so this is the opposite switch, from ActionMidi to
         // ActionSound.
         EXPECT_EQ(cell->action(lock), core::ActionSound);
       },
       [](CommandSong& song, ICommand&) {
         const auto cell = CommandSong::Cells(song.horizontal_block)[0];
         core::ItemLock lock(*cell);
         EXPECT_EQ(cell->action(lock), core::ActionMidi);
       }},
      {"WidePictureFitsTheIcon",
       [](CommandSong& song) {
         // The picture is fitted into the icon's 100 by 100 and keeps its shape: 40 by 10 becomes
         // 100 by 25. It is centred in height at (100 - 25) / 2 = 37.5, which gives 38.
         return CreateIconImageCommand(song.scene, song.picture_icon, song.Entry(song.Png("wide.png", 40, 10)));
       },
       true, [](CommandSong& song, ICommand&) { EXPECT_EQ(song.RectOf(song.picture_icon), (Rect2f{0, 38, 100, 25})); },
       [](CommandSong& song, ICommand&) { EXPECT_EQ(song.RectOf(song.picture_icon), (Rect2f{0, 0, 100, 100})); }},

      // Pasting clones: the clone of the last listed item is centred on the point.
      {"PasteAtAPoint",
       [](CommandSong& song) {
         return CreateItemsAddCommand(song.scene, {song.picture_icon, song.sound_icon}, cv::Point2f(500, 500));
       },
       true,
       [](CommandSong& song, ICommand& command) {
         // Starts sounds in the clones now, so that AddedAreSilent can tell after Undo whether
         // they were stopped.
         SoundAdded(song, command);
         const auto icons = song.Icons();
         ASSERT_EQ(icons.size(), 5u);
         EXPECT_EQ(icons[0], song.picture_icon);
         EXPECT_NE(icons[3], song.picture_icon);
         // The sound icon is listed last and is 100 by 50, so centring it on 500, 500 puts its
         // corner at 450, 475. That is a shift of 250, 475 from its old place, and the picture
         // icon gets the same shift, so the clones keep their distance from each other.
         EXPECT_EQ(song.RectOf(icons[3]), (Rect2f{250, 475, 100, 100}));
         EXPECT_EQ(song.RectOf(icons[4]), (Rect2f{450, 475, 100, 50}));
         // The original must not move when its clone is placed.
         EXPECT_EQ(song.RectOf(song.sound_icon), (Rect2f{200, 0, 100, 50}));
       },
       AddedAreSilent,
       [](CommandSong&, ICommand& command) {
         const SelectionChange shown = command.GetRedoSelection();
         EXPECT_EQ(shown.mode, SelectionChange::kSet);
         // After Redo the selection is the pasted clones and not the items they were copied from.
         EXPECT_EQ(std::get<core::ItemSelection>(shown.value).items, Added(command).items);
       }},
      {"PasteWithoutAPointLiesOverTheOriginal",
       [](CommandSong& song) { return CreateItemsAddCommand(song.scene, {song.midi_icon}, std::nullopt); }, true,
       [](CommandSong& song, ICommand&) { EXPECT_EQ(song.RectOf(song.Icons().back()), (Rect2f{400, 0, 50, 100})); }},
      {"PasteOfCellsCopiesTheirBlockOnce",
       [](CommandSong& song) {
         // Two cells of one block are listed, but the scene must go from two blocks to three and
         // not to four.
         const auto cells = CommandSong::Cells(song.vertical_block);
         return CreateItemsAddCommand(song.scene, {cells[0], cells[2]}, cv::Point2f(1000, 1000));
       },
       true,
       [](CommandSong& song, ICommand& command) {
         SoundAdded(song, command);
         const auto blocks = song.Blocks();
         ASSERT_EQ(blocks.size(), 3u);
         // The whole block is centred, not the listed cells: 1000 - 100 / 2 = 950 and 1000 - 300 /
         // 2 = 850.
         EXPECT_EQ(song.RectOf(blocks[2]), (Rect2f{950, 850, 100, 300}));
         EXPECT_EQ(CellValues(blocks[2]), (std::vector<int>{1, 2, 3}));
         // Equal values with different objects show that the cells are cloned too, so editing the
         // copy can't change the original.
         EXPECT_NE(CommandSong::Cells(blocks[2])[0], CommandSong::Cells(song.vertical_block)[0]);
       },
       AddedAreSilent},

      // New items from a picture, an icon file and a block file.
      {"WidePictureDroppedGivesAnIconOnTheEighthGrid", DropPicture(400, 100, {100.4f, 50.6f}), true,
       [](CommandSong& song, ICommand& command) {
         SoundAdded(song, command);
         const auto icon = song.Icons().back();
         // The longer side is brought down to 200, so 400 by 100 becomes 200 by 50. The corner is
         // then 100.4 - 100 = 0.4 and 50.6 - 25 = 25.6, rounded to 0 and 26. In the row for the
         // tall picture the same limit gives a height of 200 and a width of 66.
         EXPECT_EQ(song.RectOf(icon), (Rect2f{0, 26, 200, 50}));
         // Twelve steps with only the first one on.
         const std::vector<bool> eighth = {true,  false, false, false, false, false,
                                           false, false, false, false, false, false};
         EXPECT_EQ(QuantizeOf(icon).bits, eighth);
         bool clear = true;
         EXPECT_EQ(command.GetRedoTarget(clear), icon);
       },
       AddedAreSilent},
      {"TallPictureDropped", DropPicture(100, 300, {500, 500}), true,
       [](CommandSong& song, ICommand&) { EXPECT_EQ(song.RectOf(song.Icons().back()), (Rect2f{467, 400, 66, 200})); }},
      {"IconFileDropped",
       [](CommandSong& song) {
         core::model::YorevaSoundSet::Icon record;
         // The stored corner 7, 9 is there to be ignored. Only the size counts: 300 - 100 / 2 =
         // 250 and 300 - 80 / 2 = 260.
         record.position = Rect2f{7, 9, 100, 80};
         const auto file = ItemFile(song, "item.yicn", core::model::yss::save_icon, record);
         return CreateIconAddCommandFromFile(song.scene, file, cv::Point2f(300, 300));
       },
       true,
       [](CommandSong& song, ICommand& command) {
         SoundAdded(song, command);
         EXPECT_EQ(song.RectOf(song.Icons().back()), (Rect2f{250, 260, 100, 80}));
       },
       AddedAreSilent},
      {"BlockFileWithoutCellsDropped",
       [](CommandSong& song) {
         core::model::YorevaSoundSet::Block record;
         // The record is left without cells on purpose; the loaded block must still get one, as
         // the check on the cell count shows.
         record.position = Rect2f{0, 0, 300, 40};
         const auto file = ItemFile(song, "item.yblc", core::model::yss::save_block, record);
         return CreateBlockAddCommand(song.scene, file, cv::Point2f(500, 500));
       },
       true,
       [](CommandSong& song, ICommand& command) {
         SoundAdded(song, command);
         const auto block = song.Blocks().back();
         // The block is centred on the point like an icon: 500 - 300 / 2 = 350 and 500 - 40 / 2 =
         // 480.
         EXPECT_EQ(song.RectOf(block), (Rect2f{350, 480, 300, 40}));
         EXPECT_EQ(CommandSong::Cells(block).size(), 1u);
       },
       AddedAreSilent},

      // One property of several items, item by item.
      {"QuantizeOfAnIconAndOfABlockThroughItsCell",
       [](CommandSong& song) {
         // The grid belongs to the block, so the cell in the list leads to an entry for its block,
         // and the check reads the grid from there.
         auto command = std::make_shared<ItemQuantizeCommand>(
             song.scene,
             core::ItemSelection::ItemList{song.picture_icon, CommandSong::Cells(song.vertical_block)[1]}, Eighths());
         EXPECT_EQ(command->entries.size(), 2u);
         return command;
       },
       true,
       [](CommandSong& song, ICommand&) {
         EXPECT_EQ(QuantizeOf(song.picture_icon), Eighths());
         EXPECT_EQ(QuantizeOf(song.vertical_block), Eighths());
         // The sound icon was not in the list and must keep the default grid.
         EXPECT_EQ(QuantizeOf(song.sound_icon), core::Quantize());
       }},
      {"QuantizeToTheGridItHas",
       [](CommandSong& song) {
         return std::make_shared<ItemQuantizeCommand>(song.scene, core::ItemSelection::ItemList{song.picture_icon},
                                                      core::Quantize());
       },
       false},
      {"PhonicModeOfAnIconAndABlock",
       [](CommandSong& song) {
         return std::make_shared<ItemPhonicModeCommand>(
             song.scene, core::ItemSelection::ItemList{song.sound_icon, song.horizontal_block}, core::Mono);
       },
       true,
       [](CommandSong& song, ICommand&) {
         EXPECT_EQ(ModeOf(song.sound_icon), core::Mono);
         EXPECT_EQ(ModeOf(song.horizontal_block), core::Mono);
         // The mode has to reach the sampler as well as the item, since the two are held
         // separately.
         EXPECT_EQ(song.sound_icon->sampler()->mode(), core::Mono);
       },
       [](CommandSong& song, ICommand&) { EXPECT_EQ(ModeOf(song.horizontal_block), core::Poly); }},
      {"PhonicModeItHas",
       [](CommandSong& song) {
         return std::make_shared<ItemPhonicModeCommand>(song.scene, core::ItemSelection::ItemList{song.sound_icon},
                                                        core::Poly);
       },
       false},
      {"MidiMessageOfACellItself",
       [](CommandSong& song) {
         // Unlike volume or grid, a message belongs to the cell itself, so here the cell is not
         // replaced by its block.
         core::ItemSelection selection(CommandSong::Cells(song.vertical_block)[2]);
         selection.AddIcon(song.midi_icon);
         auto command = std::make_shared<MidiMessageItemCommand>(song.scene, selection);
         EXPECT_EQ(command->entries.size(), 2u);
         // new_value starts as a copy of the present message, so changing one field keeps the
         // rest. The icon's note 60 therefore becomes Note(60, 77) and keeps its number.
         for (auto& entry : command->entries) entry.new_value.value = 77;
         return command;
       },
       true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(CellValues(song.vertical_block), (std::vector<int>{1, 2, 77}));
         core::ItemLock lock(*song.midi_icon);
         EXPECT_EQ(song.midi_icon->midi_message(lock), CommandSong::Note(60, 77));
         EXPECT_FALSE(As<MidiMessageItemCommand>(command).items().ContainsBlock(song.horizontal_block));
       }},
      {"MidiMessagesLeftEqual",
       [](CommandSong& song) {
         return std::make_shared<MidiMessageItemCommand>(song.scene, core::ItemSelection(song.midi_icon));
       },
       false},
      // The knob writes each new volume while it is dragged; the command records the drag.
      {"VolumeOfItemsDraggedWithTheKnob",
       [](CommandSong& song) {
         auto command = std::make_shared<AudioVolumeItemCommand>(
             song.scene, core::ItemSelection::ItemList{song.sound_icon, CommandSong::Cells(song.vertical_block)[0]});
         // The cell is replaced by its block here, since the check reads the volume from
         // vertical_block.
         EXPECT_EQ(command->entries.size(), 2u);
         for (auto& entry : command->entries) {
           entry.new_value.volume = 40;
           entry.new_value.pan = 20;
           // The gains are worked out again from volume and pan before the value is written to the
           // item.
           entry.new_value.update_gain();
           core::ItemLock lock(*entry.item);
           // The item already has the new volume when the command is executed. The edit is still
           // recorded, because each entry is judged by the old value it took when it was built and
           // not by what the item holds now.
           entry.item->set_volume(lock, entry.new_value);
         }
         return command;
       },
       true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(VolumeOf(song.vertical_block).volume, 40);
         EXPECT_EQ(command.GetContext().kind, CommandContext::kScene);
         EXPECT_EQ(command.GetContext().scene, song.scene);
       },
       [](CommandSong& song, ICommand&) { EXPECT_EQ(VolumeOf(song.sound_icon).pan, 50); }},
      {"VolumeWithOtherGainsOnly",
       [](CommandSong& song) {
         auto command =
             std::make_shared<AudioVolumeItemCommand>(song.scene, core::ItemSelection::ItemList{song.sound_icon});
         // Only the gains are changed while volume and pan stay the same, and such a difference
         // does not count as an edit.
         command->entries[0].new_value.gain.left = 0.25f;
         command->entries[0].new_value.balance_gain.right = 0.5f;
         return command;
       },
       false},
      {"MasterVolume",
       [](CommandSong& song) {
         // The master track belongs to no scene, so the scene is null. The command then gives the
         // timeline as its context, and its selection holds no items.
         auto command = std::make_shared<AudioVolumeItemCommand>(nullptr, song.model->master_track);
         EXPECT_EQ(command->entries.size(), 1u);
         command->entries[0].new_value.volume = 70;
         return command;
       },
       true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(VolumeOf(song.model->master_track).volume, 70);
         EXPECT_EQ(command.GetContext().kind, CommandContext::kTimeline);
         EXPECT_EQ(command.GetContext().scene, nullptr);
         EXPECT_FALSE(std::get<core::ItemSelection>(command.GetRedoSelection().value).HasItems());
       }},
      {"PlayedRangeOfASound",
       [](CommandSong& song) {
         return std::make_shared<AudioRangeItemCommand>(song.scene, song.sound_icon, core::AudioData::Range{100, 2000});
       },
       true,
       [](CommandSong& song, ICommand& command) {
         core::ItemLock lock(*song.sound_icon);
         // Only this item's played range changes, so Redo leaves the selection as it is and Undo
         // points at the icon.
         EXPECT_EQ(song.sound_icon->range(lock).begin, 100);
         EXPECT_EQ(command.GetUndoTarget(), song.sound_icon);
         EXPECT_EQ(command.GetRedoSelection().mode, SelectionChange::kLeave);
       }},
      {"PlayedRangeItHas",
       [](CommandSong& song) {
         core::AudioData::Range range;
         {
           // The lock covers only the reading of the range and is released before the command is
           // built for the same icon.
           core::ItemLock lock(*song.sound_icon);
           range = song.sound_icon->range(lock);
         }
         return std::make_shared<AudioRangeItemCommand>(song.scene, song.sound_icon, range);
       },
       false},

      // Division and orientation of blocks.
      {"MoreCellsGoInFrontOfAVerticalBlock",
       [](CommandSong& song) {
         return CreateBlocksElementsCommand(song.scene, core::ItemSelection(song.vertical_block), 5);
       },
       true,
       [](CommandSong& song, ICommand& command) {
         const auto& entry = As<BlocksElementsCommand>(command).entries.at(0);
         const auto cells = CommandSong::Cells(song.vertical_block);
         ASSERT_EQ(cells.size(), 5u);
         // The three old cells are kept as the same objects at the end of the list, and the two
         // new ones go in front of them. New cells have the value 0, which gives 0, 0, 1, 2, 3.
         EXPECT_EQ(core::Block::ElementList(cells.begin() + 2, cells.end()), entry.before);
         EXPECT_EQ(CellValues(song.vertical_block), (std::vector<int>{0, 0, 1, 2, 3}));
       }},
      {"FewerCellsLeaveTheFrontOfAVerticalBlock",
       [](CommandSong& song) {
         // Cells leave from the same end where they would be added, so a vertical block cut to one
         // cell keeps its last, with the value 3.
         return CreateBlocksElementsCommand(song.scene, core::ItemSelection(song.vertical_block), 1);
       },
       true, [](CommandSong& song, ICommand&) { EXPECT_EQ(CellValues(song.vertical_block), (std::vector<int>{3})); }},
      {"CellsOfAHorizontalBlockChangeAtItsEnd",
       [](CommandSong& song) {
         // Both cells lead to the same block, which must be divided once, so a single entry is
         // expected.
         core::ItemSelection selection(CommandSong::Cells(song.horizontal_block)[0]);
         selection.AddElement(CommandSong::Cells(song.horizontal_block)[1]);
         auto command = CreateBlocksElementsCommand(song.scene, selection, 3);
         EXPECT_EQ(command->entries.size(), 1u);
         return command;
       },
       true,
       [](CommandSong& song, ICommand&) {
         EXPECT_EQ(CellValues(song.horizontal_block), (std::vector<int>{4, 5, 0}));
         // Three cells do not divide a width of 400 evenly, so the expected rectangle comes from
         // the layout function itself and not from numbers written here.
         EXPECT_EQ(song.CellRect(CommandSong::Cells(song.horizontal_block)[2]),
                   core::block_cell_rect({300, 300, 400, 100}, false, 2, 3));
       }},
      {"FewerCellsLeaveTheEndOfAHorizontalBlock",
       [](CommandSong& song) {
         return CreateBlocksElementsCommand(song.scene, core::ItemSelection(song.horizontal_block), 1);
       },
       true, [](CommandSong& song, ICommand&) { EXPECT_EQ(CellValues(song.horizontal_block), (std::vector<int>{4})); }},
      {"CellCountEveryBlockHas",
       [](CommandSong& song) {
         // The vertical block already has three cells and an icon has none to divide, so no entry
         // is left to change.
         core::ItemSelection selection(song.vertical_block);
         selection.AddIcon(song.picture_icon);
         return CreateBlocksElementsCommand(song.scene, selection, 3);
       },
       false},
      {"TurningABlockOverReversesItsCells",
       [](CommandSong& song) {
         core::ItemSelection selection(song.vertical_block);
         // The second block is horizontal already. It is selected to show that its cells are not
         // reversed: they stay 4, 5.
         selection.AddBlock(song.horizontal_block);
         return std::make_shared<BlocksVerticalCommand>(song.scene, selection, false);
       },
       true,
       [](CommandSong& song, ICommand&) {
         EXPECT_FALSE(song.vertical_block->vertical);
         EXPECT_EQ(CellValues(song.vertical_block), (std::vector<int>{3, 2, 1}));
         EXPECT_EQ(CellValues(song.horizontal_block), (std::vector<int>{4, 5}));
         // The block keeps its rectangle when it turns; only the cells are laid out anew, side by
         // side within the same 100 by 300.
         EXPECT_EQ(song.CellRect(CommandSong::Cells(song.vertical_block)[0]), core::block_cell_rect({0, 300, 100, 300}, false, 0, 3));
       },
       [](CommandSong& song, ICommand&) {
         // Undo has to put back three things together: the direction, the order of the cells and
         // their rectangles.
         EXPECT_TRUE(song.vertical_block->vertical);
         EXPECT_EQ(CellValues(song.vertical_block), (std::vector<int>{1, 2, 3}));
         EXPECT_EQ(song.CellRect(CommandSong::Cells(song.vertical_block)[0]), (Rect2f{0, 300, 100, 100}));
       }},
      {"BlocksAlreadyVertical",
       [](CommandSong& song) {
         return std::make_shared<BlocksVerticalCommand>(song.scene, core::ItemSelection(song.vertical_block), true);
       },
       false},

      // The rest of one item's state.
      {"SoundForTheIconWithAMessage",
       [](CommandSong& song) {
         return CreateIconSoundCommand(song.scene, song.midi_icon, song.Entry(song.Wav("snare.wav")));
       },
       true,
       [](CommandSong& song, ICommand&) {
         core::ItemLock lock(*song.midi_icon);
         EXPECT_EQ(song.midi_icon->action(lock), core::ActionSound);
       }},
      {"MidiNoteForACell",
       [](CommandSong& song) {
         return CreateBlockElementMidiCommand(song.scene, CommandSong::Cells(song.vertical_block)[1],
                                              CommandSong::Note(40, 64));
       },
       true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(CellValues(song.vertical_block), (std::vector<int>{1, 64, 3}));
         // The cell itself is the target here, although volume and grid edits go to its block.
         EXPECT_EQ(command.GetUndoTarget(), CommandSong::Cells(song.vertical_block)[1]);
       }},
      {"PictureForABlock",
       [](CommandSong& song) {
         return CreateBlockImageCommand(song.scene, song.horizontal_block, song.Entry(song.Png("strip.png", 40, 10)));
       },
       true},
      {"BlockToTheFront",
       [](CommandSong& song) { return CreateBlockToFrontCommand(song.scene, song.vertical_block); }, true,
       [](CommandSong& song, ICommand&) {
         EXPECT_EQ(song.Blocks(), (core::Scene::BlockList{song.horizontal_block, song.vertical_block}));
       }},
      {"IconToTheBack", [](CommandSong& song) { return CreateIconToBackCommand(song.scene, song.midi_icon); }, true},

      // An effect added to the scene's chain.
      {"EffectAdded",
       [](CommandSong& song) -> std::shared_ptr<ICommand> {
         auto folder = std::make_shared<core::fixtures::SongFolder>();
         // The song keeps the folder, so that it lives on after this function returns and the
         // entry can still refer to it.
         song.keep.push_back(folder);
         core::model::YorevaSoundSet::Shader shader;
         shader.name = L"tint";
         folder->put_effect("tint", shader, yoreva::testing::encode_png(yoreva::testing::rgba_picture(
                                                2, 2, [](int, int) { return cv::Vec4b(1, 2, 3, 255); })));
         return CreateVisualEffectAddCommand(song.scene, song.Entry((folder->dir / "tint").wstring()), nullptr);
       },
       true,
       [](CommandSong& song, ICommand& command) {
         // ASSERT protects the index below: with an empty chain the check ends here.
         ASSERT_EQ(song.scene->visual_effects.size(), 1u);
         EXPECT_EQ(song.scene->visual_effects[0], As<VisualEffectAddCommand>(command).effect);
       },
       [](CommandSong& song, ICommand&) { EXPECT_TRUE(song.scene->visual_effects.empty()); }},
  };
  // Of two icons only the one on another grid changes, and only it changes back.
  CommandRow mixed("QuantizeOfItemsOfWhichOneHasTheGridAlready",
                   [](CommandSong& song) {
                     return std::make_shared<ItemQuantizeCommand>(
                         song.scene, core::ItemSelection::ItemList{song.picture_icon, song.sound_icon}, Eighths());
                   },
                   true, nullptr, [](CommandSong& song, ICommand&) {
                     EXPECT_EQ(QuantizeOf(song.picture_icon), Eighths());
                     EXPECT_EQ(QuantizeOf(song.sound_icon), core::Quantize());
                   });
  // The picture icon gets the grid before the command is built, so this belongs to the starting
  // state. After Undo it must still have this grid, while the sound icon returns to the default,
  // which shows that each item gets its own old value back.
  mixed.prepare = [](CommandSong& song) {
    core::ItemLock lock(*song.picture_icon);
    song.picture_icon->set_quantize(lock, Eighths());
  };
  // push_back copies the row, so prepare has to be set before this line.
  rows.push_back(mixed);
  // The list returned by the call lives until the loop ends, so its rows can be moved out of it.
  for (CommandRow& row : ControlChangeRows()) rows.push_back(std::move(row));
  return rows;
}

TEST_P(CommandTable, RecordsTheEditAndUndoAndRedoGiveBothStatesBack) { testing::RunCommandRow(GetParam()); }

// The rows are built when the tests are registered, before any song exists, which is why each
// function in a row takes the song as an argument. googletest needs test names that are unique and
// made of letters, digits and underscores, so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Items, CommandTable, ::testing::ValuesIn(ItemRows()), testing::CommandRowName);

// The factories answer a request they cannot meet with a null pointer, so a caller has to test the
// result before using it.
TEST(ItemCommandFactories, BuildNothingWithoutSceneItemsALoadablePictureOrBytesInTheirRanges) {
  CommandSong song;
  core::ItemSelection selection(song.picture_icon);
  EXPECT_EQ(CreateItemsRemoveCommand(song.scene, core::ItemSelection()), nullptr);
  EXPECT_EQ(CreateItemsRemoveCommand(nullptr, selection), nullptr);
  EXPECT_EQ(CreateItemsAddCommand(nullptr, selection.items, std::nullopt), nullptr);
  EXPECT_EQ(CreateItemsAddCommand(song.scene, {}, std::nullopt), nullptr);
  EXPECT_EQ(CreateBlocksElementsCommand(song.scene, core::ItemSelection(), 3), nullptr);
  // A control-change range with its channel above 15, or its controller or a value above 127.
  for (const std::array<std::uint8_t, 4>& range : {std::array<std::uint8_t, 4>{16, 7, 1, 3}, {0, 128, 1, 3},
                                                   {0, 7, 128, 3}, {0, 7, 1, 255}}) {
    // Each range breaks one limit and keeps the other three, so every limit is tested by itself.
    // The bytes are turned into int in the message because a stream would print them as
    // characters.
    EXPECT_EQ(CreateBlockElementsCommand(song.scene, song.vertical_block, range), nullptr)
        << int(range[0]) << " " << int(range[1]) << " " << int(range[2]) << " " << int(range[3]);
  }
  EXPECT_EQ(CreateIconAddCommand(song.scene, song.Entry((song.dir / "gone.png").wstring()), {0, 0}), nullptr);
  // A new icon that was never added to the scene has no place in the drawing order, so there is
  // nothing to move.
  EXPECT_EQ(CreateIconToFrontCommand(song.scene, core::Icon::create(song.model)), nullptr);
  EXPECT_EQ(CreateIconImageCommand(song.scene, song.picture_icon, song.Entry((song.dir / "gone.png").wstring())),
            nullptr);
  EXPECT_EQ(CreateVisualEffectAddCommand(song.scene, song.Entry((song.dir / "none.yvfx").wstring()), nullptr),
            nullptr);
}

}  // namespace
}  // namespace yoreva::app
