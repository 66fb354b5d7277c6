/*
 * Builds and runs the undoable edits of a block's cells. The sound and MIDI factories change their
 * cell at once through ChangeItem, while the factories for ranges and cell counts only fill a
 * command's `after`, which reaches the block when Execute runs. Cell lists are written through
 * WriteElements and turns through WriteVertical, which keeps layout, signals and the notice to the
 * scene together. The commands over several blocks hold one entry per block and pass over entries
 * with nothing to change.
 */
#include "app/creator/BlockElementCommands.h"

#include "app/component/StageDataObjects.h"

#include <cstdlib>

namespace yoreva::app {
namespace {

// The block's cells replaced by `elements` and laid out again; the count signal when the number
// changed, then the scene is told. Takes the block's lock.
void WriteElements(core::Block& block, const core::Block::ElementList& elements) {
  core::ItemLock lock(block);
  // Read before the assignment, which overwrites the old size. A pure reorder, such as three cells
  // reversed, must be laid out again without sending the count signal.
  const std::size_t count = block.elements.size();
  block.elements = elements;
  block.layout_elements(lock);
  if (elements.size() != count) block.element_count_changed(static_cast<std::uint64_t>(elements.size()));
  block.notify_changed();
}

// The block's orientation set and its cells laid out again, with the signal and the scene told;
// nothing when it already is so. The caller holds the block's lock.
void WriteVertical(core::Block& block, const core::ItemLock& lock, bool vertical) {
  if (block.vertical == vertical) return;
  block.vertical = vertical;
  block.layout_elements(lock);
  block.vertical_changed(vertical);
  block.notify_changed();
}

}  // namespace

std::shared_ptr<BlockElementCommand> CreateBlockElementSoundCommand(const std::shared_ptr<core::Scene>& scene,
                                                                    const std::shared_ptr<core::BlockElement>& element,
                                                                    const core::ResourceEntry& sound) {
  if (!element) return nullptr;
  const std::shared_ptr<core::Block> block = element->block().lock();
  // A cell whose block is gone can still take a sound; the loader then gets an empty model
  // pointer. Loading comes before ChangeItem because the callback there runs with the cell locked.
  const core::ReadySound loaded = core::load_sound_entry(block ? block->owner() : std::weak_ptr<core::Model>(), sound);
  return ChangeItem(scene, element, [&](const core::ItemLock& lock) { element->set_sound_entry(lock, loaded); });
}

std::shared_ptr<BlockElementCommand> CreateBlockElementMidiCommand(const std::shared_ptr<core::Scene>& scene,
                                                                   const std::shared_ptr<core::BlockElement>& element,
                                                                   const core::MidiMessage& message) {
  // The element needs no check here: ChangeItem returns null for an empty one before the callback
  // can use it.
  return ChangeItem(scene, element, [&](const core::ItemLock& lock) { element->set_midi_action(lock, message); });
}

BlockElementsCommand::BlockElementsCommand(std::shared_ptr<core::Scene> scene_, std::shared_ptr<core::Block> block_)
    : scene(std::move(scene_)), block(std::move(block_)) {
  // Without a block both lists stay empty, so they compare equal and Execute returns false.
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
  if (block) WriteElements(*block, elements);
}

SelectionChange BlockElementsCommand::GetRedoSelection() const {
  return SelectionChange{SelectionChange::kSet, core::ItemSelection(block)};
}

std::shared_ptr<BlockElementsCommand> CreateBlockElementsCommand(const std::shared_ptr<core::Scene>& scene,
                                                                 const std::shared_ptr<core::Block>& block,
                                                                 const std::array<std::uint8_t, 4>& range) {
  if (!scene || !block || !InRange(range)) return nullptr;
  auto command = std::make_shared<BlockElementsCommand>(scene, block);
  const int a = range[2];
  const int b = range[3];
  // Both ends count: 10 and 13 give 3 + 1 = 4 cells, and equal ends give one, so the new list is
  // never empty.
  const int count = std::abs(b - a) + 1;
  core::Block::ElementList cells;
  for (int i = 0; i < count; ++i) {
    const std::shared_ptr<core::BlockElement> cell = core::BlockElement::make(block);
    core::MidiMessage message;
    message.kind = core::MidiMessage::ControlChange;
    message.channel = range[0];
    message.number = range[1];
    // The first cell takes byte 3 and the last takes byte 2, whichever is larger. Bytes 10 and 13
    // give 13, 12, 11, 10; bytes 13 and 10 give 10, 11, 12, 13.
    message.value = static_cast<std::uint8_t>(a < b ? b - i : b + i);
    core::ItemLock lock(*cell);
    cell->set_midi_message(lock, message);
    cells.push_back(cell);
  }
  // Until Execute runs, the new cells are held by the command alone and the block keeps its old
  // ones.
  command->after = std::move(cells);
  return command;
}

core::ItemSelection SelectedBlocks(const core::ItemSelection& selection) {
  core::ItemSelection blocks;
  for (const auto& item : core::ItemSelection::FromItems(selection.items).items) {
    if (auto block = std::dynamic_pointer_cast<core::Block>(item)) blocks.AddBlock(block);
  }
  return blocks;
}

BlocksElementsCommand::BlocksElementsCommand(std::shared_ptr<core::Scene> scene_, const core::ItemSelection& selection_)
    : SelectedBlocksCommand(std::move(scene_), selection_) {
  // Loops over the base class's `selection`, already reduced to blocks, and not over the argument.
  // A cell or an icon in the list would make the cast below null, and the lock dereferences it.
  for (const auto& item : selection.items) {
    auto block = std::dynamic_pointer_cast<core::Block>(item);
    core::ItemLock lock(*block);
    entries.push_back(Entry{block, block->elements, std::nullopt});
  }
}

bool BlocksElementsCommand::Execute() {
  bool changed = false;
  for (const Entry& entry : entries) {
    if (!entry.block || !entry.after || entry.before == *entry.after) continue;
    WriteElements(*entry.block, *entry.after);
    changed = true;
  }
  return changed;
}

void BlocksElementsCommand::Redo() {
  for (const Entry& entry : entries) {
    if (entry.block && entry.after) WriteElements(*entry.block, *entry.after);
  }
}

void BlocksElementsCommand::Undo() {
  for (const Entry& entry : entries) {
    // Tests `after` although it writes `before`: an entry without `after` was not changed by this
    // command, and rewriting its cells would lay it out and notify the scene for nothing.
    if (entry.block && entry.after) WriteElements(*entry.block, entry.before);
  }
}

std::shared_ptr<BlocksElementsCommand> CreateBlocksElementsCommand(const std::shared_ptr<core::Scene>& scene,
                                                                   const core::ItemSelection& selection,
                                                                   std::size_t count) {
  if (selection.items.empty()) return nullptr;
  auto command = std::make_shared<BlocksElementsCommand>(scene, selection);
  for (auto& entry : command->entries) {
    if (!entry.block) continue;
    const std::size_t had = entry.before.size();
    // Leaving `after` unset here is what makes Execute, Redo and Undo pass over a block that
    // already has the right count.
    if (count == had) continue;
    bool vertical = true;
    {
      // The lock covers just this read; the new cells are made after it is released.
      core::ItemLock lock(*entry.block);
      vertical = entry.block->vertical;
    }
    core::Block::ElementList cells = entry.before;
    if (count > had) {
      core::Block::ElementList added;
      for (std::size_t i = had; i < count; ++i) added.push_back(core::BlockElement::make(entry.block));
      // From 3 cells A B C to 5, a vertical block becomes N1 N2 A B C and a horizontal one A B C
      // N1 N2.
      cells.insert(vertical ? cells.begin() : cells.end(), added.begin(), added.end());
    } else if (vertical) {
      // From 5 cells A B C D E to 2, the first 5 - 2 = 3 are erased and D E remain; the horizontal
      // branch keeps A B.
      cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(had - count));
    } else {
      cells.resize(count);
    }
    entry.after = std::move(cells);
  }
  return command;
}

BlocksVerticalCommand::BlocksVerticalCommand(std::shared_ptr<core::Scene> scene_, const core::ItemSelection& selection_,
                                             bool vertical_)
    : SelectedBlocksCommand(std::move(scene_), selection_), vertical(vertical_) {
  for (const auto& item : selection.items) {
    Entry entry;
    entry.block = std::dynamic_pointer_cast<core::Block>(item);
    core::ItemLock lock(*entry.block);
    entry.old_vertical = entry.block->vertical;
    // Just a block that turns and has cells stores the two lists, for example A B C and C B A.
    // Otherwise they stay unset and Apply writes no cells.
    if (entry.old_vertical != vertical && !entry.block->elements.empty()) {
      entry.before = entry.block->elements;
      entry.after = core::Block::ElementList(entry.before->rbegin(), entry.before->rend());
    }
    entries.push_back(std::move(entry));
  }
}

bool BlocksVerticalCommand::Apply(bool forward) {
  bool changed = false;
  for (const Entry& entry : entries) {
    // Skipped in both directions, so Undo does not turn a block that already had the wanted
    // orientation.
    if (!entry.block || entry.old_vertical == vertical) continue;
    core::ItemLock lock(*entry.block);
    // The orientation is set first, so that WriteElements lays out the reordered cells in the
    // orientation they belong to.
    WriteVertical(*entry.block, lock, forward ? vertical : entry.old_vertical);
    if (entry.before && entry.after) WriteElements(*entry.block, forward ? *entry.after : *entry.before);
    changed = true;
  }
  return changed;
}

bool BlocksVerticalCommand::Execute() { return !entries.empty() && Apply(true); }

void BlocksVerticalCommand::Redo() { Apply(true); }

void BlocksVerticalCommand::Undo() { Apply(false); }

}  // namespace yoreva::app
