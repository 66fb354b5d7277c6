/*
 * Converts samples between device byte layouts and engine floats, choosing the layout by format
 * code. Input is walked as one flat run of samples, since both ends are interleaved. Output starts
 * from one row per channel, so a shared helper spreads each row over the frames while a small
 * per-format function writes one sample.
 */
#include "device/audio/wasapi/SampleConversion.h"

#include "device/audio/AudioDeviceInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace yoreva::device::audio::wasapi {
namespace {

constexpr float kFromInt16 = 1.0f / 32767.0f;  // bit pattern 0x38000100
constexpr float kFromInt32 = 1.0f / 2147483648.0f;
constexpr float kToInt32 = 2147483648.0f;

// x truncated toward zero into 32 bits; at or beyond the range the nearest end, not a number 0.
inline std::int32_t to_int32(float x) {
  if (x >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  // The cast is undefined outside the 32-bit range, so both ends are tested first. NaN fails both
  // comparisons and reaches the last line, where x == x is false and gives 0.
  if (x > -2147483648.0f) return static_cast<std::int32_t>(x);
  return x == x ? std::numeric_limits<std::int32_t>::min() : 0;
}

inline std::int32_t load32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Channel c starts c samples in and steps a whole frame: in packed 24-bit stereo the second
// channel starts at byte 3 and moves 6 bytes at a time. The output must hold frames * channels *
// bytes.
template <class Store>
void interleave(const core::AudioBuffer& in, std::size_t frames, std::uint8_t* out, std::size_t bytes, Store store) {
  const std::uint32_t channels = in.channels;
  for (std::uint32_t c = 0; c < channels; ++c) {
    const float* row = in.channel(c);
    std::uint8_t* at = out + c * bytes;
    for (std::size_t f = 0; f < frames; ++f, at += channels * bytes) store(at, row[f]);
  }
}

}  // namespace

void ConvertInput(int sample_format, const std::uint8_t* in, std::size_t frames, std::uint32_t channels, float* out) {
  const std::size_t n = frames * channels;
  switch (sample_format) {
    case SampleFormatInt16:
      for (std::size_t i = 0; i < n; ++i) {
        std::int16_t v;
        std::memcpy(&v, in + 2 * i, 2);
        out[i] = v * kFromInt16;
      }
      break;
    case SampleFormatInt24:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = in + 3 * i;
        // The three bytes fill the top of the word so that the sign lands in bit 31: 00 00 C0
        // becomes 0xC0000000, which scales to -0.5.
        const std::uint32_t u = (std::uint32_t{p[2]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[0]} << 8);
        out[i] = static_cast<std::int32_t>(u) * kFromInt32;
      }
      break;
    case SampleFormatInt24In32:
    case SampleFormatInt32:
      for (std::size_t i = 0; i < n; ++i) out[i] = load32(in + 4 * i) * kFromInt32;
      break;
    case SampleFormatFloat32:
      std::memcpy(out, in, n * sizeof(float));
      break;
    default:
      std::fill_n(out, n, 0.0f);
      break;
  }
}

bool ConvertOutput(int sample_format, const core::AudioBuffer& in, std::size_t frames, std::uint8_t* out) {
  switch (sample_format) {
    case SampleFormatInt16:
      interleave(in, frames, out, 2, [](std::uint8_t* at, float v) {
        const auto s = static_cast<std::uint16_t>(to_int32(v * 32767.0f));
        std::memcpy(at, &s, 2);
      });
      return true;
    case SampleFormatInt24:
      interleave(in, frames, out, 3, [](std::uint8_t* at, float v) {
        const std::int32_t s = to_int32(v * kToInt32);
        // The low 8 bits are dropped: 0.5 becomes 0x40000000 and is stored as 00 00 40.
        at[0] = static_cast<std::uint8_t>(s >> 8);
        at[1] = static_cast<std::uint8_t>(s >> 16);
        at[2] = static_cast<std::uint8_t>(s >> 24);
      });
      return true;
    case SampleFormatInt24In32:
    case SampleFormatInt32:
      interleave(in, frames, out, 4, [](std::uint8_t* at, float v) {
        const std::int32_t s = to_int32(v * kToInt32);
        std::memcpy(at, &s, 4);
      });
      return true;
    case SampleFormatFloat32:
      interleave(in, frames, out, 4, [](std::uint8_t* at, float v) { std::memcpy(at, &v, 4); });
      return true;
    default:
      return false;
  }
}

}  // namespace yoreva::device::audio::wasapi
