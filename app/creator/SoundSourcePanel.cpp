#include "app/creator/SoundSourcePanel.h"

#include "core/audio/AudioSampler.h"

namespace yoreva::app {

SoundSourcePanel::SoundSourcePanel(wxWindow* parent)
    : StandInWindow(parent, wxID_ANY, wxDefaultSize, "panel", "Sound library") {}

SoundSourcePanel::~SoundSourcePanel() = default;

}  // namespace yoreva::app
