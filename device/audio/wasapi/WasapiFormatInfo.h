#pragma once
// The stream format of the WASAPI driver (one extensible wave format record), the driver's
// error, and the settings form of a stream format.
#include "device/audio/AudioDeviceInfo.h"
#include "platform/wasapi/Types.h"

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace yoreva::device::audio::wasapi {

using platform::wasapi::FAILED;
using platform::wasapi::HRESULT;
using platform::wasapi::SUCCEEDED;
using platform::wasapi::WAVEFORMATEX;
using platform::wasapi::WAVEFORMATEXTENSIBLE;

class WasapiFormatInfo : public AudioFormatInfo {
 public:
  // All 40 bytes zero.
  WasapiFormatInfo();
  // The extensible record of `channels` at `sample_rate` in the sample-format code's samples;
  // an unknown code gives 0 bits and a zero sub-format.
  WasapiFormatInfo(int channels, int sample_rate, int sample_format);

  // The sample-format code of the record (SampleFormat).
  int GetSampleFormat() const;
  // True for another WasapiFormatInfo whose 40 bytes are the same.
  bool Equals(const AudioFormatInfo* other) const override;

  const WAVEFORMATEX* GetFormat() const { return &format.Format; }

  WAVEFORMATEXTENSIBLE format;
};

using WasapiFormatInfoPtr = std::shared_ptr<const WasapiFormatInfo>;

// A record from a format the system hands over: the first cbSize + 18 bytes when cbSize is below
// 23, else all 40; the rest stays zero.
std::shared_ptr<WasapiFormatInfo> MakeFormatInfo(const WAVEFORMATEX* source);
// The same from `size` bytes of a property value, never reading past them.
std::shared_ptr<WasapiFormatInfo> MakeFormatInfo(const void* data, std::size_t size);

// The name of a sample-format code ("int16" ... "float32"; empty for 0) and back (0 when unknown).
const char* SampleFormatName(int code);
int SampleFormatFromName(const std::string& name);

// "channels", "samplerate" and, for a known code, "format".
boost::property_tree::ptree SaveFormatInfo(const WasapiFormatInfo& info);
// A format when "channels" and "samplerate" are numbers and "format" names a code; else empty.
WasapiFormatInfoPtr LoadFormatInfo(const boost::property_tree::ptree& tree);

class WasapiRuntimeError : public AudioRuntimeError {
 public:
  enum Reason : int { Other = 0, NotConnected = 1, Invalid = 2 };

  WasapiRuntimeError();
  // what() is "<message>: hr=<hr in lowercase hex>".
  WasapiRuntimeError(const std::string& message, HRESULT hr);

  HRESULT hr = 0;
  int reason = Other;
};

// The reason code of a failure: 1 element not found, 2 device invalidated, 0 otherwise.
int ReasonOf(HRESULT hr);

}  // namespace yoreva::device::audio::wasapi
