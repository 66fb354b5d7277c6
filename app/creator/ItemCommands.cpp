#include "app/creator/ItemCommands.h"

#include "app/creator/CommandSupport.h"
#include "core/model/ItemImpl.h"
#include "core/model/ItemSound.h"

namespace yoreva::app {
PositionItemsCommand::PositionItemsCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection& selection)
    : scene_(std::move(scene)), items_(core::ItemSelection::FromItems(selection.items)) {
  for (const auto& item : items_.items) {
    auto positioned = std::dynamic_pointer_cast<core::IPositionItem>(item);
    if (!positioned) continue;
    core::ItemLock lock(*positioned);
    entries_.push_back(Entry{positioned, positioned->position(lock), core::Rect2f{}});
  }
}

bool PositionItemsCommand::Execute() {
  bool changed = false;
  for (Entry& entry : entries_) {
    if (!entry.item) continue;
    core::ItemLock lock(*entry.item);
    entry.after = entry.item->position(lock);
    changed = changed || entry.after != entry.before;
  }
  if (changed && scene_) core::notify_owner(scene_->owner());
  return changed;
}

void PositionItemsCommand::Write(bool after) {
  for (const Entry& entry : entries_) {
    if (!entry.item || entry.after == entry.before) continue;
    core::ItemLock lock(*entry.item);
    entry.item->set_position(lock, after ? entry.after : entry.before);
  }
  if (scene_) core::notify_owner(scene_->owner());
}

void PositionItemsCommand::Redo() { Write(true); }

void PositionItemsCommand::Undo() { Write(false); }

SelectionChange PositionItemsCommand::GetRedoSelection() const {
  return SelectionChange{SelectionChange::kSet, items_};
}

std::shared_ptr<PositionItemsCommand> MakePositionItemsCommand(const std::shared_ptr<core::Scene>& scene,
                                                               const core::ItemSelection& selection) {
  return std::make_shared<PositionItemsCommand>(scene, selection);
}

ItemsRemoveCommand::ItemsRemoveCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection::ItemList& items)
    : scene_(std::move(scene)), items_(core::ItemSelection::FromItems(items)) {
  if (!scene_) return;
  icons_before_ = ReadIcons(*scene_);
  blocks_before_ = ReadBlocks(*scene_);
  for (const auto& icon : icons_before_) {
    if (!items_.ContainsIcon(icon)) icons_after_.push_back(icon);
  }
  for (const auto& block : blocks_before_) {
    if (!items_.ContainsBlock(block)) blocks_after_.push_back(block);
  }
}

bool ItemsRemoveCommand::Execute() {
  if (!scene_) return false;
  if (icons_before_ == icons_after_ && blocks_before_ == blocks_after_) return false;
  icons_removed_ = Gone(icons_before_, icons_after_);
  blocks_removed_ = Gone(blocks_before_, blocks_after_);
  Redo();
  return true;
}

void ItemsRemoveCommand::Redo() {
  for (const auto& icon : icons_removed_) Silence(*icon);
  for (const auto& block : blocks_removed_) Silence(*block);
  WriteLists(*scene_, icons_after_, blocks_after_);
}

void ItemsRemoveCommand::Undo() {
  WriteLists(*scene_, icons_before_, blocks_before_);
}

std::shared_ptr<ItemsRemoveCommand> CreateItemsRemoveCommand(const std::shared_ptr<core::Scene>& scene,
                                                             const core::ItemSelection& selection) {
  if (!scene || selection.items.empty()) return nullptr;
  return std::make_shared<ItemsRemoveCommand>(scene, selection.items);
}

std::shared_ptr<core::IPositionItem> LastPositionItem(const core::ItemSelection::ItemList& items) {
  if (items.empty()) return nullptr;
  const std::shared_ptr<core::IItem>& last = items.back();
  if (const auto element = std::dynamic_pointer_cast<core::BlockElement>(last)) return element->block().lock();
  return std::dynamic_pointer_cast<core::IPositionItem>(last);
}

bool MidiMessageProperty::Differs(const core::MidiMessage& old_value, const core::MidiMessage& new_value) {
  return core::MidiMessageItemImpl::differs(old_value, new_value);
}

ItemQuantizeCommand::ItemQuantizeCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection::ItemList& items,
                                         const core::Quantize& quantize)
    : ItemValuesCommand(std::move(scene), core::ItemSelection::FromItems(items)) {
  SetAll(quantize);
}

ItemPhonicModeCommand::ItemPhonicModeCommand(std::shared_ptr<core::Scene> scene,
                                             const core::ItemSelection::ItemList& items, core::PhonicMode mode)
    : ItemValuesCommand(std::move(scene), core::ItemSelection::FromItems(items)) {
  SetAll(mode);
}

MidiMessageItemCommand::MidiMessageItemCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection& items)
    : ItemValuesCommand(std::move(scene), items) {}

AudioVolumeItemCommand::AudioVolumeItemCommand(std::shared_ptr<core::Scene> scene,
                                               const core::ItemSelection::ItemList& items)
    : ItemValuesCommand(std::move(scene), core::ItemSelection::FromItems(items)) {}

AudioVolumeItemCommand::AudioVolumeItemCommand(std::shared_ptr<core::Scene> scene,
                                               const std::shared_ptr<core::AudioVolumeItemInterface>& volume)
    : ItemValuesCommand(std::move(scene), core::ItemSelection()) {
  Add(volume);
}

CommandContext AudioVolumeItemCommand::GetContext() const {
  if (const auto scene = GetModel()) return {CommandContext::kScene, scene};
  return {CommandContext::kTimeline, nullptr};
}

AudioRangeItemCommand::AudioRangeItemCommand(std::shared_ptr<core::Scene> scene,
                                             std::shared_ptr<core::SoundItemInterface> item,
                                             const core::AudioData::Range& range)
    : scene_(std::move(scene)),
      target_(std::dynamic_pointer_cast<core::IItem>(item)),
      item_(std::move(item)),
      new_range_(range) {
  core::ItemLock lock(*item_);
  old_range_ = item_->range(lock);
}

bool AudioRangeItemCommand::Execute() {
  if (old_range_.begin == new_range_.begin && old_range_.end == new_range_.end) return false;
  Write(new_range_);
  return true;
}

void AudioRangeItemCommand::Write(const core::AudioData::Range& range) {
  auto* part = dynamic_cast<core::SoundItemImpl*>(item_.get());
  if (!part) {
    core::ItemLock lock(*item_);
    item_->set_range(lock, range);
    return;
  }
  // The sound is cut and resampled for the range before the item's lock is taken to store it:
  // the audio thread fires the item under that lock.
  std::shared_ptr<core::SoundResource> sound;
  {
    core::ItemLock lock(*item_);
    sound = item_->sound(lock);
  }
  const core::ReadySound ready = core::make_ready_sound(part->sound_owner(), sound, range);
  core::ItemLock lock(*item_);
  part->set_sound(lock, ready);
}

}  // namespace yoreva::app
