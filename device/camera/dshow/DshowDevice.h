#pragma once
// The video input devices of the capture layer: their descriptions, and one opened as a device
// with its capture filter and its colour formats.
#include "device/camera/CameraDevice.h"
#include "device/camera/dshow/DshowDeviceProperty.h"
#include "platform/dshow/DShow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::device::camera::dshow {

struct DshowDeviceInfo : CameraDeviceInfo {
  DshowDeviceInfo() = default;
  DshowDeviceInfo(std::wstring path, std::wstring name) : device_path(std::move(path)), friendly_name(std::move(name)) {}
  // The same device path, exactly.
  bool IsSame(const CameraDeviceInfo* other) const override;
  std::wstring GetName() const override { return friendly_name; }

  std::wstring device_path;
  std::wstring friendly_name;
};

struct DshowColorInfo : CameraColorInfo {
  DshowColorInfo() = default;
  DshowColorInfo(std::int32_t index, std::int32_t width, std::int32_t height, const platform::com::GUID& subtype,
                 std::int64_t avg_time_per_frame, std::uint32_t video_standard)
      : index(index), width(width), height(height), subtype(subtype), avg_time_per_frame(avg_time_per_frame),
        video_standard(video_standard) {}
  // 0xF000 for the same size, 0x0F00 the same subtype, 0x00F0 a frame rate within 0.1,
  // 0x000F the same video standard.
  std::int32_t Match(const CameraColorInfo* other) const override;
  cv::Size GetSize() const override { return {width, height}; }
  float GetFrameRate() const override;
  // "640x480 | YUY2 (30)"
  std::wstring GetText() const override;

  std::int32_t index = 0;  // in the capture pin's capability list
  std::int32_t width = 0;
  std::int32_t height = 0;
  platform::com::GUID subtype{};
  std::int64_t avg_time_per_frame = 0;  // 100 ns units
  std::uint32_t video_standard = 0;
};

// The video input devices in enumeration order; never throws.
std::vector<std::shared_ptr<DshowDeviceInfo>> EnumDeviceList();

class DshowDevice : public CameraDevice {
 public:
  // Opens the device of `path` (the first one when empty) and lists its formats; applies
  // `property` when given. Throws DshowCameraRuntimeError.
  DshowDevice(const std::wstring& path, const DshowDeviceProperty* property);
  ~DshowDevice() override;
  DshowDevice(const DshowDevice&) = delete;
  DshowDevice& operator=(const DshowDevice&) = delete;

  const CameraColorInfoList& GetColorInfoList() const override { return color_infos; }
  std::shared_ptr<CameraDeviceProperty> GetCameraDeviceProperty() const override;
  // The filter's first output pin of the capture category.
  bool FindCapturePin(platform::com::ComPtr<platform::dshow::IPin>& pin) const;

  std::wstring device_path;
  platform::com::ComPtr<platform::dshow::IBaseFilter> filter;
  CameraColorInfoList color_infos;  // DshowColorInfo entries
};

}  // namespace yoreva::device::camera::dshow
