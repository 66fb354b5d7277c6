#pragma once
#include "device/camera/CameraDevice.h"

namespace yoreva::device::camera {

// An opened camera that delivers depth next to colour.
class DepthCameraDevice : public CameraDevice {
 public:
  // Its depth formats in listing order.
  virtual const CameraDepthInfoList& GetDepthInfos() const = 0;
  // The listed depth format that matches `wanted` best (FindBestInfo).
  virtual CameraDepthInfoPtr FindDepthInfo(const CameraDepthInfo* wanted) const {
    return FindBestInfo(GetDepthInfos(), wanted);
  }
};

}  // namespace yoreva::device::camera
