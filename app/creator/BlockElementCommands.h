#pragma once
// The commands that change the cells of a block: one cell's sound or MIDI message, and the whole
// list of a block's cells (a new order, or the cells of a dragged control-change range). GUI
// thread; every change of a block's cells is made under the block's lock.
#include "app/creator/CommandSupport.h"
#include "core/function/ItemValues.h"
#include "core/io/Resource.h"

#include <array>
#include <cstdint>
#include <memory>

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
std::shared_ptr<BlockElementsCommand> CreateBlockElementsCommand(const std::shared_ptr<core::Scene>& scene,
                                                                 const std::shared_ptr<core::Block>& block,
                                                                 const std::array<std::uint8_t, 4>& range);

}  // namespace yoreva::app
