#pragma once
// The engine's audio callback timed on the stream's thread: the time the engine took for each
// output buffer goes into storage made beforehand, so the timing allocates nothing.
#include "core/engine/Core.h"
#include "core/stream/Stream.h"

#include <chrono>
#include <cstddef>
#include <vector>

namespace bench_timing {

using namespace yoreva::core;

class Timed : public yoreva::device::audio::AudioCallbackInterface {
 public:
  Timed(Core& core, std::size_t capacity) : core_(core) { seconds_.reserve(capacity); }
  void audioInputCallback(const AudioInfo& info, const AudioInterleavedBuffer& input) override {
    core_.audioInputCallback(info, input);
  }
  void audioOutputCallback(const AudioInfo& info, AudioBuffer& output) override {
    const auto start = std::chrono::steady_clock::now();
    core_.audioOutputCallback(info, output);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds_.size() < seconds_.capacity()) seconds_.push_back(s);
  }
  // Read once the stream has stopped calling.
  std::vector<double> seconds() const { return seconds_; }

 private:
  Core& core_;
  std::vector<double> seconds_;
};

}  // namespace bench_timing
