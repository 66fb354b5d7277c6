#include "core/audio/AudioBuffer.h"

#include <algorithm>

namespace yoreva::core {

void AudioBufferBase::Resize(std::uint32_t c, std::uint32_t f) {
  if (storage && channels == c && f <= stride) {
    frames = f;
    return;
  }
  storage.reset();
  data = nullptr;
  channels = c;
  frames = f;
  stride = f;
  // The product is taken in the full width of size_t: a 32-bit product could wrap to a small
  // value and leave a buffer that claims more samples than it holds.
  const std::size_t count = static_cast<std::size_t>(c) * f;
  if (count == 0) return;
  storage.reset(new float[count]);
  data = storage.get();
}

void AudioBufferBase::clear() {
  if (!data) return;
  if (stride == frames) {
    std::fill_n(data, static_cast<std::size_t>(channels) * frames, 0.0f);
    return;
  }
  for (std::uint32_t c = 0; c < channels; ++c) std::fill_n(channel(c), frames, 0.0f);
}

void AudioBufferBase::add(AudioBufferBase& dst, const AudioBufferBase& a, const AudioBufferBase& b) {
  if (!dst.data || !a.data || !b.data) return;
  // Never past the end of a source whose layout differs.
  const std::uint32_t rows = std::min({dst.channels, a.channels, b.channels});
  const std::uint32_t length = std::min({dst.frames, a.frames, b.frames});
  if (dst.stride == length && a.stride == length && b.stride == length) {
    const std::size_t n = static_cast<std::size_t>(rows) * length;
    for (std::size_t i = 0; i < n; ++i) dst.data[i] = a.data[i] + b.data[i];
    return;
  }
  for (std::uint32_t c = 0; c < rows; ++c) {
    float* d = dst.channel(c);
    const float* x = a.channel(c);
    const float* y = b.channel(c);
    for (std::uint32_t i = 0; i < length; ++i) d[i] = x[i] + y[i];
  }
}

}  // namespace yoreva::core
