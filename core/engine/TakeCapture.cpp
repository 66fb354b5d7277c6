/*
 * Collects the captured input of one take at a time behind a mutex: arm brings in a reserved
 * buffer, append fills it until the limit is passed or end is called, and take swaps the values
 * out.
 */
#include "core/engine/TakeCapture.h"

#include <algorithm>
#include <cmath>

namespace yoreva::core {

std::size_t TakeCapture::reservation(std::uint32_t limit, std::int32_t rate, std::int32_t channels) {
  const std::size_t second = static_cast<std::size_t>(std::max(rate, 0)) * static_cast<std::size_t>(std::max(channels, 0));
  // A limit of 1000 at rate 48000 with 2 channels reserves 97000 values; a negative rate or
  // channel count adds nothing.
  return static_cast<std::size_t>(limit) + second;
}

void TakeCapture::arm(std::vector<float>& buffer, std::uint32_t limit) {
  // Clearing keeps the capacity, which append relies on.
  buffer.clear();
  std::lock_guard<Mutex> lock(mutex_);
  samples_.swap(buffer);
  limit_ = limit;
  level_ = 0;
  state_ = State::Armed;
}

void TakeCapture::end() {
  std::lock_guard<Mutex> lock(mutex_);
  if (state_ == State::Armed || state_ == State::Recording) state_ = State::Ended;
}

void TakeCapture::take(std::vector<float>& out) {
  std::lock_guard<Mutex> lock(mutex_);
  samples_.swap(out);
  samples_.clear();
  state_ = State::Idle;
}

void TakeCapture::append(const AudioInterleavedBuffer& input) {
  std::lock_guard<Mutex> lock(mutex_);
  if (state_ != State::Armed && state_ != State::Recording) return;
  state_ = State::Recording;
  const std::size_t count = static_cast<std::size_t>(input.channels) * input.frames;
  const float* values = input.data;
  float peak = 0;
  for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(values[i]));
  level_ = peak;
  // Values beyond the capacity are dropped, since growing the vector would allocate on the audio
  // thread.
  const std::size_t room = samples_.capacity() - samples_.size();
  samples_.insert(samples_.end(), values, values + std::min(count, room));
  // Exactly limit_ values leave the take open; one more ends it.
  if (samples_.size() > limit_) state_ = State::Ended;
}

TakeCapture::State TakeCapture::state() const {
  std::lock_guard<Mutex> lock(mutex_);
  return state_;
}

float TakeCapture::level() const {
  std::lock_guard<Mutex> lock(mutex_);
  return level_;
}

std::size_t TakeCapture::size() const {
  std::lock_guard<Mutex> lock(mutex_);
  return samples_.size();
}

}  // namespace yoreva::core
