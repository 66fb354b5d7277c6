#pragma once
// What lies under a point of the stage, asked in one way by drops, drags passing over, clicks and
// the context menu: the topmost icon whose visible shape holds the point, the topmost block whose
// rectangle holds it, and the cell of that block under it; where a dragged cell would go in its
// block; and the record that stands for a cell while it is dragged. Points are in the stage's
// 1920 x 1080 space.
//
// GUI thread. The scene's lock is held shared for a whole list scan and the items' locks are taken
// one at a time inside it, since the engine thread draws the same scene meanwhile.
#include "core/model/Block.h"

#include <opencv2/core/types.hpp>

#include <memory>

namespace yoreva::core {
class BlockElement;
class Icon;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

// The last icon of the scene's list (drawn on top) whose hit test passes; empty without a scene
// or such an icon.
std::shared_ptr<core::Icon> FindIconAt(const std::shared_ptr<core::Scene>& scene, const cv::Point2f& point);
// The last block of the list whose rectangle holds the point.
std::shared_ptr<core::Block> FindBlockAt(const std::shared_ptr<core::Scene>& scene, const cv::Point2f& point);
// The cell under the point of the block FindBlockAt finds; a block lying below it is not searched.
std::shared_ptr<core::BlockElement> FindBlockElementAt(const std::shared_ptr<core::Scene>& scene,
                                                       const cv::Point2f& point);

// The cell before which a dragged cell would go: the first whose centre along the block's axis
// (y for a vertical block, x otherwise) lies beyond the point; empty for "at the end".
std::shared_ptr<core::BlockElement> FindInsertBefore(const core::Block::ElementList& elements, bool vertical,
                                                     const cv::Point2f& point);

// A cell being dragged: its block (empty when it has none any more), the cell, and the block's
// cells and orientation when the drag began.
struct BlockElementDragData {
  explicit BlockElementDragData(const std::shared_ptr<core::BlockElement>& dragged);

  std::shared_ptr<core::Block> block;
  std::shared_ptr<core::BlockElement> element;
  core::Block::ElementList elements;
  bool vertical = true;
};

}  // namespace yoreva::app
