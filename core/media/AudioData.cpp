#include "core/media/AudioData.h"

#include "common/logger/Logger.h"
#include "common/util/LockHolds.h"

#include <rapidxml/rapidxml.hpp>
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

namespace yoreva::core {

namespace {

constexpr std::uint64_t kMaxFrames = 0x7fffffffu;     // frame positions are compared as int32
constexpr std::uint64_t kMaxSamples = 0xffffffffu;    // sample counts are 32-bit
constexpr sf_count_t kConverterBlock = 4096;          // input frames offered per converter call
// What a compressed file is first taken to decode to, per byte of the file: above what FLAC,
// Vorbis and Opus give for music (about 0.5, 3 and 6); only near-silence decodes to more.
constexpr std::uint64_t kGuessedFramesPerByte = 16;
constexpr std::uint64_t kLeastGuess = 65536;  // frames

// ----- libsndfile virtual I/O over a std::istream (the user pointer) -----

std::istream& stream_of(void* user) { return *static_cast<std::istream*>(user); }

sf_count_t stream_tell(void* user) {
  try {
    return static_cast<sf_count_t>(stream_of(user).tellg());
  } catch (...) {
    return -1;
  }
}

sf_count_t stream_length(void* user) {
  std::istream& s = stream_of(user);
  try {
    const std::streampos here = s.tellg();
    s.seekg(0, std::ios::end);
    const std::streampos end = s.tellg();
    s.seekg(here);
    return static_cast<sf_count_t>(end);
  } catch (...) {
    s.clear();
    return -1;
  }
}

sf_count_t stream_seek(sf_count_t offset, int whence, void* user) {
  std::istream& s = stream_of(user);
  try {
    const auto dir = whence == SEEK_SET ? std::ios::beg : whence == SEEK_CUR ? std::ios::cur : std::ios::end;
    s.seekg(static_cast<std::streamoff>(offset), dir);
    if (s.fail() || s.bad()) s.clear();
    return static_cast<sf_count_t>(s.tellg());
  } catch (...) {
    s.clear();
    return -1;
  }
}

sf_count_t stream_read(void* ptr, sf_count_t count, void* user) {
  std::istream& s = stream_of(user);
  try {
    s.read(static_cast<char*>(ptr), static_cast<std::streamsize>(count));
    const sf_count_t got = static_cast<sf_count_t>(s.gcount());
    if (s.eof()) s.clear();
    return got;
  } catch (...) {
    s.clear();
    return 0;
  }
}

sf_count_t stream_write(const void*, sf_count_t, void*) { return 0; }

SF_VIRTUAL_IO stream_io = {stream_length, stream_seek, stream_read, stream_write, stream_tell};

// ----- musical information -----

// The whole text as one number: an optional sign, then what std::from_chars reads (decimal
// integers; decimal floats with fraction and exponent, inf, infinity and nan(...)).
template <class T>
bool parse_number(std::string_view text, T& out) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
  }
  if (text.empty()) return false;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

std::string_view text_of(const rapidxml::xml_node<>* node) { return {node->value(), node->value_size()}; }

// Reads the child's text into `out`. False when the text is not a number, which ends the walk;
// a missing child leaves `out` alone and answers true.
template <class T>
bool read_child(const rapidxml::xml_node<>* attr, const char* name, T& out) {
  const auto* child = attr->first_node(name);
  if (!child) return true;
  return parse_number(text_of(child), out);
}

// Tempo, beats and signature from the attributes of a WAV file's iXML chunk. Any problem only
// leaves the fields that were not yet set as they were.
void read_ixml_musical_info(SNDFILE* file, std::int64_t file_length, MusicalInfo& info) {
  SF_CHUNK_INFO wanted{};
  std::memcpy(wanted.id, "iXML", 4);
  wanted.id_size = 4;
  SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &wanted);
  if (!it) return;
  SF_CHUNK_INFO chunk{};
  if (sf_get_chunk_size(it, &chunk) != SF_ERR_NO_ERROR || chunk.datalen == 0) return;
  // The size comes from the file: never allocate more than the file can hold.
  if (file_length >= 0 && std::int64_t(chunk.datalen) > file_length) return;
  std::vector<char> text(std::size_t(chunk.datalen) + 1);
  chunk.data = text.data();
  if (sf_get_chunk_data(it, &chunk) != SF_ERR_NO_ERROR) return;
  text[chunk.datalen] = '\0';

  rapidxml::xml_document<> doc;
  try {
    doc.parse<0>(text.data());
  } catch (const rapidxml::parse_error&) {
    return;
  }
  const auto* node = doc.first_node("BWFXML");
  if (node) node = node->first_node("STEINBERG");
  if (node) node = node->first_node("ATTR_LIST");
  if (!node) return;
  for (const auto* attr = node->first_node("ATTR"); attr; attr = attr->next_sibling("ATTR")) {
    const auto* name_node = attr->first_node("NAME");
    if (!name_node) continue;
    const std::string_view name = text_of(name_node);
    bool ok = true;
    if (name == "MusicalBeats") {
      ok = read_child(attr, "VALUE", info.beats);
    } else if (name == "MusicalSignature") {
      ok = read_child(attr, "NUMERATOR", info.numerator) && read_child(attr, "DENOMINATOR", info.denominator);
    } else if (name == "MusicalTempo") {
      ok = read_child(attr, "VALUE", info.tempo);
    }
    if (!ok) return;
  }
}

void read_musical_info(SNDFILE* file, const SF_INFO& sf_info, std::int64_t file_length, MusicalInfo& info) {
  SF_LOOP_INFO loop{};
  if (sf_command(file, SFC_GET_LOOP_INFO, &loop, sizeof loop) == SF_TRUE) {
    info.beats = loop.num_beats;
    info.numerator = loop.time_sig_num;
    info.denominator = loop.time_sig_den;
    info.tempo = static_cast<float>(loop.bpm);
  } else if ((sf_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    read_ixml_musical_info(file, file_length, info);
  }
}

// Bytes per stored sample of the uncompressed encodings; 0 for the others. FLAC names its
// sample width with the PCM subtypes, but stores far fewer bytes.
std::uint64_t stored_sample_bytes(int format) {
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) return 0;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

// Why the file's counts cannot be decoded, or nothing when they can.
const char* check_counts(const SF_INFO& info, std::int64_t file_length) {
  if (info.frames <= 0) return nullptr;  // an empty sound
  if (info.channels <= 0 || info.samplerate <= 0) return "invalid channel count or sample rate";
  const std::uint64_t frames = std::uint64_t(info.frames);
  if (frames > kMaxFrames || frames * std::uint64_t(info.channels) > kMaxSamples) return "the sound is too long";
  const std::uint64_t bytes = stored_sample_bytes(info.format);
  if (bytes != 0 && file_length >= 0 && frames * std::uint64_t(info.channels) * bytes > std::uint64_t(file_length))
    return "the file claims more frames than it holds";
  return nullptr;
}

// The frames to allocate before decoding. An uncompressed encoding holds what its header says
// (check_counts made sure that the file has room for it). A compressed one only claims its count:
// libsndfile takes the total of a FLAC header and the last granule position of an Opus file as
// they stand. Its buffer starts at what such a file plausibly decodes to and grows with the
// frames decoded, so that a forged count costs no more memory than the file really holds.
std::uint64_t first_capacity(const SF_INFO& info, std::int64_t file_length) {
  const auto claimed = static_cast<std::uint64_t>(info.frames);
  if (stored_sample_bytes(info.format) != 0) return claimed;
  const std::uint64_t guess = file_length > 0 ? static_cast<std::uint64_t>(file_length) * kGuessedFramesPerByte : 0;
  return std::min(claimed, std::max(guess, kLeastGuess));
}

}  // namespace

AudioData AudioData::allocate(std::uint32_t samplerate, std::uint32_t channels, std::uint32_t frames) {
  if (samplerate == 0 || channels == 0 || frames == 0) return {};
  if (samplerate > kMaxFrames || channels > kMaxFrames || frames > kMaxFrames ||
      std::uint64_t(channels) * frames > kMaxSamples)
    return {};
  AudioData data;
  data.samplerate = static_cast<std::int32_t>(samplerate);
  data.channels = static_cast<std::int32_t>(channels);
  data.frames = static_cast<std::int32_t>(frames);
  data.samples = std::shared_ptr<float[]>(new float[std::size_t(channels) * frames]);
  return data;
}

AudioData AudioData::range(const Range& r) const {
  if (!samples) return {};
  const std::int32_t start = r.begin < 0 ? 0 : std::min(r.begin, frames);
  const std::int32_t stop = r.end < 0 || r.end > frames ? frames : r.end;
  if (start == 0 && stop == frames) return *this;
  if (start >= stop) return {};
  AudioData part;
  part.samplerate = samplerate;
  part.channels = channels;
  part.frames = stop - start;
  part.samples = std::shared_ptr<float[]>(samples, samples.get() + std::size_t(start) * std::size_t(channels));
  return part;
}

AudioData load_audio_data(std::istream& stream, std::uint32_t target_rate, MusicalInfo* musical) {
  lock_holds::note_work("decoding a sound");
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&stream_io, SFM_READ, &info, &stream);
  if (!file) {
    const int code = sf_error(nullptr);
    if (code != SF_ERR_NO_ERROR) LOG(log::Error, "AudioData loading error: %s", sf_error_number(code));
    return {};
  }
  const std::int64_t file_length = stream_length(&stream);
  if (musical) read_musical_info(file, info, file_length, *musical);

  if (const char* problem = check_counts(info, file_length)) {
    LOG(log::Error, "AudioData loading error: %s (%d frames of %d channels)", problem, info.frames, info.channels);
    sf_close(file);
    return {};
  }
  const std::uint32_t expected = info.frames > 0 ? static_cast<std::uint32_t>(info.frames) : 0;
  const auto rate = static_cast<std::uint32_t>(std::max(info.samplerate, 0));
  const auto channels = static_cast<std::uint32_t>(std::max(info.channels, 0));
  std::uint32_t capacity = expected > 0 ? static_cast<std::uint32_t>(first_capacity(info, file_length)) : 0;
  AudioData result;
  std::uint32_t got = 0;
  try {
    result = AudioData::allocate(rate, channels, capacity);
    while (result.samples) {
      const sf_count_t n = sf_readf_float(file, result.samples.get() + std::size_t(got) * channels, capacity - got);
      if (n <= 0) break;
      got += static_cast<std::uint32_t>(n);
      if (got < capacity || capacity == expected) break;
      // The file decodes to more than was guessed: twice the room, never more than it claims.
      const auto grown = static_cast<std::uint32_t>(std::min<std::uint64_t>(expected, std::uint64_t(capacity) * 2));
      AudioData larger = AudioData::allocate(rate, channels, grown);
      std::memcpy(larger.samples.get(), result.samples.get(), std::size_t(got) * channels * sizeof(float));
      result = std::move(larger);
      capacity = grown;
    }
  } catch (const std::bad_alloc&) {
    LOG(log::Error, "AudioData loading error: %s (%d frames of %d channels)", "out of memory", info.frames,
        info.channels);
    sf_close(file);
    return {};
  }
  const int error = sf_error(file);
  if (error != SF_ERR_NO_ERROR) LOG(log::Error, "AudioData loading error: %s", sf_error_number(error));
  sf_close(file);
  if (error != SF_ERR_NO_ERROR) return {};
  if (got != expected) {
    LOG(log::Error, "AudioData loading error: could not read %d expected %d", std::int64_t(got), expected);
    return {};
  }
  result.frames = static_cast<std::int32_t>(got);
  return resample_audio_data(result, target_rate);
}

AudioData resample_audio_data(const AudioData& audio, std::uint32_t target_rate) {
  if (!audio.samples || target_rate == 0 || target_rate == std::uint32_t(audio.samplerate)) return audio;
  lock_holds::note_work("resampling a sound");
  const std::uint64_t out_frames = std::uint64_t(target_rate) * std::uint64_t(audio.frames) / std::uint64_t(audio.samplerate);
  if (out_frames == 0) return {};
  if (out_frames > kMaxFrames || out_frames * std::uint64_t(audio.channels) > kMaxSamples) {
    LOG(log::Error, "AudioData loading error: %s (%d frames at %d Hz)", "the resampled sound is too long",
        audio.frames, target_rate);
    return {};
  }
  AudioData out;
  try {
    out = AudioData::allocate(target_rate, std::uint32_t(audio.channels), std::uint32_t(out_frames));
  } catch (const std::bad_alloc&) {
    LOG(log::Error, "AudioData loading error: %s (%d frames at %d Hz)", "out of memory", out_frames, target_rate);
    return {};
  }
  if (!out.samples) return {};

  int error = 0;
  SRC_STATE* converter = src_new(SRC_LINEAR, audio.channels, &error);
  if (!converter) return {};
  SRC_DATA d{};
  d.src_ratio = double(target_rate) / double(audio.samplerate);
  const std::size_t channels = std::size_t(audio.channels);
  const float* in = audio.samples.get();
  float* dst = out.samples.get();
  long in_left = audio.frames;
  long out_left = out.frames;
  while (out_left > 0) {
    d.data_in = in;
    d.input_frames = std::min<long>(in_left, kConverterBlock);
    d.end_of_input = d.input_frames == in_left ? 1 : 0;
    d.data_out = dst;
    d.output_frames = out_left;
    if (src_process(converter, &d) != 0) {
      src_delete(converter);
      return {};
    }
    in += std::size_t(d.input_frames_used) * channels;
    in_left -= d.input_frames_used;
    dst += std::size_t(d.output_frames_gen) * channels;
    out_left -= d.output_frames_gen;
    // A converter that has nothing more to give ends the loop; the missing frames become silence.
    if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
  }
  src_delete(converter);
  if (out_left > 0) std::fill(dst, dst + std::size_t(out_left) * channels, 0.0f);
  return out;
}

}  // namespace yoreva::core
