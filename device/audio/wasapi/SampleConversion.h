#pragma once
// The stream thread's sample conversions between the device's interleaved little-endian samples
// and the engine's float buffers, by sample-format code. Allocation-free.
#include "core/audio/AudioBuffer.h"

#include <cstddef>
#include <cstdint>

namespace yoreva::device::audio::wasapi {

// `frames` x `channels` device samples into the interleaved float buffer `out`: int16 x 1/32767,
// int24 (packed) and 32-bit containers x 2^-31, floats as they are. An unknown code writes zeros.
void ConvertInput(int sample_format, const std::uint8_t* in, std::size_t frames, std::uint32_t channels, float* out);

// The first `frames` frames of every row of the planar buffer into interleaved device samples:
// x 32767 for int16 (low 16 bits kept), x 2^31 for the others, truncating toward zero; samples at
// or beyond full scale become the largest value of the 32-bit range. Returns false, writing
// nothing, for an unknown code.
bool ConvertOutput(int sample_format, const core::AudioBuffer& in, std::size_t frames, std::uint8_t* out);

}  // namespace yoreva::device::audio::wasapi
