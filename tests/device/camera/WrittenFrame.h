#pragma once
// Waiting for a frame that the capture side wrote into the camera module: once the module has
// announced its size, each written frame swaps the picture's slot, so the picture changes place.
#include "core/module/camera/Camera.h"

#include <chrono>
#include <thread>

namespace yoreva::device::camera {

// True once a frame was written and taken (the module's picture is that frame); false after
// `limit`.
inline bool wait_for_written_frame(core::module::Camera& module,
                                   std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  bool changed = false;
  const void* slot = nullptr;
  while (std::chrono::steady_clock::now() < end) {
    if (module.update_textures(changed) && !module.picture().empty()) {
      if (slot && !changed && module.picture().data != slot) return true;
      slot = module.picture().data;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace yoreva::device::camera
