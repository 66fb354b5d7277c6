#pragma once
// The librealsense2 driver's descriptions of a camera, of its colour and depth profiles, and of
// its remembered sensor options.
#include "device/camera/CameraDevice.h"
#include "platform/rs2/Rs2.h"

#include <map>
#include <memory>
#include <string>

namespace yoreva::device::camera::rssdk2 {

struct Rssdk2DeviceInfo : CameraDeviceInfo {
  std::wstring name;
  std::string serial;
  rs2::device device;  // empty for an entry read from the settings

  // Another entry with the same serial number.
  bool IsSame(const CameraDeviceInfo* other) const override;
  std::wstring GetName() const override { return name; }
};

// The fields of one stream profile, shared by the colour and the depth records.
struct Rssdk2Profile {
  int width = 0;
  int height = 0;
  int fps = 0;
  int format = 0;  // rs2_format
  bool is_default = false;
};

// Scores: 8 for the same size, 4 for the same type and library format, 2 for the same rate
// (the wanted one rounded), 1 for a default profile; 0 for no wanted profile.
struct Rssdk2ColorInfo : CameraColorInfo, Rssdk2Profile {
  std::int32_t Match(const CameraColorInfo* other) const override;
  cv::Size GetSize() const override { return cv::Size(width, height); }
  float GetFrameRate() const override { return static_cast<float>(fps); }
  // "%dx%d | %s (%d)": size, the library's format name, rate.
  std::wstring GetText() const override;
};

struct Rssdk2DepthInfo : CameraDepthInfo, Rssdk2Profile {
  std::int32_t Match(const CameraDepthInfo* other) const override;
  cv::Size GetSize() const override { return cv::Size(width, height); }
  float GetFrameRate() const override { return static_cast<float>(fps); }
  // "%dx%d | (%d)": size and rate.
  std::wstring GetText() const override;
};

// Remembered sensor options: the product they were read from, and per sensor index (decimal
// text) the option values by the library's option names.
struct Rssdk2DeviceProperty : CameraDeviceProperty {
  std::string product_id;
  std::map<std::string, std::map<std::string, float>> sensor_options;
};

// Text in the current locale's encoding as a wide string; what cannot be converted becomes "?".
std::wstring LocaleToWide(const std::string& text);

}  // namespace yoreva::device::camera::rssdk2
