#pragma once
// The creator's palette of built-in visual effects, beside the image palette. It keeps the scene
// that effects would be added to; the effect tiles come with the full palette, which sends menu
// command 6022 up the window chain after it has added an effect. GUI thread only.
#include "app/creator/StandInWindow.h"

#include <memory>

namespace yoreva::app {

class VisualEffectSourcePanel : public StandInWindow {
 public:
  explicit VisualEffectSourcePanel(wxWindow* parent);
  ~VisualEffectSourcePanel() override;

  // The current scene (may be empty).
  void SetScene(const std::shared_ptr<core::Scene>& current) { scene = current; }

  std::shared_ptr<core::Scene> scene;
};

}  // namespace yoreva::app
