#pragma once
// The format of the open audio stream. The device's stream record derives from it.
#include <cstdint>

namespace yoreva::core {

struct AudioInfo {
  AudioInfo() = default;
  AudioInfo(std::int32_t in_channels, std::int32_t out_channels, std::int32_t in_rate, std::int32_t out_rate)
      : input_channels(in_channels),
        output_channels(out_channels),
        input_sample_rate(in_rate),
        output_sample_rate(out_rate) {}
  AudioInfo(const AudioInfo&) = default;
  AudioInfo& operator=(const AudioInfo&) = default;
  virtual ~AudioInfo() = default;

  std::int32_t input_channels = 0;
  std::int32_t output_channels = 0;
  std::int32_t input_sample_rate = 0;
  std::int32_t output_sample_rate = 0;
};

inline bool operator==(const AudioInfo& a, const AudioInfo& b) {
  return a.input_channels == b.input_channels && a.output_channels == b.output_channels &&
         a.input_sample_rate == b.input_sample_rate && a.output_sample_rate == b.output_sample_rate;
}
inline bool operator!=(const AudioInfo& a, const AudioInfo& b) { return !(a == b); }

}  // namespace yoreva::core
