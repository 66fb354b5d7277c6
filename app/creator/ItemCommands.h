#pragma once
// The commands over a selection of a scene's items: moving and resizing them, removing them, and
// changing one property item by item (quantize grid, phonic mode, MIDI message, volume and pan,
// the played range of a sound). A selected block cell stands for its whole block, but for the
// MIDI message, which a cell has of its own. GUI thread; every property is read and written under
// its item's lock.
#include "app/creator/ICommand.h"
#include "core/function/ItemValues.h"
#include "core/media/AudioData.h"
#include "core/model/ItemInterfaces.h"
#include "core/model/ItemSelection.h"

#include <memory>
#include <vector>

namespace yoreva::core {
class Block;
class Icon;
class IPositionItem;
class Scene;
class SoundItemInterface;
}  // namespace yoreva::core

namespace yoreva::app {

// A move or resize that the user makes live: the constructor keeps every selected item's
// rectangle, the items are then changed directly, and Execute takes their rectangles afterwards,
// reporting a change when any differs. Undo and Redo write the kept rectangles back.
class PositionItemsCommand : public ICommand {
 public:
  struct Entry {
    std::shared_ptr<core::IPositionItem> item;
    core::Rect2f before;
    core::Rect2f after;
  };

  PositionItemsCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection& selection);

  bool Execute() override;
  void Redo() override;
  void Undo() override;
  SelectionChange GetRedoSelection() const override;
  SelectionChange GetUndoSelection() const override { return GetRedoSelection(); }
  std::shared_ptr<core::Scene> GetModel() const override { return scene_; }

  // One per icon and block of the selection, in its order.
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void Write(bool after);

  std::shared_ptr<core::Scene> scene_;
  core::ItemSelection items_;
  std::vector<Entry> entries_;
};

std::shared_ptr<PositionItemsCommand> MakePositionItemsCommand(const std::shared_ptr<core::Scene>& scene,
                                                               const core::ItemSelection& selection);

// Takes the selected icons and blocks out of the scene; they fall silent and come back, the same
// objects, on Undo. Recorded only when something of the selection was in the scene.
class ItemsRemoveCommand : public ICommand {
 public:
  ItemsRemoveCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection::ItemList& items);

  bool Execute() override;
  void Redo() override;
  void Undo() override;
  SelectionChange GetRedoSelection() const override { return SelectionChange{SelectionChange::kClear, {}}; }
  SelectionChange GetUndoSelection() const override { return SelectionChange{SelectionChange::kSet, items_}; }
  std::shared_ptr<core::Scene> GetModel() const override { return scene_; }

 private:
  std::shared_ptr<core::Scene> scene_;
  core::ItemSelection items_;
  std::vector<std::shared_ptr<core::Icon>> icons_before_;
  std::vector<std::shared_ptr<core::Icon>> icons_after_;
  std::vector<std::shared_ptr<core::Block>> blocks_before_;
  std::vector<std::shared_ptr<core::Block>> blocks_after_;
  std::vector<std::shared_ptr<core::Icon>> icons_removed_;
  std::vector<std::shared_ptr<core::Block>> blocks_removed_;
};

// Empty without a scene or with an empty selection.
std::shared_ptr<ItemsRemoveCommand> CreateItemsRemoveCommand(const std::shared_ptr<core::Scene>& scene,
                                                             const core::ItemSelection& selection);

// The position of the list's last item; a block cell gives its block's. Empty when the list is
// empty, the item has no position or the cell's block is gone.
std::shared_ptr<core::IPositionItem> LastPositionItem(const core::ItemSelection::ItemList& items);

// How ItemValuesCommand reads, writes and compares one property.
struct QuantizeProperty {
  using Interface = core::QuantizeItemInterface;
  using Value = core::Quantize;
  static Value Read(const Interface& item, const core::ItemLock& lock) { return item.quantize(lock); }
  static void Write(Interface& item, const core::ItemLock& lock, const Value& value) { item.set_quantize(lock, value); }
  static bool Differs(const Value& old_value, const Value& new_value) { return old_value != new_value; }
};
struct PhonicModeProperty {
  using Interface = core::PhonicModeItemInterface;
  using Value = core::PhonicMode;
  static Value Read(const Interface& item, const core::ItemLock& lock) { return item.phonic_mode(lock); }
  static void Write(Interface& item, const core::ItemLock& lock, Value value) { item.set_phonic_mode(lock, value); }
  static bool Differs(Value old_value, Value new_value) { return old_value != new_value; }
};
struct MidiMessageProperty {
  using Interface = core::MidiMessageItemInterface;
  using Value = core::MidiMessage;
  static Value Read(const Interface& item, const core::ItemLock& lock) { return item.midi_message(lock); }
  static void Write(Interface& item, const core::ItemLock& lock, const Value& value) {
    item.set_midi_message(lock, value);
  }
  // As a message is stored: a data byte of 255 in the old message matches any new byte.
  static bool Differs(const Value& old_value, const Value& new_value);
};
struct AudioVolumeProperty {
  using Interface = core::AudioVolumeItemInterface;
  using Value = core::AudioVolume;
  static Value Read(const Interface& item, const core::ItemLock& lock) { return item.volume(lock); }
  static void Write(Interface& item, const core::ItemLock& lock, const Value& value) { item.set_volume(lock, value); }
  // Volume and pan; the gains follow from them.
  static bool Differs(const Value& old_value, const Value& new_value) {
    return old_value.volume != new_value.volume || old_value.pan != new_value.pan;
  }
};

// One property of each item of a selection that has it: an entry per item with its old value
// and its new value, which starts as the old one. Execute writes the new value of every entry
// whose values differ and answers whether there was one; Redo does the same, Undo writes those
// entries' old values back. Items whose value was already the new one are never touched.
template <class Property>
class ItemValuesCommand : public ICommand {
 public:
  using Interface = typename Property::Interface;
  using Value = typename Property::Value;
  struct Entry {
    std::shared_ptr<Interface> item;
    Value old_value;
    Value new_value;
  };

  ItemValuesCommand(std::shared_ptr<core::Scene> scene, core::ItemSelection items)
      : scene_(std::move(scene)), items_(std::move(items)) {
    for (const auto& item : items_.items) {
      if (auto typed = std::dynamic_pointer_cast<Interface>(item)) Add(typed);
    }
  }

  bool Execute() override { return Write(true); }
  void Redo() override { Write(true); }
  void Undo() override { Write(false); }
  SelectionChange GetRedoSelection() const override { return SelectionChange{SelectionChange::kSet, items_}; }
  SelectionChange GetUndoSelection() const override { return GetRedoSelection(); }
  std::shared_ptr<core::Scene> GetModel() const override { return scene_; }

  const core::ItemSelection& items() const { return items_; }

  // In the order of the items; the owner may edit the new values before the command runs.
  std::vector<Entry> entries;

 protected:
  void Add(const std::shared_ptr<Interface>& item) {
    core::ItemLock lock(*item);
    const Value value = Property::Read(*item, lock);
    entries.push_back(Entry{item, value, value});
  }
  void SetAll(const Value& value) {
    for (Entry& entry : entries) entry.new_value = value;
  }

 private:
  bool Write(bool forward) {
    bool changed = false;
    for (const Entry& entry : entries) {
      if (!entry.item || !Property::Differs(entry.old_value, entry.new_value)) continue;
      core::ItemLock lock(*entry.item);
      Property::Write(*entry.item, lock, forward ? entry.new_value : entry.old_value);
      changed = true;
    }
    return changed;
  }

  std::shared_ptr<core::Scene> scene_;
  core::ItemSelection items_;
};

// The quantize grid of the items (cells stand for their blocks).
class ItemQuantizeCommand : public ItemValuesCommand<QuantizeProperty> {
 public:
  ItemQuantizeCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection::ItemList& items,
                      const core::Quantize& quantize);
};

// The phonic mode of the items (cells stand for their blocks).
class ItemPhonicModeCommand : public ItemValuesCommand<PhonicModeProperty> {
 public:
  ItemPhonicModeCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection::ItemList& items,
                        core::PhonicMode mode);
};

// The MIDI message of each selected item, a selected cell's own included; the owner edits every
// entry's new message before the command runs.
class MidiMessageItemCommand : public ItemValuesCommand<MidiMessageProperty> {
 public:
  MidiMessageItemCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection& items);
};

// Volume and pan of the items (cells stand for their blocks), or of one volume of the mixer; the
// knob edits every entry's new value while it is dragged and writes it to the item itself, so
// Undo also serves a command that never ran. Undone and redone in the scene when it has one,
// otherwise while the timeline is edited.
class AudioVolumeItemCommand : public ItemValuesCommand<AudioVolumeProperty> {
 public:
  AudioVolumeItemCommand(std::shared_ptr<core::Scene> scene, const core::ItemSelection::ItemList& items);
  // `volume` must not be empty; `scene` may be.
  AudioVolumeItemCommand(std::shared_ptr<core::Scene> scene, const std::shared_ptr<core::AudioVolumeItemInterface>& volume);

  CommandContext GetContext() const override;
};

// The played part of one item's sound. Recorded only when the range changes; Redo and Undo write
// their range whatever the item holds.
class AudioRangeItemCommand : public ICommand {
 public:
  // `item` must not be empty.
  AudioRangeItemCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::SoundItemInterface> item,
                        const core::AudioData::Range& range);

  bool Execute() override;
  void Redo() override { Write(new_range_); }
  void Undo() override { Write(old_range_); }
  std::shared_ptr<core::Scene> GetModel() const override { return scene_; }
  std::shared_ptr<core::IItem> GetRedoTarget(bool&) const override { return target_; }
  std::shared_ptr<core::IItem> GetUndoTarget() const override { return target_; }

 private:
  void Write(const core::AudioData::Range& range);

  std::shared_ptr<core::Scene> scene_;
  std::shared_ptr<core::IItem> target_;
  std::shared_ptr<core::SoundItemInterface> item_;
  core::AudioData::Range old_range_;
  core::AudioData::Range new_range_;
};

}  // namespace yoreva::app
