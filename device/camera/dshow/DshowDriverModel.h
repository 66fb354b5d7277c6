#pragma once
// The camera driver model of ordinary webcams: lists the video input devices and watches them
// come and go, opens the chosen one with its remembered picture settings, runs its stream,
// mirrors the picture on request and keeps the driver's settings subtree.
#include "device/camera/CameraDriverModelImpl.h"
#include "device/camera/dshow/DshowDevice.h"
#include "device/camera/dshow/DshowDeviceProperty.h"
#include "device/camera/dshow/DshowDeviceWatcher.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace yoreva::device::camera::dshow {

struct DshowDriver {
  using DeviceInfo = DshowDeviceInfo;
  using ColorInfo = DshowColorInfo;
};

class DshowDriverModel : public CameraDriverModelImpl<DshowDriver> {
 public:
  ~DshowDriverModel() override;

  void LoadSettings(const CameraDriverLock& lock, const boost::property_tree::ptree& tree) override;
  boost::property_tree::ptree SaveSettings(const CameraDriverLock& lock) override;
  void SetMirror(const CameraDriverLock& lock, bool value) override;

  // The watcher's list, on the watcher's thread: locks the model and merges the list.
  void OnWatcherDevices(const std::vector<std::shared_ptr<DshowDeviceInfo>>& list);

 protected:
  CameraDeviceInfoList EnumerateDevices(const CameraDriverLock& lock) override;
  void StartDeviceWatch(const CameraDriverLock& lock) override;
  void StopDeviceWatch(const CameraDriverLock& lock) override;
  CameraDevice* CreateDevice(const CameraDriverLock& lock) override;
  CameraStream* CreateStream(const CameraDriverLock& lock) override;

 private:
  void ApplyMirror();

  std::wstring saved_property_device;
  std::shared_ptr<DshowDeviceProperty> saved_property;
  std::shared_ptr<DshowDeviceWatcher> watcher;
  boost::signals2::scoped_connection watcher_connection;
  bool mirror = true;
  // Set while the watch stops: a list notification waiting for the model gives up instead of
  // holding up the join of its thread.
  std::atomic<bool> watch_stopping{false};
};

}  // namespace yoreva::device::camera::dshow
