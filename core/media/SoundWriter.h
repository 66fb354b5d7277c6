#pragma once
// Writing sounds: recorded takes become 16-bit PCM WAV files.
#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace yoreva::core {

// Encodes `count` interleaved float samples (full scale 1, values beyond it clipped) of
// `channels` channels at `rate` as a 16-bit PCM WAV file held in `out`. False, with libsndfile's
// error text in `error`, when libsndfile refuses the format.
bool encode_pcm16_wav(const float* samples, std::size_t count, std::int32_t rate, std::int32_t channels,
                      std::string& out, std::string& error);

// Encodes the samples and writes them as the file at `path` through a temporary file renamed over
// it, flushed to disk: a failure leaves no partial file. False, with the reason in `error`, when
// the encoding or the write failed.
bool write_pcm16_wav(const boost::filesystem::path& path, const float* samples, std::size_t count, std::int32_t rate,
                     std::int32_t channels, std::string& error);

}  // namespace yoreva::core
