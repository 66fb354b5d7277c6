#include "app/creator/ItemsAddCommand.h"

#include "core/audio/AudioSampler.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <boost/thread/locks.hpp>

#include <algorithm>

namespace yoreva::app {

namespace {

// The items of `from` that are not in `without`, in pointer order.
template <class T>
std::vector<std::shared_ptr<T>> Minus(std::vector<std::shared_ptr<T>> from, std::vector<std::shared_ptr<T>> without) {
  std::sort(from.begin(), from.end());
  std::sort(without.begin(), without.end());
  std::vector<std::shared_ptr<T>> rest;
  std::set_difference(from.begin(), from.end(), without.begin(), without.end(), std::back_inserter(rest));
  return rest;
}

// The position of the list's last item; a block cell gives its block's. Empty when the list is
// empty, the item has no position or the cell's block is gone.
std::shared_ptr<core::IPositionItem> LastPositionItem(const core::ItemSelection::ItemList& items) {
  if (items.empty()) return nullptr;
  const std::shared_ptr<core::IItem>& last = items.back();
  if (const auto element = std::dynamic_pointer_cast<core::BlockElement>(last)) {
    return element->block().lock();
  }
  return std::dynamic_pointer_cast<core::IPositionItem>(last);
}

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
  if (!scene_) return;
  {
    boost::shared_lock<boost::shared_mutex> lock(scene_->mutex);
    icons_before_ = scene_->icons();
    blocks_before_ = scene_->blocks();
  }
  icons_after_ = icons_before_;
  blocks_after_ = blocks_before_;
  for (const auto& item : items_.items) {
    if (auto icon = std::dynamic_pointer_cast<core::Icon>(item)) {
      icons_after_.push_back(icon);
    } else if (auto block = std::dynamic_pointer_cast<core::Block>(item)) {
      blocks_after_.push_back(block);
    }
  }
}

bool ItemsAddCommand::Execute() {
  if (!scene_ || (icons_before_ == icons_after_ && blocks_before_ == blocks_after_)) return false;
  icons_removed_ = Minus(icons_before_, icons_after_);
  icons_added_ = Minus(icons_after_, icons_before_);
  blocks_removed_ = Minus(blocks_before_, blocks_after_);
  blocks_added_ = Minus(blocks_after_, blocks_before_);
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
  for (const auto& icon : leaving_icons) {
    core::ItemLock lock(*icon);
    icon->reset_play_state(lock);
    if (icon->sampler()) icon->sampler()->clear();
  }
  for (const auto& block : leaving_blocks) {
    block->reset_play_state();
    core::ItemLock lock(*block);
    if (block->sampler()) block->sampler()->clear();
  }
  {
    boost::unique_lock<boost::shared_mutex> lock(scene_->mutex);
    scene_->set_icons(icons);
    scene_->set_blocks(blocks);
  }
  core::notify_owner(scene_->owner());
}

std::shared_ptr<ItemsAddCommand> CreateItemsAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                       const core::ItemSelection::ItemList& items,
                                                       const std::optional<cv::Point2f>& point) {
  if (!scene || items.empty()) return nullptr;
  core::ItemSelection copies = core::ItemSelection::Clone(items);
  if (point) {
    // A cell whose block is gone gives no reference: the copies then keep their places.
    if (const std::shared_ptr<core::IPositionItem> reference = LastPositionItem(items)) {
      core::Rect2f rect;
      {
        core::ItemLock lock(*reference);
        rect = reference->position(lock);
      }
      const float dx = point->x - (rect.x + rect.width * 0.5f);
      const float dy = point->y - (rect.y + rect.height * 0.5f);
      for (const auto& icon : copies.icons) Shift(*icon, dx, dy);
      for (const auto& block : copies.blocks) Shift(*block, dx, dy);
    }
  }
  return std::make_shared<ItemsAddCommand>(scene, std::move(copies));
}

}  // namespace yoreva::app
