#include "app/creator/DetailEditPanel.h"

#include "core/audio/AudioSampler.h"
#include "core/midi/MidiTracker.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Scene.h"

namespace yoreva::app {

DetailEditPanel::DetailEditPanel(wxWindow* parent)
    : StandInWindow(parent, wxID_ANY, wxDefaultSize, "panel", "Item details") {}

DetailEditPanel::~DetailEditPanel() = default;

}  // namespace yoreva::app
