#pragma once
// The creator's sound palette at the right of the stage. It owns the sound library's model
// (loaded and saved at start-up) and keeps the engine's sampler and the engine's output rate for
// previews; the groups and sounds come with the full palette. GUI thread only, except
// `sample_rate`, which the engine's audio-format signal stores from its own thread.
#include "app/creator/SourceModels.h"
#include "app/creator/StandInWindow.h"

#include <atomic>
#include <memory>

namespace yoreva::core {
class AudioSampler;
}

namespace yoreva::app {

class SoundSourcePanel : public StandInWindow {
 public:
  explicit SoundSourcePanel(wxWindow* parent);
  ~SoundSourcePanel() override;

  // Set by the creator's handler right after construction.
  std::shared_ptr<core::AudioSampler> sampler;
  // The rate previews are converted to; 0 until the engine reports its format.
  std::atomic<int> sample_rate{0};
  const std::shared_ptr<SoundSourceModel> model = std::make_shared<SoundSourceModel>(this);
};

}  // namespace yoreva::app
