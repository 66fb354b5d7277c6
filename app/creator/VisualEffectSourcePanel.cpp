#include "app/creator/VisualEffectSourcePanel.h"

#include "core/model/Scene.h"

namespace yoreva::app {

VisualEffectSourcePanel::VisualEffectSourcePanel(wxWindow* parent)
    : StandInWindow(parent, wxID_ANY, wxDefaultSize, "panel", "Visual effects") {}

VisualEffectSourcePanel::~VisualEffectSourcePanel() = default;

}  // namespace yoreva::app
