#pragma once
// The capture layer as the camera tests need it: the Virtual Camera alone (no V4L2 node of the
// machine), no injected failures; restored when the test ends.
#include "platform/dshow/Testing.h"

namespace yoreva::device::camera {

struct LayerReset {
  LayerReset() {
    platform::dshow::testing::reset();
    platform::dshow::testing::set_device_folder("");
  }
  ~LayerReset() { platform::dshow::testing::reset(); }
  LayerReset(const LayerReset&) = delete;
  LayerReset& operator=(const LayerReset&) = delete;
};

}  // namespace yoreva::device::camera
