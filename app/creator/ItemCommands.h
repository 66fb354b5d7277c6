#pragma once
// The commands over a selection of a scene's items: moving and resizing them, and removing them.
// A selected block cell stands for its whole block. GUI thread.
#include "app/creator/ICommand.h"
#include "core/function/ItemValues.h"
#include "core/model/ItemSelection.h"

#include <memory>
#include <vector>

namespace yoreva::core {
class Block;
class Icon;
class IPositionItem;
class Scene;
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

}  // namespace yoreva::app
