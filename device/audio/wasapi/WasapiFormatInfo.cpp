/*
 * Converts between three forms of a stream format: the wave format record, a sample-format code
 * and a settings tree. Records start zeroed and are then filled from parameters or copied from
 * system data, which lets equality be a plain byte comparison. Saving reduces a record to
 * channels, rate and code name, and loading builds a fresh record from those. The error type at
 * the end maps a result code to the reason shown in a device's status.
 */
#include "device/audio/wasapi/WasapiFormatInfo.h"

#include "common/util/Format.h"
#include "platform/wasapi/Types.h"

#include <boost/optional.hpp>

#include <algorithm>
#include <cstring>

namespace yoreva::device::audio::wasapi {

namespace pw = platform::wasapi;

namespace {

// Container size against the bits that carry signal: 24-bit samples stored in 32-bit words have
// bits 32 and valid 24.
struct Bits {
  pw::WORD bits;
  pw::WORD valid;
};

Bits bits_of(int code) {
  switch (code) {
    case SampleFormatInt16: return {16, 16};
    case SampleFormatInt24: return {24, 24};
    case SampleFormatInt24In32: return {32, 24};
    case SampleFormatInt32: return {32, 32};
    case SampleFormatFloat32: return {32, 32};
    default: return {0, 0};
  }
}

// Indexed by sample-format code, so the order must follow the codes. These names are also written
// to the settings, and renaming one makes saved formats fail to load.
constexpr const char* kNames[] = {"", "int16", "int24", "int24/32", "int32", "float32"};

}  // namespace

// Clears the whole record, since Equals compares bytes that a constructor or a short copy may
// never set.
WasapiFormatInfo::WasapiFormatInfo() { std::memset(&format, 0, sizeof format); }

WasapiFormatInfo::WasapiFormatInfo(int channels, int sample_rate, int sample_format) : WasapiFormatInfo() {
  const Bits b = bits_of(sample_format);
  format.Format.wFormatTag = pw::WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = static_cast<pw::WORD>(channels);
  format.Format.nSamplesPerSec = static_cast<pw::DWORD>(sample_rate);
  format.Format.wBitsPerSample = b.bits;
  // Bytes for one frame across all channels. Two channels of 24-in-32 samples give 2 * 32 / 8 = 8,
  // and at 48000 Hz the byte rate below is 384000.
  format.Format.nBlockAlign = static_cast<pw::WORD>(channels * b.bits / 8);
  format.Format.nAvgBytesPerSec = static_cast<pw::DWORD>(sample_rate) * format.Format.nBlockAlign;
  // The extensible part adds 22 bytes to the 18-byte base header, 40 in all.
  format.Format.cbSize = 22;
  format.Samples.wValidBitsPerSample = b.valid;
  format.dwChannelMask = pw::SPEAKER_FRONT_LEFT | pw::SPEAKER_FRONT_RIGHT;
  if (sample_format >= SampleFormatInt16 && sample_format <= SampleFormatInt32) format.SubFormat = pw::KSDATAFORMAT_SUBTYPE_PCM;
  if (sample_format == SampleFormatFloat32) format.SubFormat = pw::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
}

int WasapiFormatInfo::GetSampleFormat() const {
  const auto& f = format.Format;
  // Without the extensible part there are no valid bits or sub-format to read: a float tag is
  // taken as float32 whatever its bit count, and anything else, plain PCM included, is unknown.
  if (f.cbSize < 22 || f.wFormatTag != pw::WAVE_FORMAT_EXTENSIBLE) {
    return f.wFormatTag == pw::WAVE_FORMAT_IEEE_FLOAT ? SampleFormatFloat32 : SampleFormatUnknown;
  }
  const pw::WORD bits = f.wBitsPerSample, valid = format.Samples.wValidBitsPerSample;
  if (format.SubFormat == pw::KSDATAFORMAT_SUBTYPE_PCM) {
    if (bits == 16 && valid == 16) return SampleFormatInt16;
    if (bits == 24 && valid == 24) return SampleFormatInt24;
    if (bits == 32 && valid == 24) return SampleFormatInt24In32;
    if (bits == 32 && valid == 32) return SampleFormatInt32;
    return SampleFormatUnknown;
  }
  if (format.SubFormat == pw::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) return bits == 32 ? SampleFormatFloat32 : SampleFormatUnknown;
  return SampleFormatUnknown;
}

bool WasapiFormatInfo::Equals(const AudioFormatInfo* other) const {
  const auto* w = dynamic_cast<const WasapiFormatInfo*>(other);
  // Every field counts, so two formats with the same rate, channels and samples still differ if
  // their channel masks do.
  return w != nullptr && std::memcmp(&w->format, &format, sizeof format) == 0;
}

std::shared_ptr<WasapiFormatInfo> MakeFormatInfo(const WAVEFORMATEX* source) {
  auto info = std::make_shared<WasapiFormatInfo>();
  if (source == nullptr) return info;
  // Copies what the source says it has but never more than the record holds: cbSize 0 copies 18
  // bytes, 22 copies 40, and larger values stay at 40.
  const std::size_t n = source->cbSize < 23 ? source->cbSize + sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEXTENSIBLE);
  std::memcpy(&info->format, source, n);
  return info;
}

std::shared_ptr<WasapiFormatInfo> MakeFormatInfo(const void* data, std::size_t size) {
  auto info = std::make_shared<WasapiFormatInfo>();
  if (data == nullptr || size < sizeof(WAVEFORMATEX)) {
    // Too short to hold a cbSize that could be trusted, so just the bytes present are copied.
    if (data != nullptr) std::memcpy(&info->format, data, size);
    return info;
  }
  WAVEFORMATEX head;
  // The header is copied out because the buffer need not be aligned for direct access.
  std::memcpy(&head, data, sizeof head);
  const std::size_t wanted = head.cbSize < 23 ? head.cbSize + sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEXTENSIBLE);
  // Both limits apply: a 30-byte value whose header claims cbSize 22 gives 30 bytes, and the last
  // 10 of the record stay zero.
  std::memcpy(&info->format, data, std::min(wanted, size));
  return info;
}

const char* SampleFormatName(int code) {
  return code >= SampleFormatInt16 && code <= SampleFormatFloat32 ? kNames[code] : "";
}

int SampleFormatFromName(const std::string& name) {
  // The search skips the empty name of the unknown code, so a missing "format" setting cannot
  // match.
  for (int code = SampleFormatInt16; code <= SampleFormatFloat32; ++code) {
    if (name == kNames[code]) return code;
  }
  return SampleFormatUnknown;
}

boost::property_tree::ptree SaveFormatInfo(const WasapiFormatInfo& info) {
  boost::property_tree::ptree tree;
  tree.put("channels", static_cast<unsigned>(info.format.Format.nChannels));
  tree.put("samplerate", static_cast<unsigned>(info.format.Format.nSamplesPerSec));
  const int code = info.GetSampleFormat();
  // A tree saved without "format" loads as null.
  if (code != SampleFormatUnknown) tree.put("format", SampleFormatName(code));
  return tree;
}

WasapiFormatInfoPtr LoadFormatInfo(const boost::property_tree::ptree& tree) {
  const boost::optional<int> channels = tree.get_optional<int>("channels");
  const boost::optional<int> rate = tree.get_optional<int>("samplerate");
  const int code = SampleFormatFromName(tree.get<std::string>("format", ""));
  // Numbers are not checked for range here; a value that is missing or does not parse leaves its
  // optional empty.
  if (!channels || !rate || code == SampleFormatUnknown) return nullptr;
  return std::make_shared<const WasapiFormatInfo>(*channels, *rate, code);
}

int ReasonOf(HRESULT hr) {
  if (hr == platform::wasapi::E_NOTFOUND) return WasapiRuntimeError::NotConnected;
  if (hr == pw::AUDCLNT_E_DEVICE_INVALIDATED) return WasapiRuntimeError::Invalid;
  return WasapiRuntimeError::Other;
}

WasapiRuntimeError::WasapiRuntimeError() : AudioRuntimeError("") {}

WasapiRuntimeError::WasapiRuntimeError(const std::string& message, HRESULT code)
    : AudioRuntimeError(yoreva::format("%s: hr=%x", message, static_cast<unsigned>(code))), hr(code), reason(ReasonOf(code)) {}

}  // namespace yoreva::device::audio::wasapi
