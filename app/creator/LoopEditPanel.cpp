#include "app/creator/LoopEditPanel.h"

#include "core/audio/AudioSampler.h"
#include "core/engine/Session.h"

namespace yoreva::app {

LoopEditPanel::LoopEditPanel(wxWindow* parent)
    : StandInWindow(parent, wxID_ANY, parent->FromDIP(wxSize(-1, 108)), "panel", "Loop") {}

LoopEditPanel::~LoopEditPanel() = default;

}  // namespace yoreva::app
