/*
 * Brings wave formats into one extensible shape, compares them and converts single samples between
 * their byte layout and float. normalize and normalize_bytes come first: the other helpers read
 * SubFormat and the valid bits, which a plain record lacks until they fill them in.
 */
#include "platform/wasapi/Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::wasapi {

WAVEFORMATEXTENSIBLE make_wave_format(WORD channels, DWORD rate, WORD bits, WORD valid, bool is_float) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = bits;
  f.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = valid;
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = is_float ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}

namespace detail {

WAVEFORMATEXTENSIBLE normalize(const WAVEFORMATEX* format) {
  WAVEFORMATEXTENSIBLE f{};
  if (format == nullptr) return f;
  if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22) {
    std::memcpy(&f, format, sizeof f);
    return f;
  }
  // Only the fixed part is read, as a plain record may end there. An unknown tag leaves SubFormat
  // all zero, so the result matches neither PCM nor float.
  std::memcpy(&f.Format, format, sizeof f.Format);
  f.Samples.wValidBitsPerSample = format->wBitsPerSample;
  if (format->wFormatTag == WAVE_FORMAT_PCM) f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  if (format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  return f;
}

bool normalize_bytes(const BYTE* data, std::size_t size, WAVEFORMATEXTENSIBLE* out) {
  if (data == nullptr || size < sizeof(WAVEFORMATEX)) return false;
  WAVEFORMATEXTENSIBLE whole{};
  std::memcpy(&whole, data, std::min(size, sizeof whole));
  // A cut-off extension must not be taken for a real one: cbSize 0 sends normalize down its plain
  // path, where the valid bits come from the container size.
  if (whole.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && (whole.Format.cbSize < 22 || size < sizeof whole)) {
    whole.Format.cbSize = 0;  // the extension is not all there
  }
  *out = normalize(&whole.Format);
  return true;
}

bool is_float(const WAVEFORMATEXTENSIBLE& f) { return f.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT; }

WORD valid_bits(const WAVEFORMATEXTENSIBLE& f) {
  return f.Samples.wValidBitsPerSample ? f.Samples.wValidBitsPerSample : f.Format.wBitsPerSample;
}

// Tag, block alignment, byte rate and channel mask do not count, so a plain PCM record equals its
// extensible form.
bool same_format(const WAVEFORMATEXTENSIBLE& a, const WAVEFORMATEXTENSIBLE& b) {
  return a.Format.nChannels == b.Format.nChannels && a.Format.nSamplesPerSec == b.Format.nSamplesPerSec &&
         a.Format.wBitsPerSample == b.Format.wBitsPerSample && valid_bits(a) == valid_bits(b) &&
         a.SubFormat == b.SubFormat;
}

void write_sample(BYTE* at, const WAVEFORMATEXTENSIBLE& f, float value) {
  const double v = std::clamp(static_cast<double>(value), -1.0, 1.0);
  if (is_float(f)) {
    const float x = static_cast<float>(v);
    std::memcpy(at, &x, 4);
    return;
  }
  const int bytes = f.Format.wBitsPerSample / 8;
  const int valid = valid_bits(f);
  // With 24 valid bits in a 32-bit container, 0.5 times 8388607 rounds to 4194304 (0x400000), is
  // shifted up 8 bits to 0x40000000 and stored low byte first as 00 00 00 40. read_sample divides
  // that by 2^31 and gets 0.5 back.
  const double full = std::ldexp(1.0, valid - 1) - 1.0;
  // The valid bits are the top bits of the container (shifted as two's complement bits: a negative
  // value may not be shifted left).
  const std::uint64_t n = static_cast<std::uint64_t>(std::lround(v * full)) << (8 * bytes - valid);
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<BYTE>(n >> (8 * i));
}

float read_sample(const BYTE* at, const WAVEFORMATEXTENSIBLE& f) {
  if (is_float(f)) {
    float x;
    std::memcpy(&x, at, 4);
    return x;
  }
  const int bytes = f.Format.wBitsPerSample / 8;
  std::uint64_t u = 0;
  for (int i = 0; i < bytes; ++i) u |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  // Sign-extend the container, then scale by its full range.
  const int shift = 64 - 8 * bytes;
  const std::int64_t n = static_cast<std::int64_t>(u << shift) >> shift;
  return static_cast<float>(static_cast<double>(n) / std::ldexp(1.0, 8 * bytes - 1));
}

// Durations count 100 ns units, and the added 0.5 rounds to the nearest frame: 101587 at 44100 Hz
// is about 447.999 frames and gives 448, where cutting off would give 447.
UINT32 frames_of(REFERENCE_TIME duration, DWORD rate) {
  return static_cast<UINT32>((static_cast<double>(duration) * rate) / 1e7 + 0.5);
}

}  // namespace detail
}  // namespace platform::wasapi
