/*
 * Searches a scene's icons, blocks and cells for the one under a point, and takes the snapshot a
 * cell drag works from. The scene's list is copied under its shared lock, which is released before
 * an item's lock is taken, so the two are not held together here. The lists are walked from the
 * back, where the topmost item is.
 */
#include "app/component/StageHitTests.h"

#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Scene.h"

#include <boost/thread/locks.hpp>

namespace yoreva::app {

std::shared_ptr<core::Icon> FindIconAt(const std::shared_ptr<core::Scene>& scene, const cv::Point2f& point) {
  if (!scene) return nullptr;
  core::Scene::IconList icons;
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    icons = scene->icons();
  }
  // Each icon's shape is copied under its lock and tested once it is released (the audio thread
  // fires the icons under their locks).
  for (auto it = icons.rbegin(); it != icons.rend(); ++it) {
    core::Icon::HitShape shape;
    {
      core::ItemLock icon_lock(**it);
      shape = (*it)->hit_shape(icon_lock);
    }
    if (core::Icon::hit_test(shape, point)) return *it;
  }
  return nullptr;
}

std::shared_ptr<core::Block> FindBlockAt(const std::shared_ptr<core::Scene>& scene, const cv::Point2f& point) {
  if (!scene) return nullptr;
  core::Scene::BlockList blocks;
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    blocks = scene->blocks();
  }
  // The copied shared pointers keep the blocks alive if the scene drops them during the walk.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    core::ItemLock block_lock(**it);
    if (core::rect_contains((*it)->position(block_lock), point.x, point.y)) return *it;
  }
  return nullptr;
}

std::shared_ptr<core::BlockElement> FindBlockElementAt(const std::shared_ptr<core::Scene>& scene,
                                                       const cv::Point2f& point) {
  const std::shared_ptr<core::Block> block = FindBlockAt(scene, point);
  return block ? block->ElementAt(point) : nullptr;
}

std::shared_ptr<core::BlockElement> FindInsertBefore(const core::Block::ElementList& elements, bool vertical,
                                                     const cv::Point2f& point) {
  // The comparison is strict: a vertical cell at y 100 with height 40 has its centre at 120, so a
  // point at 119 returns it and one at 120 moves on to the next cell.
  for (const std::shared_ptr<core::BlockElement>& element : elements) {
    core::ItemLock lock(*element);
    const core::Rect2f& r = element->rect(lock);
    if (vertical ? r.y + r.height / 2 > point.y : r.x + r.width / 2 > point.x) return element;
  }
  return nullptr;
}

BlockElementDragData::BlockElementDragData(const std::shared_ptr<core::BlockElement>& dragged)
    : block(dragged ? dragged->block().lock() : nullptr), element(dragged) {
  // Without a block the list stays empty and vertical keeps its default of true.
  if (!block) return;
  core::ItemLock lock(*block);
  elements = block->elements;
  vertical = block->vertical;
}

}  // namespace yoreva::app
