#pragma once
// The open stream of a depth camera driven through the legacy SDK: colour frames as the camera
// gives them (or converted to 24-bit colour), depth projected into a 320-pixel-wide map in
// colour-picture coordinates with its range mask, and the hand-tracking results.
#include "core/stream/HandTrackingStream.h"
#include "platform/rssdk/RssdkApi.h"

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace yoreva::device::camera::rssdk {

class RssdkStream : public HandTrackingStream, public PXCSenseManager::Handler {
 public:
  static constexpr int kMapWidth = 320;

  // Opens the camera described by `device` in its own sense manager with the two modes, with
  // hand tracking where the camera has it, and starts streaming on the SDK's threads. Throws
  // RssdkCameraRuntimeError.
  RssdkStream(PXCSession* session, const PXCCapture::DeviceInfo& device, const PXCCapture::Device::StreamProfile& color,
              const PXCCapture::Device::StreamProfile& depth, bool mirror);
  ~RssdkStream() override;
  RssdkStream(const RssdkStream&) = delete;
  RssdkStream& operator=(const RssdkStream&) = delete;

  void SetCallback(std::shared_ptr<CameraCallbackInterface> callback) override;
  cv::Size GetSize() const override;
  CameraDeviceStatus GetStatus() const override;
  void SetDepthRange(std::uint16_t range) override;
  void SetHandHandler(HandHandler* handler) override;
  PXCProjection* GetProjection() const override { return projection_; }

  // The size of the depth map: 320 x (colour height x 320 / colour width).
  cv::Size GetMapSize() const { return cv::Size(map_width_, map_height_); }
  // The depth value that marks pixels without depth (the device's property 201).
  std::uint16_t GetInvalidDepthValue() const { return invalid_depth_; }

  // Events of the SDK, on its threads.
  pxcStatus OnModuleProcessedFrame(pxcUID mid, PXCBase* module, PXCCapture::Sample* sample) override;
  pxcStatus OnNewSample(pxcUID mid, PXCCapture::Sample* sample) override;

 private:
  void OnColor(PXCImage* image);
  void OnDepth(PXCImage* image);
  void BuildDepthMap(const cv::Mat_<std::uint16_t>& depth);
  void ReleaseObjects();

  int color_width_ = 0;
  int color_height_ = 0;
  int depth_width_ = 0;
  int depth_height_ = 0;
  int map_width_ = 0;
  int map_height_ = 0;
  PXCSenseManager* sense_manager_ = nullptr;
  PXCHandModule* hand_module_ = nullptr;  // owned by the sense manager
  PXCHandData* hand_data_ = nullptr;
  PXCProjection* projection_ = nullptr;
  cv::Mat_<cv::Vec2f> uv_map_;
  cv::Mat_<std::uint16_t> depth_map_;
  cv::Mat_<std::uint8_t> range_mask_;
  std::uint16_t invalid_depth_ = 0;
  std::atomic<std::uint16_t> depth_range_{0};
  // Set once the maps exist: the SDK delivers frames from the start of streaming, before the
  // constructor has sized them.
  std::atomic<bool> maps_ready_{false};
  std::mutex hand_mutex_;
  HandHandler* hand_handler_ = nullptr;
  std::mutex callback_mutex_;
  std::shared_ptr<CameraCallbackInterface> callback_;
  CameraDeviceStatus status_;
};

}  // namespace yoreva::device::camera::rssdk
