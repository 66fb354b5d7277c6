#pragma once
// What every audio stream shares: the statuses of its two sides, the engine's callback behind the
// stream mutex, and the peak-level signals of its buffers.
#include "common/util/LockHolds.h"
#include "core/stream/Stream.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioInfo.h"

#include <mutex>

namespace yoreva::device::audio {

// The format numbers of an open stream (input and output channels and rates).
struct AudioStreamInfo : core::AudioInfo {};

class AudioStreamImpl : public AudioStream {
 public:
  AudioStreamImpl() = default;
  AudioStreamImpl(const AudioStreamImpl&) = delete;
  AudioStreamImpl& operator=(const AudioStreamImpl&) = delete;

  // Swaps the receiver under the stream mutex: once this returns, no call on the old one runs.
  void SetCallback(AudioCallbackInterface* callback) override;
  AudioDeviceStatus GetInputStatus() const override { return input_status_; }
  AudioDeviceStatus GetOutputStatus() const override { return output_status_; }
  realtime::Connection ConnectInputLevel(const LevelSignal::slot_type& slot) override;
  realtime::Connection ConnectOutputLevel(const LevelSignal::slot_type& slot) override;

  // One captured buffer to the engine, then its peak to the input level signal (0 for a buffer
  // without storage, which the engine does not see). Stream thread.
  void ProcessInput(const AudioStreamInfo& info, const core::AudioInterleavedBuffer& buffer);
  // Clears the whole buffer (every row to its stride), lets the engine fill it, then emits the
  // peak of the frames in use. Without a callback the buffer stays silent. Stream thread.
  void ProcessOutput(const AudioStreamInfo& info, core::AudioBuffer& buffer);

 protected:
  static AudioDeviceStatus ok_status() { return {1, 0, 0}; }
  static AudioDeviceStatus error_status(std::int32_t hr) { return {2, 0, hr}; }

  AudioDeviceStatus input_status_;
  AudioDeviceStatus output_status_;

 private:
  // Held by the stream thread around every call of the engine's callbacks, by others only to swap
  // the receiver: its holds are counted (LockHolds.h).
  using Mutex = lock_holds::Counted<std::mutex>;
  Mutex mutex_{"audio stream"};
  AudioCallbackInterface* callback_ = nullptr;
  LevelSignal input_level_;
  LevelSignal output_level_;
};

}  // namespace yoreva::device::audio
