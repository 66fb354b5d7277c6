#include "app/creator/VisualEffectEditPanel.h"

#include "core/model/Scene.h"

namespace yoreva::app {

VisualEffectEditPanel::VisualEffectEditPanel(wxWindow* parent)
    : StandInWindow(parent, wxID_ANY, wxDefaultSize, "panel", "Visual effect chain") {}

VisualEffectEditPanel::~VisualEffectEditPanel() = default;

}  // namespace yoreva::app
