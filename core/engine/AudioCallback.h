#pragma once
// What the engine's audio callbacks do with the buffers of the audio stream: the final mix of
// the session's part and the engine's own sampler into the device buffer, and the receiver of
// captured input. Both run on the audio stream's real-time thread.
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioInfo.h"

namespace yoreva::core {

// The share of the summed mix that reaches the device, leaving headroom for several sounds.
inline constexpr float kOutputMixGain = 0.7f;

// out[c][f] = (sampler[c][f] + layer[c][f]) x 0.7, limited to -1 .. 1; a result that is not a
// number becomes -1. Only the rows and frames the output has are written, and never more than
// the two sources hold. One pass over all samples when all three are stored without gaps.
void mix_output_buffer(AudioBuffer& out, const AudioBuffer& sampler, const AudioBuffer& layer);

// Renders a session's part of an output buffer (the session's audio layer).
class AudioOutputSource {
 public:
  virtual ~AudioOutputSource() = default;
  // Fills `out` (the device's shape) with the session's audio; the caller holds the session.
  virtual void process(AudioBuffer& out) = 0;
};

// Takes the captured input of the audio stream, e.g. the session's audio recording.
class AudioInputReceiver {
 public:
  virtual ~AudioInputReceiver() = default;
  virtual void on_audio_input(const AudioInfo& info, const AudioInterleavedBuffer& input) = 0;
};

}  // namespace yoreva::core
