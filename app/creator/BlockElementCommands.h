#pragma once
// The commands that change the cells of blocks: one cell's sound or MIDI message, the whole list
// of a block's cells (a new order, or the cells of a dragged control-change range), the number of
// cells of several blocks, and the orientation of several blocks. GUI thread; every change of a
// block's cells is made under the block's lock, one block at a time.
#include "app/creator/CommandSupport.h"
#include "core/function/ItemValues.h"
#include "core/io/Resource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace yoreva::app {

using BlockElementCommand = ItemStateCommand<core::BlockElement>;

// The cell plays the sound of `sound`, respectively sends `message`; the change is made here.
std::shared_ptr<BlockElementCommand> CreateBlockElementSoundCommand(const std::shared_ptr<core::Scene>& scene,
                                                                    const std::shared_ptr<core::BlockElement>& element,
                                                                    const core::ResourceEntry& sound);
std::shared_ptr<BlockElementCommand> CreateBlockElementMidiCommand(const std::shared_ptr<core::Scene>& scene,
                                                                   const std::shared_ptr<core::BlockElement>& element,
                                                                   const core::MidiMessage& message);

// The block's cells replaced by `after`, which starts as a copy of the cells at construction and
// is edited by the builder before the command runs. Recorded only when the list changed; the
// block is what the creator shows selected afterwards.
class BlockElementsCommand : public ICommand {
 public:
  BlockElementsCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::Block> block);

  bool Execute() override;
  void Redo() override;
  void Undo() override;
  SelectionChange GetRedoSelection() const override;
  SelectionChange GetUndoSelection() const override { return GetRedoSelection(); }
  std::shared_ptr<core::Scene> GetModel() const override { return scene; }

  std::shared_ptr<core::Scene> scene;
  std::shared_ptr<core::Block> block;
  core::Block::ElementList before;
  core::Block::ElementList after;

 private:
  void Write(const core::Block::ElementList& elements);
};

// The block's cells replaced by one control-change cell per value of the range: channel from
// byte 0, controller from byte 1, the values running from byte 3 towards byte 2, both included.
// Empty for a range with a byte out of its range (channel 0 to 15, the others 0 to 127).
std::shared_ptr<BlockElementsCommand> CreateBlockElementsCommand(const std::shared_ptr<core::Scene>& scene,
                                                                 const std::shared_ptr<core::Block>& block,
                                                                 const std::array<std::uint8_t, 4>& range);

// The blocks of a selection: a cell stands for its block, icons are left out, and a block reached
// twice is listed once, where it was reached last.
core::ItemSelection SelectedBlocks(const core::ItemSelection& selection);

// What the commands over several blocks share: the blocks, which the creator shows selected after
// Undo and Redo.
class SelectedBlocksCommand : public ICommand {
 public:
  SelectedBlocksCommand(std::shared_ptr<core::Scene> scene_, const core::ItemSelection& selection_)
      : scene(std::move(scene_)), selection(SelectedBlocks(selection_)) {}

  SelectionChange GetRedoSelection() const override { return SelectionChange{SelectionChange::kSet, selection}; }
  SelectionChange GetUndoSelection() const override { return GetRedoSelection(); }
  std::shared_ptr<core::Scene> GetModel() const override { return scene; }

  std::shared_ptr<core::Scene> scene;
  core::ItemSelection selection;
};

// The cells of several blocks replaced at once; a block whose entry has no `after` is left alone.
// Recorded only when some block's list changed.
class BlocksElementsCommand : public SelectedBlocksCommand {
 public:
  struct Entry {
    std::shared_ptr<core::Block> block;
    core::Block::ElementList before;
    std::optional<core::Block::ElementList> after;
  };

  // One entry per block of the selection, with its cells as they are.
  BlocksElementsCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection& selection);

  bool Execute() override;
  void Redo() override;
  void Undo() override;

  std::vector<Entry> entries;
};

// Every selected block gets `count` cells: a vertical block gains new cells in front or loses
// its first ones, a horizontal block gains or loses them at its end. Empty without a selection.
std::shared_ptr<BlocksElementsCommand> CreateBlocksElementsCommand(const std::shared_ptr<core::Scene>& scene,
                                                                   const core::ItemSelection& selection,
                                                                   std::size_t count);

// The selected blocks stacked vertically or side by side; a block that turns over also reverses
// the order of its cells. Recorded only when some block turned.
class BlocksVerticalCommand : public SelectedBlocksCommand {
 public:
  struct Entry {
    std::shared_ptr<core::Block> block;
    bool old_vertical = true;
    std::optional<core::Block::ElementList> before;
    std::optional<core::Block::ElementList> after;
  };

  BlocksVerticalCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection& selection, bool vertical);

  bool Execute() override;
  void Redo() override;
  void Undo() override;

  std::vector<Entry> entries;
  bool vertical;

 private:
  bool Apply(bool forward);
};

}  // namespace yoreva::app
