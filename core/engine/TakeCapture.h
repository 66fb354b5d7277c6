#pragma once
// The audio side of a recording take: the captured input collected in memory, as the audio
// stream delivers it, until the take is full or ended.
//
// Threads: append runs on the audio stream's thread; the engine thread arms, reads and takes
// the samples. The capture's mutex is held by the other threads only for constant-time work
// (a state change, a swap of the sample buffer), so the audio thread never waits long; its holds
// are counted (LockHolds.h). Once armed, append allocates nothing: the buffer was reserved for
// the whole take beforehand.
#include "common/util/LockHolds.h"
#include "core/audio/AudioBuffer.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace yoreva::core {

class TakeCapture {
 public:
  enum class State : std::int32_t {
    Idle,       // appends are ignored
    Armed,      // waiting for the first input buffer
    Recording,  // collecting
    Ended,      // more than the limit collected, or ended: the values stay, appends are ignored
  };

  // The values to reserve for a take that ends beyond `limit` values of input at `rate` with
  // `channels`: the limit and one more second, so that the buffer that crosses it still fits.
  static std::size_t reservation(std::uint32_t limit, std::int32_t rate, std::int32_t channels);

  // Starts a take with `buffer` (empty, its capacity reserved for the whole take): it fills
  // until it holds more than `limit` values. The previous buffer goes back to the caller
  // through `buffer`, to be released outside the mutex.
  void arm(std::vector<float>& buffer, std::uint32_t limit);
  // Stops collecting; the values stay until taken.
  void end();
  // Ends the take: the collected values go to `out` (swapped, no copy; pass an empty vector),
  // the capture becomes idle.
  void take(std::vector<float>& out);

  // Audio thread. While armed or recording: an armed capture starts recording, the level
  // becomes the largest absolute value of the buffer's channels x frames values, the values are
  // appended (never beyond the reserved capacity) and the capture ends once it holds more
  // than the limit.
  void append(const AudioInterleavedBuffer& input);

  State state() const;
  float level() const;
  std::size_t size() const;

 private:
  using Mutex = lock_holds::Counted<std::mutex>;
  mutable Mutex mutex_{"take capture"};
  State state_ = State::Idle;
  float level_ = 0;
  std::uint32_t limit_ = 0;
  std::vector<float> samples_;
};

}  // namespace yoreva::core
