#pragma once
// The running camera stream as the engine sees it. The camera drivers implement CameraStream
// (and DepthCameraStream for cameras that deliver depth) and hand their streams to the engine;
// the engine's camera module implements CameraCallbackInterface and receives the frames on the
// stream's capture thread.
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <cstdint>
#include <memory>

namespace yoreva::device::camera {

// The byte layout of a colour frame. Streams and the camera module exchange these as numbers,
// so the values are fixed; any other value is not a format and its frames are ignored.
enum class VideoFormat : std::int32_t {
  BGR24 = 1,   // 3 bytes per pixel: blue, green, red
  RGB24 = 2,   // 3 bytes per pixel: red, green, blue
  UYVY = 3,    // packed 4:2:2, byte pairs (chroma, luma)
  YUY2 = 4,    // packed 4:2:2, byte pairs (luma, chroma)
  I420 = 5,    // planar 4:2:0: Y plane, U plane, V plane
  YV12 = 6,    // planar 4:2:0: Y plane, V plane, U plane
  NV12 = 7,    // Y plane, then interleaved U, V
  NV21 = 8,    // Y plane, then interleaved V, U
  MJPG = 9,    // one complete JPEG image
  BGRA32 = 10, // 4 bytes per pixel: blue, green, red, alpha
  RGBA32 = 11, // 4 bytes per pixel: red, green, blue, alpha
};

// The state of a camera device or its stream, passed by copy.
struct CameraDeviceStatus {
  std::int32_t status = 0;  // 0 no status yet, 1 working, 2 error
  std::int32_t error = 0;   // with status 2: 1 not connected, 2 invalid device, other: see code
  std::uint32_t code = 0;   // the platform, SDK or library code of the failure, 0 otherwise
};

// The receiver of a camera stream's frames. Flip flags: bit 0 shows the picture mirrored left to
// right, bit 1 upside down.
class CameraCallbackInterface {
 public:
  virtual ~CameraCallbackInterface() = default;
  // The sizes of the frames to come and their flip flags; a depth size of 0 x 0 means the stream
  // has no depth. Also called from the stream's SetCallback, on the caller's thread.
  virtual void SizeCallback(const cv::Size& color_size, const cv::Size& depth_size, int flip) = 0;
  // One colour frame, valid only during the call, of the colour size last announced. `bytes` is
  // the frame's byte count (read for MJPG only); `stride` the distance of rows in bytes, 0 for
  // rows that follow each other without gaps (not read for MJPG).
  virtual void ColorCallback(VideoFormat format, const std::uint8_t* data, std::uint64_t bytes,
                             std::uint64_t stride) = 0;
  // One depth frame and the mask of its pixels that count (255), each with its flip flags.
  virtual void DepthCallback(const cv::Mat_<unsigned short>& depth, int depth_flip, const cv::Mat_<unsigned char>& mask,
                             int mask_flip) = 0;
};

class CameraStream {
 public:
  virtual ~CameraStream() = default;
  // Registers the receiver of the frames, which is told the sizes at once; an empty pointer
  // removes the current one, and no frame reaches a receiver after it was removed.
  virtual void SetCallback(std::shared_ptr<CameraCallbackInterface> callback) = 0;
  // The width and height of the colour frames in pixels.
  virtual cv::Size GetSize() const = 0;
  virtual CameraDeviceStatus GetStatus() const = 0;
};

// A camera stream that also delivers depth.
class DepthCameraStream : public CameraStream {
 public:
  // The farthest depth that counts, in millimetres; 0 means no limit. Applies from the next
  // depth frame.
  virtual void SetDepthRange(std::uint16_t range) = 0;
};

}  // namespace yoreva::device::camera
