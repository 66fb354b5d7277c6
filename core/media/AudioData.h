#pragma once
// Decoded sounds in memory: interleaved 32-bit float samples shared between copies, the decoder
// that reads a sound file from any input stream (WAV, OGG and the other formats libsndfile
// reads), optionally with the musical information stored in the file, and the resampler.
//
// An AudioData is written only before it is returned; afterwards any number of copies may be
// read by any number of threads. Decoding and resampling may run on many threads at once, each
// on its own stream. Failures give an empty AudioData and an Error record; nothing is thrown.
#include <cstdint>
#include <istream>
#include <memory>

namespace yoreva::core {

struct AudioData {
  // Frames begin to end - 1. A negative begin means the first frame; a negative end, or one past
  // the sound's length, means the end of the sound.
  struct Range {
    std::int32_t begin = 0;
    std::int32_t end = -1;
  };

  // Empty: all three counts 0 and no samples. Otherwise all three are positive, there are
  // channels * frames samples, frame by frame, and frames < 2^31, channels * frames < 2^32.
  std::int32_t samplerate = 0;
  std::int32_t channels = 0;
  std::int32_t frames = 0;
  std::shared_ptr<float[]> samples;

  // A new, uninitialised array of channels * frames samples; empty when any count is 0 or the
  // counts are beyond the limits above.
  static AudioData allocate(std::uint32_t samplerate, std::uint32_t channels, std::uint32_t frames);

  // The frames of the range, sharing this sound's samples (the whole array stays alive).
  AudioData range(const Range& range) const;
};

inline bool operator==(const AudioData::Range& a, const AudioData::Range& b) {
  return a.begin == b.begin && a.end == b.end;
}
inline bool operator!=(const AudioData::Range& a, const AudioData::Range& b) { return !(a == b); }

// Tempo and time signature of a sound. The caller zeroes it; the decoder writes only what the
// file gives, so 0 means "not given".
struct MusicalInfo {
  std::int32_t beats = 0;
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
  float tempo = 0.0f;
};

// Decodes the whole sound file read from the stream's position. `target_rate` 0 keeps the file's
// rate. With `musical`, fills it from the file's loop information, or else (WAV files) from its
// iXML chunk. Empty on failure.
AudioData load_audio_data(std::istream& stream, std::uint32_t target_rate = 0, MusicalInfo* musical = nullptr);

// The sound converted to `target_rate` by linear interpolation; the input itself (sharing its
// samples) when it is empty, the rate is 0 or already the sound's. Empty on failure, and when
// the converted sound would have no frames.
AudioData resample_audio_data(const AudioData& audio, std::uint32_t target_rate);

}  // namespace yoreva::core
