#include "device/camera/dshow/DshowCameraRuntimeError.h"

#include "common/util/Format.h"
#include "platform/dshow/DShow.h"

namespace yoreva::device::camera::dshow {
namespace {
std::string error_text(const std::string& message, platform::com::HRESULT hr) {
  char text[160] = {};
  if (platform::dshow::AMGetErrorTextA(hr, text, sizeof text) == 0) std::snprintf(text, sizeof text, "Unknown Error");
  return format("%s: hr=%x (%s)", message, static_cast<std::uint32_t>(hr), text);
}
}  // namespace

DshowCameraRuntimeError::DshowCameraRuntimeError(const std::string& message, platform::com::HRESULT hr)
    : CameraRuntimeError(error_text(message, hr), 0), code(static_cast<std::uint32_t>(hr)) {}

}  // namespace yoreva::device::camera::dshow
