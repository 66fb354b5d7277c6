#pragma once
// The creator's mixer: the "Loop" and "Master" groups of a volume and a pan knob, bound to the
// open song's loop and master volume objects. Laid out from the "mixer_panel" layout. GUI thread
// only.
#include <wx/panel.h>

#include <memory>

namespace yoreva::core {
class Model;
}

namespace yoreva::app {

class PanCtrl;
class VolumeCtrl;

class MixerPanel : public wxPanel {
 public:
  explicit MixerPanel(wxWindow* parent);
  ~MixerPanel() override;

  // Binds the knobs to the song's volume objects; an empty model unbinds them.
  void SetModel(const std::shared_ptr<core::Model>& model);

  VolumeCtrl* loopVolumeKnob = nullptr;
  PanCtrl* loopPanKnob = nullptr;
  VolumeCtrl* masterVolumeKnob = nullptr;
  PanCtrl* masterPanKnob = nullptr;
};

}  // namespace yoreva::app
