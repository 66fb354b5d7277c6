#pragma once
// Float sample buffers shared by the audio device and the engine. A buffer is a block of rows
// of 32-bit floats over a shared storage; copies share the storage.
//   AudioBuffer:            one row per channel, row c starts at channel(c).
//   AudioInterleavedBuffer: channels x frames values in one run, frame after frame.
#include <cstdint>
#include <memory>

namespace yoreva::core {

class AudioBufferBase {
 public:
  AudioBufferBase() = default;
  AudioBufferBase(const AudioBufferBase&) = default;
  AudioBufferBase& operator=(const AudioBufferBase&) = default;
  virtual ~AudioBufferBase() = default;

  // Reshapes the buffer to `c` rows of `f` values. With storage, the same row count and `f` not
  // above the stride, only `frames` changes and the samples stay (the audio thread's steady
  // state allocates nothing). Otherwise new storage of c x f floats is made (none when that is
  // 0), with stride f. New samples are not initialised.
  void Resize(std::uint32_t c, std::uint32_t f);

  // The start of row n.
  float* channel(std::uint32_t n) const { return data + static_cast<std::size_t>(n) * stride; }

  // Sets every in-use sample of every row to 0.
  void clear();

  // dst = a + b for every row and every in-use sample of dst. The three buffers share one layout.
  static void add(AudioBufferBase& dst, const AudioBufferBase& a, const AudioBufferBase& b);

  float* data = nullptr;
  std::uint32_t channels = 0;
  std::uint32_t frames = 0;
  std::uint32_t stride = 0;
  std::shared_ptr<float[]> storage;
};

class AudioBuffer : public AudioBufferBase {};
class AudioInterleavedBuffer : public AudioBufferBase {};

}  // namespace yoreva::core
