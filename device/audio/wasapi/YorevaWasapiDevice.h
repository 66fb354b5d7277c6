#pragma once
// One audio endpoint opened for shared or exclusive mode: the formats it opens in that mode, the
// one it proposes, and its device periods. It keeps no audio client once built.
#include "device/audio/AudioDeviceInfo.h"
#include "device/audio/wasapi/WasapiFormatInfo.h"
#include "platform/wasapi/AudioClient.h"
#include "platform/wasapi/MMDevice.h"

#include <memory>
#include <vector>

namespace yoreva::device::audio::wasapi {

using platform::wasapi::ComPtr;
using platform::wasapi::IMMDevice;
using platform::wasapi::REFERENCE_TIME;

class WasapiDevice : public AudioDevice {
 public:
  // Probes the endpoint; throws WasapiRuntimeError for a null endpoint, a failed activation or,
  // in shared mode, a missing mix format.
  WasapiDevice(ComPtr<IMMDevice> device, bool exclusive);
  ~WasapiDevice() override;
  WasapiDevice(const WasapiDevice&) = delete;
  WasapiDevice& operator=(const WasapiDevice&) = delete;

  bool IsExclusive() const { return exclusive_; }
  const ComPtr<IMMDevice>& GetDevice() const { return device_; }
  const WasapiFormatInfoPtr& GetDefaultFormat() const { return default_format_; }
  const std::vector<WasapiFormatInfoPtr>& GetFormats() const { return formats_; }
  REFERENCE_TIME GetDefaultPeriod() const { return default_period_; }
  REFERENCE_TIME GetMinimumPeriod() const { return minimum_period_; }

 private:
  void ProbeExclusiveFormats(platform::wasapi::IAudioClient* client);
  void ChooseExclusiveDefault();

  bool exclusive_;
  ComPtr<IMMDevice> device_;
  WasapiFormatInfoPtr default_format_;
  std::vector<WasapiFormatInfoPtr> formats_;
  REFERENCE_TIME default_period_ = 0;
  REFERENCE_TIME minimum_period_ = 0;
};

}  // namespace yoreva::device::audio::wasapi
