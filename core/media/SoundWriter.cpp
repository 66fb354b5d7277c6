/*
 * Encodes float samples as a 16-bit WAV in memory and, on request, puts the bytes into a file.
 * libsndfile does the formatting and reaches the output string through five callbacks, which share
 * one MemoryFile: the string and a position. The whole encoding exists before the path is touched,
 * so an encoding error leaves a file already there as it was.
 */
#include "core/media/SoundWriter.h"

#include "core/io/FileStreams.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace yoreva::core {
namespace {

// A growing byte buffer that libsndfile writes into and seeks in, for the header it completes
// at the end.
struct MemoryFile {
  std::string& bytes;
  sf_count_t position = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

// A target past the end is accepted; the next write there grows the string, and resize fills the
// gap with zero bytes.
sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END) base = static_cast<sf_count_t>(file->bytes.size());
  const sf_count_t target = base + offset;
  if (target < 0) return -1;
  file->position = target;
  return target;
}

sf_count_t memory_read(void* out, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  if (file->position >= size || count <= 0) return 0;
  const sf_count_t n = std::min(count, size - file->position);
  std::memcpy(out, file->bytes.data() + file->position, static_cast<std::size_t>(n));
  file->position += n;
  return n;
}

sf_count_t memory_write(const void* in, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  if (count <= 0) return 0;
  const auto end = static_cast<std::size_t>(file->position + count);
  // Grows only for a write that passes the end, so rewriting the header at position 0 keeps the
  // sound data behind it.
  if (file->bytes.size() < end) file->bytes.resize(end);
  std::memcpy(&file->bytes[static_cast<std::size_t>(file->position)], in, static_cast<std::size_t>(count));
  file->position += count;
  return count;
}

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

}  // namespace

bool encode_pcm16_wav(const float* samples, std::size_t count, std::int32_t rate, std::int32_t channels,
                      std::string& out, std::string& error) {
  out.clear();
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  MemoryFile file{out};
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sound) {
    // No handle exists yet, so the error is asked for with null; later errors belong to the
    // handle.
    error = sf_strerror(nullptr);
    return false;
  }
  // Without clipping, a float beyond full scale would wrap round to the opposite extreme.
  sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const auto written = sf_write_float(sound, samples, static_cast<sf_count_t>(count));
  // Both numbers count single samples, not frames: one second of stereo at 48000 is 96000.
  const bool ok = written == static_cast<sf_count_t>(count);
  if (!ok) error = sf_strerror(sound);
  // Closing completes the header through the callbacks, so `io` and `file` must still exist, and
  // the error text has to be fetched before it.
  sf_close(sound);
  return ok;
}

bool write_pcm16_wav(const boost::filesystem::path& path, const float* samples, std::size_t count, std::int32_t rate,
                     std::int32_t channels, std::string& error) {
  std::string bytes;
  if (!encode_pcm16_wav(samples, count, rate, channels, bytes, error)) return false;
  const bool written = replace_file_with(
      path, [&](const ByteSink& sink) { return sink(bytes.data(), bytes.size()); }, true);
  if (!written) error = "cannot write " + path.string();
  return written;
}

}  // namespace yoreva::core
