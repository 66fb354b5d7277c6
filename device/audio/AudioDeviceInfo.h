#pragma once
// The records that the audio drivers exchange with their users: the description of an endpoint,
// the abstract stream format, the base of an opened device, the audio errors, and the settings
// form of a device description. The status of one side of a stream (AudioDeviceStatus) lives
// with the stream interfaces the engine sees.
#include "core/stream/Stream.h"

#include <boost/property_tree/ptree.hpp>

#include <memory>
#include <stdexcept>
#include <string>

namespace yoreva::device::audio {

class AudioDeviceInfo {
 public:
  enum Status : int { Disabled = 0, Enabled = 1, Default = 2 };

  AudioDeviceInfo() = default;
  AudioDeviceInfo(int status, std::wstring id, std::wstring name)
      : status(status), id(std::move(id)), name(std::move(name)) {}
  virtual ~AudioDeviceInfo() = default;

  // Disabled and default descriptions equal any of the same status; endpoints equal when their
  // ids are the same, character by character. The name takes no part. Null is never equal.
  virtual bool Equals(const AudioDeviceInfo* other) const;

  int status = Disabled;
  std::wstring id;    // the endpoint's id, with status 1 only
  std::wstring name;  // the endpoint's friendly name, with status 1 only
};

using AudioDeviceInfoPtr = std::shared_ptr<const AudioDeviceInfo>;

// The two descriptions every "default" and "disabled" choice of the program is.
extern const AudioDeviceInfoPtr DefaultDeviceInfo;
extern const AudioDeviceInfoPtr DisabledDeviceInfo;

class AudioFormatInfo {
 public:
  virtual ~AudioFormatInfo() = default;
  virtual bool Equals(const AudioFormatInfo* other) const = 0;
};

using AudioFormatInfoPtr = std::shared_ptr<const AudioFormatInfo>;

// One opened endpoint; the driver model owns it.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
};

class AudioRuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sample-format codes of stream formats.
enum SampleFormat : int {
  SampleFormatUnknown = 0,
  SampleFormatInt16 = 1,
  SampleFormatInt24 = 2,     // three packed bytes
  SampleFormatInt24In32 = 3, // 24 valid bits at the top of 32
  SampleFormatInt32 = 4,
  SampleFormatFloat32 = 5,
};

// The settings form of a device description: "status" "disabled", "enabled" (with "id" and
// "name") or "default".
boost::property_tree::ptree SaveDeviceInfo(const AudioDeviceInfo& info);
// "disabled" gives DisabledDeviceInfo; otherwise a non-empty "id" gives an endpoint description
// and anything else DefaultDeviceInfo.
AudioDeviceInfoPtr LoadDeviceInfo(const boost::property_tree::ptree& tree);

}  // namespace yoreva::device::audio
