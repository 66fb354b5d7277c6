#pragma once
// The driver model of depth cameras served by the legacy SDK, with hand tracking: it creates
// the SDK session (and puts its power state into performance mode), lists the SDK's cameras
// once per initialisation, opens the chosen one and runs its stream with the chosen colour and
// depth modes, the depth range and the mirror flag.
#include "device/camera/DepthCameraDriverModelImpl.h"
#include "device/camera/rssdk/RssdkInfo.h"
#include "platform/rssdk/RssdkApi.h"

namespace yoreva::device::camera::rssdk {

struct RssdkDriver {
  using DeviceInfo = RssdkDeviceInfo;
  using ColorInfo = RssdkColorInfo;
  using DepthInfo = RssdkDepthInfo;
};

class RssdkDriverModel : public DepthCameraDriverModelImpl<RssdkDriver> {
 public:
  ~RssdkDriverModel() override;

  // Settings subtree: "device" {"id", "name"}, "color" and "depth" {"width", "height", "type",
  // "fps"}, "depthRange" (2000 when absent).
  void LoadSettings(const CameraDriverLock& lock, const boost::property_tree::ptree& tree) override;
  boost::property_tree::ptree SaveSettings(const CameraDriverLock& lock) override;
  // The camera mirrors its pictures itself: a change restarts a running stream.
  void SetMirror(const CameraDriverLock& lock, bool mirror) override;

  // The SDK session while initialised (null otherwise, or when there is no SDK).
  PXCSession* GetSession(const CameraDriverLock&) const { return session_; }

 protected:
  void DoInitialize(const CameraDriverLock& lock) override;
  void DoFinalize(const CameraDriverLock& lock) override;
  CameraDeviceInfoList EnumerateDevices(const CameraDriverLock& lock) override;
  CameraDevice* CreateDevice(const CameraDriverLock& lock) override;
  CameraStream* CreateStream(const CameraDriverLock& lock) override;

 private:
  PXCSession* session_ = nullptr;
  PXCPowerState* power_state_ = nullptr;
  bool mirror_ = true;
};

}  // namespace yoreva::device::camera::rssdk
