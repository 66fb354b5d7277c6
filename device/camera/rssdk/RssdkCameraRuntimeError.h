#pragma once
#include "device/camera/CameraRuntimeError.h"

#include <cstdint>
#include <string>

namespace yoreva::device::camera::rssdk {

// A failure of the legacy depth-camera SDK. `sts` is the SDK status of the failed call, or 0;
// the text is the message, followed by ": sts=%d" when a status is given.
class RssdkCameraRuntimeError : public CameraRuntimeError {
 public:
  explicit RssdkCameraRuntimeError(const std::string& message);
  RssdkCameraRuntimeError(const std::string& message, std::int32_t sts);
  std::int32_t sts = 0;
};

}  // namespace yoreva::device::camera::rssdk
