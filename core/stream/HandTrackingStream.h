#pragma once
// A depth stream that also tracks hands: the legacy depth-camera SDK's stream. The engine's
// gesture tracker registers as its hand handler and reads each processed frame's hand data, and
// maps hand points into the colour picture through the stream's projection.
#include "core/stream/CameraStream.h"
#include "platform/rssdk/RssdkApi.h"

namespace yoreva::device::camera {

class HandTrackingStream : public DepthCameraStream {
 public:
  // The receiver of the hand-tracking results.
  class HandHandler {
   public:
    virtual ~HandHandler() = default;
    // The SDK's hand data, already updated for the current frame and valid only during the call;
    // on the SDK's thread, with the stream's hand mutex held.
    virtual void OnModuleProcessedFrame(PXCHandData* data) = 0;
  };

  // Stores the receiver (null detaches). Once it returns, the old receiver is not running and
  // is not called again; the caller must not hold a lock that the receiver takes.
  virtual void SetHandHandler(HandHandler* handler) = 0;
  // Maps points of the depth image (x, y in pixels, depth in millimetres) to colour-image
  // points, (-1, -1) where one does not map; null when the camera gave none.
  virtual PXCProjection* GetProjection() const = 0;
};

}  // namespace yoreva::device::camera
