#pragma once
// The open capture stream of a librealsense2 camera: one capture thread waits for each set of
// frames, aligns the depth to the colour frame, passes the colour frame on unchanged and the
// depth in millimetres with the mask of the pixels inside the depth range.
#include "core/stream/CameraStream.h"
#include "device/camera/rssdk2/Rssdk2Info.h"
#include "platform/rs2/Rs2.h"

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace yoreva::device::camera::rssdk2 {

class Rssdk2Stream : public DepthCameraStream {
 public:
  // Opens the camera with the two profiles on a context of its own and starts the capture
  // thread; library errors leave as the library's exceptions.
  Rssdk2Stream(rs2::device device, const Rssdk2ColorInfo& color, const Rssdk2DepthInfo& depth);
  // Stops and joins the thread (which finishes its pass: up to the 5000 ms wait), then stops
  // the pipeline.
  ~Rssdk2Stream() override;
  Rssdk2Stream(const Rssdk2Stream&) = delete;
  Rssdk2Stream& operator=(const Rssdk2Stream&) = delete;

  void SetCallback(std::shared_ptr<CameraCallbackInterface> callback) override;
  cv::Size GetSize() const override { return cv::Size(color_width_, color_height_); }
  CameraDeviceStatus GetStatus() const override { return status_; }
  void SetDepthRange(std::uint16_t range) override { depth_range_.store(range, std::memory_order_relaxed); }
  // Flip flags 3 (mirrored) or 2; the driver model announces the stream again afterwards, so that
  // the receiver learns them.
  void SetMirror(bool mirror);

  // Metres per raw depth unit (0.001 when the camera reports none).
  float GetDepthScale() const { return depth_scale_; }

 private:
  void run();
  void ConvertDepth(const rs2::depth_frame& frame);

  rs2::device device_;
  std::shared_ptr<rs2::pipeline> pipeline_;
  rs2::align align_;
  int orientation_ = 3;
  int color_width_ = 0;
  int color_height_ = 0;
  int depth_width_ = 0;
  int depth_height_ = 0;
  std::atomic<std::uint16_t> depth_range_{0};
  float depth_scale_ = 0.0f;
  std::mutex mutex_;
  std::shared_ptr<CameraCallbackInterface> callback_;
  std::thread thread_;
  bool running_ = false;
  CameraDeviceStatus status_;
  // Kept from frame to frame (capture thread only).
  cv::Mat_<std::uint16_t> depth_;
  cv::Mat_<std::uint8_t> range_mask_;
};

}  // namespace yoreva::device::camera::rssdk2
