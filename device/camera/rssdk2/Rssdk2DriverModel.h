#pragma once
// The driver model of depth cameras served by librealsense2: it lists the cameras of its
// context (without the system's platform cameras), follows the library's device-change
// notifications, opens the chosen camera with its remembered sensor options and runs its stream
// with the chosen colour and depth profiles, the mirror flag and the depth range.
#include "device/camera/DepthCameraDriverModelImpl.h"
#include "device/camera/rssdk2/Rssdk2Info.h"
#include "platform/rs2/Rs2.h"

#include <memory>
#include <vector>

namespace yoreva::device::camera::rssdk2 {

struct Rssdk2Driver {
  using DeviceInfo = Rssdk2DeviceInfo;
  using ColorInfo = Rssdk2ColorInfo;
  using DepthInfo = Rssdk2DepthInfo;
};

// The cameras of the context in the library's order, without "Platform Camera"s; each is logged
// as "[%d] %s %s" (index, name, serial). Library errors reach the caller.
std::vector<std::shared_ptr<const Rssdk2DeviceInfo>> enum_devices(rs2::context& context);

class Rssdk2DriverModel : public DepthCameraDriverModelImpl<Rssdk2Driver> {
 public:
  ~Rssdk2DriverModel() override;

  // Settings subtree: "device" {"id" (serial), "name"}, "color" and "depth" {"width", "height",
  // "type", "fps"}, "depthRange" (2000 when absent), "option" {"product_id", "sensor_options"}.
  void LoadSettings(const CameraDriverLock& lock, const boost::property_tree::ptree& tree) override;
  boost::property_tree::ptree SaveSettings(const CameraDriverLock& lock) override;
  // Changes the running stream's flip flags and announces it again.
  void SetMirror(const CameraDriverLock& lock, bool mirror) override;

  // The library's notification of cameras coming or going, on its thread: the cameras are
  // listed without the model's lock, then the model is locked and updated.
  void OnDevicesChanged(const rs2::event_information& info);

 protected:
  CameraDeviceInfoList EnumerateDevices(const CameraDriverLock& lock) override;
  void StartDeviceWatch(const CameraDriverLock& lock) override;
  void StopDeviceWatch(const CameraDriverLock& lock) override;
  CameraDevice* CreateDevice(const CameraDriverLock& lock) override;
  CameraStream* CreateStream(const CameraDriverLock& lock) override;

 private:
  // The context's cameras as a device list; on a library error the error is logged and
  // `previous` is returned.
  CameraDeviceInfoList ListDevices(const CameraDeviceInfoList& previous, bool* ok);

  rs2::context context_;
  std::shared_ptr<Rssdk2DeviceProperty> saved_property_;
  bool mirror_ = true;
};

}  // namespace yoreva::device::camera::rssdk2
