#pragma once
// The creator's editor of the scene's chain of visual effects, in place of the detail editor on
// the Effect tab. It keeps the scene whose chain it edits; the effect strip comes with the full
// editor. GUI thread only.
#include "app/creator/StandInWindow.h"

#include <memory>

namespace yoreva::app {

class VisualEffectEditPanel : public StandInWindow {
 public:
  explicit VisualEffectEditPanel(wxWindow* parent);
  ~VisualEffectEditPanel() override;

  // The scene (may be empty) whose effect chain is edited.
  void SetScene(const std::shared_ptr<core::Scene>& edited) { scene = edited; }

  std::shared_ptr<core::Scene> scene;
};

}  // namespace yoreva::app
