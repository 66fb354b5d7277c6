/*
 * Passes audio buffers between a stream and the engine's callback and measures their peaks. The
 * stream mutex covers both the callback and the measuring, so the receiver cannot be swapped in
 * mid-buffer. The level signals fire after it is released, so a slow slot does not hold up
 * SetCallback.
 */
#include "device/audio/AudioStreamImpl.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace yoreva::device::audio {
namespace {

float peak_of(const float* p, std::size_t n, float peak) {
  // Magnitude counts, so -0.8 beats 0.5; a NaN sample never compares greater and leaves the peak
  // as it was.
  for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(p[i]));
  return peak;
}

}  // namespace

void AudioStreamImpl::SetCallback(AudioCallbackInterface* callback) {
  std::lock_guard<Mutex> lock(mutex_);
  callback_ = callback;
}

realtime::Connection AudioStreamImpl::ConnectInputLevel(const LevelSignal::slot_type& slot) {
  return input_level_.connect(slot);
}

realtime::Connection AudioStreamImpl::ConnectOutputLevel(const LevelSignal::slot_type& slot) {
  return output_level_.connect(slot);
}

void AudioStreamImpl::ProcessInput(const AudioStreamInfo& info, const core::AudioInterleavedBuffer& buffer) {
  float peak = 0;
  if (buffer.storage) {
    std::lock_guard<Mutex> lock(mutex_);
    if (callback_) callback_->audioInputCallback(info, buffer);
    peak = peak_of(buffer.data, static_cast<std::size_t>(buffer.channels) * buffer.frames, peak);
  }
  input_level_(peak);
}

void AudioStreamImpl::ProcessOutput(const AudioStreamInfo& info, core::AudioBuffer& buffer) {
  // With a stride of 512 and 480 frames, 2 channels clear 1024 floats, while the peak below reads
  // 480 per channel.
  if (buffer.data) std::fill_n(buffer.data, static_cast<std::size_t>(buffer.channels) * buffer.stride, 0.0f);
  float peak = 0;
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (callback_) callback_->audioOutputCallback(info, buffer);
    for (std::uint32_t c = 0; c < buffer.channels; ++c) peak = peak_of(buffer.channel(c), buffer.frames, peak);
  }
  output_level_(peak);
}

}  // namespace yoreva::device::audio
