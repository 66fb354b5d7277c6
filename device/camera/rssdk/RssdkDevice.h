#pragma once
// A camera of the legacy SDK: the capture devices a session lists, and one of them opened with
// its colour and depth modes.
#include "device/camera/DepthCameraDevice.h"
#include "device/camera/rssdk/RssdkInfo.h"
#include "platform/rssdk/RssdkApi.h"

namespace yoreva::device::camera::rssdk {

// The capture devices of the session's video-capture modules, in the order found; devices of
// model 0 are left out. Logs the listing as one Info record.
CameraDeviceInfoList device_list(PXCSession* session);

class RssdkDevice : public DepthCameraDevice {
 public:
  // Opens device `didx` of the capture module `iuid`; throws RssdkCameraRuntimeError.
  RssdkDevice(PXCSession* session, pxcUID iuid, pxcI32 didx);
  ~RssdkDevice() override;
  RssdkDevice(const RssdkDevice&) = delete;
  RssdkDevice& operator=(const RssdkDevice&) = delete;

  const CameraColorInfoList& GetColorInfoList() const override { return color_infos_; }
  const CameraDepthInfoList& GetDepthInfos() const override { return depth_infos_; }
  // The device's own information record, which the stream opens the camera by.
  const PXCCapture::DeviceInfo& GetDeviceInfo() const { return info_; }
  // The SDK's handle of the open camera, for its property window; valid while this lives.
  PXCCapture::Device* GetCaptureDevice() const { return device_; }

 private:
  PXCCapture::DeviceInfo info_{};
  CameraColorInfoList color_infos_;
  CameraDepthInfoList depth_infos_;
  PXCCapture* capture_ = nullptr;
  PXCCapture::Device* device_ = nullptr;
};

}  // namespace yoreva::device::camera::rssdk
