#pragma once
// The creator's editor of the items selected on the stage, below the stage. It keeps the
// selection and its scene, and the engine's sampler and MIDI tracker for previews; the name,
// position, sound, MIDI and volume fields come with the full editor. GUI thread only.
#include "app/creator/StandInWindow.h"
#include "core/model/ItemSelection.h"

#include <memory>

namespace yoreva::core {
class AudioSampler;
class MidiTracker;
}  // namespace yoreva::core

namespace yoreva::app {

class DetailEditPanel : public StandInWindow {
 public:
  explicit DetailEditPanel(wxWindow* parent);
  ~DetailEditPanel() override;

  // The stage's new selection and the scene it belongs to (may be empty).
  void SetItems(const core::ItemSelection& selection, const std::shared_ptr<core::Scene>& edited) {
    items = selection;
    scene = edited;
  }

  // Set by the creator's handler right after construction.
  std::shared_ptr<core::AudioSampler> sampler;
  std::shared_ptr<core::MidiTracker> tracker;
  core::ItemSelection items;
  std::shared_ptr<core::Scene> scene;
};

}  // namespace yoreva::app
