#pragma once
// What the stage's user is doing with the scene's items, as one value: the selection, the item
// under the pointer or target of a drag, whether a drag is over the stage, whether the stage has
// the keyboard focus, and where a dragged block element would be inserted. The session's UI
// layer keeps it; items read a copy of it when they draw their overlays.
#include "core/model/ItemSelection.h"

#include <memory>
#include <variant>

namespace yoreva::core {

class Block;
class BlockElement;
class Icon;

struct UIState {
  // The whole stage as the focus: the stage is outlined.
  struct all {};
  using Focus = std::variant<std::monostate, std::shared_ptr<Icon>, std::shared_ptr<Block>,
                             std::shared_ptr<BlockElement>, all>;

  // A drag is over the stage.
  bool dragging = false;
  // The stage has the keyboard focus.
  bool stage_focused = false;
  ItemSelection selection;
  // The item under the pointer or the drag's target, or the whole stage; empty for none.
  Focus focus;
  // The block a dragged block element would be dropped into, and the element of that block at
  // the drop position (empty: after its last element).
  std::shared_ptr<Block> insert_block;
  std::shared_ptr<BlockElement> insert_element;
};

}  // namespace yoreva::core
