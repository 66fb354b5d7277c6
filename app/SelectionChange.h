#pragma once
// What the creator shows after an edit is undone or redone: nothing new, nothing selected, or a
// scene, items, cues or a visual effect. Commands report one for each direction; the creator
// builds one itself after a paste.
#include "app/component/TimelineSelection.h"
#include "core/model/ItemSelection.h"

#include <cstdint>
#include <memory>
#include <variant>

namespace yoreva::core {
class Scene;
class VisualEffect;
}  // namespace yoreva::core

namespace yoreva::app {

struct SelectionChange {
  // The alternatives in their stored order: blank, scene, items, cues, visual effect.
  using Value = std::variant<std::monostate, std::shared_ptr<core::Scene>, core::ItemSelection, TimelineSelection,
                             std::shared_ptr<core::VisualEffect>>;

  enum Mode : std::int32_t {
    kLeave = 0,  // the selection stays as it is
    kClear = 1,  // items and cues are deselected
    kSet = 2,    // `value` becomes the selection
  };

  std::int32_t mode = kLeave;
  Value value;
};

}  // namespace yoreva::app
