#pragma once
// The creator's loop editor above the stage. It keeps the scene session whose current scene's loop
// it edits, the engine's sampler for previews and the quantize setting of the item selected on
// the stage; the waveform, the fields and the knobs come with the full editor. GUI thread only.
#include "app/creator/StandInWindow.h"

#include <memory>

namespace yoreva::core {
class AudioSampler;
class QuantizeItemInterface;
class Session;
}  // namespace yoreva::core

namespace yoreva::app {

class LoopEditPanel : public StandInWindow {
 public:
  explicit LoopEditPanel(wxWindow* parent);
  ~LoopEditPanel() override;

  // The session (may be empty) whose current scene's loop is edited.
  void SetSession(const std::shared_ptr<core::Session>& bound) { session = bound; }
  // The quantize setting of the last item selected on the stage (may be empty).
  void SetQuantizeSource(const std::shared_ptr<core::QuantizeItemInterface>& source) { quantize_source = source; }

  // Set by the creator's handler right after construction.
  std::shared_ptr<core::AudioSampler> sampler;
  std::shared_ptr<core::Session> session;
  std::shared_ptr<core::QuantizeItemInterface> quantize_source;
};

}  // namespace yoreva::app
