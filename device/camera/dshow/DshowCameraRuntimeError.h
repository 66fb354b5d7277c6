#pragma once
#include "device/camera/CameraRuntimeError.h"
#include "platform/com/Com.h"

#include <cstdint>
#include <string>

namespace yoreva::device::camera::dshow {

// Marks the variant for a camera that is not connected.
struct NotConnected {};
inline constexpr NotConnected not_connected{};

// A failure of the webcam driver, with the result code of the failed call (0 when none).
class DshowCameraRuntimeError : public CameraRuntimeError {
 public:
  explicit DshowCameraRuntimeError(const std::string& message) : CameraRuntimeError(message, 0), code(0) {}
  // what() is "%s: hr=%x (%s)": the message, the code in lower-case hexadecimal and its text
  // ("Unknown Error" when the system has none).
  DshowCameraRuntimeError(const std::string& message, platform::com::HRESULT hr);
  DshowCameraRuntimeError(NotConnected, const std::string& message) : CameraRuntimeError(message, 1), code(0) {}

  std::uint32_t code;
};

}  // namespace yoreva::device::camera::dshow
