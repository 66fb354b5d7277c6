#pragma once
// Pasting: copies of the clipboard's icons and blocks added to a scene as one edit. A copied
// block cell stands for its whole block, copied once. Executing (and redoing) puts the copies at
// the end of the scene's lists and selects them; undoing takes them out again, silenced, and
// clears the selection. GUI thread only.
#include "app/creator/ICommand.h"
#include "core/model/ItemSelection.h"

#include <opencv2/core/types.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace yoreva::core {
class Block;
class Icon;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class ItemsAddCommand : public ICommand {
 public:
  // `items` are the new icons and blocks, which belong to no scene yet.
  ItemsAddCommand(std::shared_ptr<core::Scene> scene, core::ItemSelection items);

  // False without a scene or when nothing is added.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  SelectionChange GetRedoSelection() const override { return SelectionChange{SelectionChange::kSet, items_}; }
  SelectionChange GetUndoSelection() const override { return SelectionChange{SelectionChange::kClear, {}}; }
  std::shared_ptr<core::Scene> GetModel() const override { return scene_; }

  // The added items.
  const core::ItemSelection& items() const { return items_; }

 private:
  // Silences the leaving items, then sets the scene's lists.
  void Apply(const std::vector<std::shared_ptr<core::Icon>>& icons, const std::vector<std::shared_ptr<core::Block>>& blocks,
             const std::vector<std::shared_ptr<core::Icon>>& leaving_icons,
             const std::vector<std::shared_ptr<core::Block>>& leaving_blocks);

  std::shared_ptr<core::Scene> scene_;
  core::ItemSelection items_;
  std::vector<std::shared_ptr<core::Icon>> icons_before_;
  std::vector<std::shared_ptr<core::Icon>> icons_after_;
  std::vector<std::shared_ptr<core::Block>> blocks_before_;
  std::vector<std::shared_ptr<core::Block>> blocks_after_;
  std::vector<std::shared_ptr<core::Icon>> icons_removed_;
  std::vector<std::shared_ptr<core::Icon>> icons_added_;
  std::vector<std::shared_ptr<core::Block>> blocks_removed_;
  std::vector<std::shared_ptr<core::Block>> blocks_added_;
};

// Copies of the icons and blocks of `items` (cells standing for their blocks) for the scene;
// empty without a scene or items. At a stage point, the copies move together so that the centre
// of the copy of the last listed item lands on the point; without one each copy lies over its
// original.
std::shared_ptr<ItemsAddCommand> CreateItemsAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                       const core::ItemSelection::ItemList& items,
                                                       const std::optional<cv::Point2f>& point);

}  // namespace yoreva::app
