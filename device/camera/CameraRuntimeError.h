#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace yoreva::device::camera {

// The base of every camera failure. `kind` is what the driver models copy into a device status:
// 0 a general failure, 1 a device that is not connected, 2 an invalid device.
class CameraRuntimeError : public std::runtime_error {
 public:
  explicit CameraRuntimeError(const std::string& what, std::int32_t kind = 0) : std::runtime_error(what), kind(kind) {}
  std::int32_t kind;
};

}  // namespace yoreva::device::camera
