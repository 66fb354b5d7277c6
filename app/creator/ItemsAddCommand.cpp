/*
 * Adds copies of icons and blocks to a scene as an undoable step. The factory clones the given
 * items, moves the clones if a target point is given, and wraps them in a command that has not run
 * yet. The constructor records the scene's lists before and after the addition, Execute works out
 * which items come and go, and Redo and Undo write one of the two recorded states back through
 * Apply. Execute must have returned true before Redo or Undo is used.
 */
#include "app/creator/ItemsAddCommand.h"

#include "app/creator/CommandSupport.h"
#include "app/creator/ItemCommands.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

namespace yoreva::app {

namespace {

// Reads and writes the position under one hold of the item's lock, so no other change can slip in
// between; width and height stay as they are.
void Shift(core::IPositionItem& item, float dx, float dy) {
  core::ItemLock lock(item);
  core::Rect2f rect = item.position(lock);
  rect.x += dx;
  rect.y += dy;
  item.set_position(lock, rect);
}

}  // namespace

ItemsAddCommand::ItemsAddCommand(std::shared_ptr<core::Scene> scene, core::ItemSelection items)
    : scene_(std::move(scene)), items_(std::move(items)) {
  // Without a scene all lists stay empty, and Execute then returns false.
  if (!scene_) return;
  icons_before_ = ReadIcons(*scene_);
  blocks_before_ = ReadBlocks(*scene_);
  icons_after_ = icons_before_;
  blocks_after_ = blocks_before_;
  // New items go to the end of the recorded lists. Anything that is neither an icon nor a block is
  // passed over, null pointers included.
  for (const auto& item : items_.items) {
    if (auto icon = std::dynamic_pointer_cast<core::Icon>(item)) {
      icons_after_.push_back(icon);
    } else if (auto block = std::dynamic_pointer_cast<core::Block>(item)) {
      blocks_after_.push_back(block);
    }
  }
}

bool ItemsAddCommand::Execute() {
  // Also false when the selection held no icon or block, as both states are then equal. Apply
  // dereferences scene_ without a test of its own and depends on this check.
  if (!scene_ || (icons_before_ == icons_after_ && blocks_before_ == blocks_after_)) return false;
  // The same comparison is made in both directions: the removed lists are silenced by Redo, the
  // added ones by Undo.
  icons_removed_ = Gone(icons_before_, icons_after_);
  icons_added_ = Gone(icons_after_, icons_before_);
  blocks_removed_ = Gone(blocks_before_, blocks_after_);
  blocks_added_ = Gone(blocks_after_, blocks_before_);
  Redo();
  return true;
}

void ItemsAddCommand::Redo() {
  Apply(icons_after_, blocks_after_, icons_removed_, blocks_removed_);
}

void ItemsAddCommand::Undo() { Apply(icons_before_, blocks_before_, icons_added_, blocks_added_); }

void ItemsAddCommand::Apply(const std::vector<std::shared_ptr<core::Icon>>& icons,
                            const std::vector<std::shared_ptr<core::Block>>& blocks,
                            const std::vector<std::shared_ptr<core::Icon>>& leaving_icons,
                            const std::vector<std::shared_ptr<core::Block>>& leaving_blocks) {
  // Items that leave stop sounding at once and come back from their starting state.
  for (const auto& icon : leaving_icons) Silence(*icon);
  for (const auto& block : leaving_blocks) Silence(*block);
  // Writes complete lists rather than single changes, so Undo restores exactly the recorded order.
  WriteLists(*scene_, icons, blocks);
}

std::shared_ptr<ItemsAddCommand> CreateItemsAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                       const core::ItemSelection::ItemList& items,
                                                       const std::optional<cv::Point2f>& point) {
  if (!scene || items.empty()) return nullptr;
  core::ItemSelection copies = core::ItemSelection::Clone(items);
  if (point) {
    // A cell whose block is gone gives no reference: the copies then keep their places.
    if (const std::shared_ptr<core::IPositionItem> reference = LastPositionItem(items)) {
      // Only the reading is done under the reference's lock; it is released before Shift locks the
      // copies one by one.
      core::Rect2f rect;
      {
        core::ItemLock lock(*reference);
        rect = reference->position(lock);
      }
      // One offset for all copies keeps their arrangement and puts the reference's centre on the
      // point. A reference at (100, 100) sized 50 by 50 has its centre at (125, 125); for the
      // point (200, 150) the offset is (75, 25), and a copy at (160, 100) moves to (235, 125).
      const float dx = point->x - (rect.x + rect.width * 0.5f);
      const float dy = point->y - (rect.y + rect.height * 0.5f);
      for (const auto& icon : copies.icons) Shift(*icon, dx, dy);
      for (const auto& block : copies.blocks) Shift(*block, dx, dy);
    }
  }
  return std::make_shared<ItemsAddCommand>(scene, std::move(copies));
}

}  // namespace yoreva::app
