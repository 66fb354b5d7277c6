#include "app/creator/BlockElementCommands.h"

#include <cstdlib>

namespace yoreva::app {

std::shared_ptr<BlockElementCommand> CreateBlockElementSoundCommand(const std::shared_ptr<core::Scene>& scene,
                                                                    const std::shared_ptr<core::BlockElement>& element,
                                                                    const core::ResourceEntry& sound) {
  return ChangeItem(scene, element, [&](const core::ItemLock& lock) { element->set_sound_entry(lock, sound); });
}

std::shared_ptr<BlockElementCommand> CreateBlockElementMidiCommand(const std::shared_ptr<core::Scene>& scene,
                                                                   const std::shared_ptr<core::BlockElement>& element,
                                                                   const core::MidiMessage& message) {
  return ChangeItem(scene, element, [&](const core::ItemLock& lock) { element->set_midi_action(lock, message); });
}

BlockElementsCommand::BlockElementsCommand(std::shared_ptr<core::Scene> scene_, std::shared_ptr<core::Block> block_)
    : scene(std::move(scene_)), block(std::move(block_)) {
  if (!block) return;
  core::ItemLock lock(*block);
  before = block->elements;
  after = before;
}

bool BlockElementsCommand::Execute() {
  if (!block || before == after) return false;
  Write(after);
  return true;
}

void BlockElementsCommand::Redo() { Write(after); }

void BlockElementsCommand::Undo() { Write(before); }

void BlockElementsCommand::Write(const core::Block::ElementList& elements) {
  if (!block) return;
  core::ItemLock lock(*block);
  const std::size_t count = block->elements.size();
  block->elements = elements;
  block->layout_elements(lock);
  if (elements.size() != count) block->element_count_changed(static_cast<std::uint64_t>(elements.size()));
  block->notify_changed();
}

SelectionChange BlockElementsCommand::GetRedoSelection() const {
  return SelectionChange{SelectionChange::kSet, core::ItemSelection(block)};
}

std::shared_ptr<BlockElementsCommand> CreateBlockElementsCommand(const std::shared_ptr<core::Scene>& scene,
                                                                 const std::shared_ptr<core::Block>& block,
                                                                 const std::array<std::uint8_t, 4>& range) {
  if (!scene || !block) return nullptr;
  auto command = std::make_shared<BlockElementsCommand>(scene, block);
  const int a = range[2];
  const int b = range[3];
  const int count = std::abs(b - a) + 1;
  core::Block::ElementList cells;
  for (int i = 0; i < count; ++i) {
    const std::shared_ptr<core::BlockElement> cell = core::BlockElement::make(block);
    core::MidiMessage message;
    message.kind = core::MidiMessage::ControlChange;
    message.channel = range[0];
    message.number = range[1];
    message.value = static_cast<std::uint8_t>(a < b ? b - i : b + i);
    core::ItemLock lock(*cell);
    cell->set_midi_message(lock, message);
    cells.push_back(cell);
  }
  command->after = std::move(cells);
  return command;
}

}  // namespace yoreva::app
