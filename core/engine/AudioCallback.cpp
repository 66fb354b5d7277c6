/*
 * Sums two planar buffers into a third with a fixed gain and hard clipping.
 */
#include "core/engine/AudioCallback.h"

#include <algorithm>

namespace yoreva::core {
namespace {

// NaN fails both comparisons and ends at -1.
inline float clip(float value) {
  if (!(value > -1.0f)) return -1.0f;
  return value > 1.0f ? 1.0f : value;
}

inline void mix_run(float* out, const float* a, const float* b, std::size_t n) {
  // For example, 0.9 + 0.8 gives 1.7 x 0.7 = 1.19, which is clipped to 1.
  for (std::size_t i = 0; i < n; ++i) out[i] = clip((a[i] + b[i]) * kOutputMixGain);
}

}  // namespace

void mix_output_buffer(AudioBuffer& out, const AudioBuffer& sampler, const AudioBuffer& layer) {
  if (!out.data || !sampler.data || !layer.data) return;
  const std::uint32_t rows = std::min({out.channels, sampler.channels, layer.channels});
  const std::uint32_t frames = std::min({out.frames, sampler.frames, layer.frames});
  // With no gaps, row c starts at c x frames in all three buffers, so 2 rows of 256 frames mix as
  // one run of 512.
  if (out.stride == frames && sampler.stride == frames && layer.stride == frames) {
    mix_run(out.data, sampler.data, layer.data, static_cast<std::size_t>(rows) * frames);
    return;
  }
  for (std::uint32_t c = 0; c < rows; ++c) mix_run(out.channel(c), sampler.channel(c), layer.channel(c), frames);
}

}  // namespace yoreva::core
