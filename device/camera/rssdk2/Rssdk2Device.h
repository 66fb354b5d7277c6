#pragma once
// A camera opened through librealsense2: its colour and depth profiles, the sensor options
// remembered for its product written back when it opens, and its current options read back.
#include "device/camera/DepthCameraDevice.h"
#include "device/camera/rssdk2/Rssdk2Info.h"
#include "platform/rs2/Rs2.h"

namespace yoreva::device::camera::rssdk2 {

class Rssdk2Device : public DepthCameraDevice {
 public:
  // Lists the profiles and, when `saved` belongs to this camera's product, writes its options.
  // A library error while the product id is read leaves as the library's exception.
  Rssdk2Device(const rs2::device& device, const Rssdk2DeviceProperty* saved);
  ~Rssdk2Device() override;

  const CameraColorInfoList& GetColorInfoList() const override { return color_infos_; }
  const CameraDepthInfoList& GetDepthInfos() const override { return depth_infos_; }
  // A new Rssdk2DeviceProperty with the current value of every supported option.
  std::shared_ptr<CameraDeviceProperty> GetCameraDeviceProperty() const override;
  const rs2::device& GetDevice() const { return device_; }

 private:
  void ApplyOptions(const Rssdk2DeviceProperty& saved);

  rs2::device device_;
  CameraColorInfoList color_infos_;
  CameraDepthInfoList depth_infos_;
};

}  // namespace yoreva::device::camera::rssdk2
