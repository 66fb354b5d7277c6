#pragma once
// A camera stream as the drivers make them: the receiver is told the sizes when it is set, and
// frames reach it under the stream's own mutex.
#include "core/stream/CameraStream.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::testing {

class FakeCameraStream : public device::camera::CameraStream {
 public:
  FakeCameraStream(cv::Size color, cv::Size depth = {}, int flip = 0) : color_(color), depth_(depth), flip_(flip) {}

  void SetCallback(std::shared_ptr<device::camera::CameraCallbackInterface> callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback) callback->SizeCallback(color_, depth_, flip_);
    callback_ = std::move(callback);
  }
  cv::Size GetSize() const override { return color_; }
  device::camera::CameraDeviceStatus GetStatus() const override { return {1, 0, 0}; }

  // A new format: the receiver is told at once, as a stream does when its format changes.
  void announce(cv::Size color, cv::Size depth = {}, int flip = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    color_ = color;
    depth_ = depth;
    flip_ = flip;
    if (callback_) callback_->SizeCallback(color_, depth_, flip_);
  }

  void color(device::camera::VideoFormat format, const std::vector<std::uint8_t>& bytes, std::uint64_t stride = 0) {
    color(format, bytes.data(), bytes.size(), stride);
  }
  void color(device::camera::VideoFormat format, const std::uint8_t* data, std::uint64_t size,
             std::uint64_t stride = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback_) callback_->ColorCallback(format, data, size, stride);
  }
  void depth(const cv::Mat_<unsigned short>& depth, int depth_flip, const cv::Mat_<unsigned char>& mask, int mask_flip) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback_) callback_->DepthCallback(depth, depth_flip, mask, mask_flip);
  }

  bool attached() {
    std::lock_guard<std::mutex> lock(mutex_);
    return callback_ != nullptr;
  }

 private:
  std::mutex mutex_;
  cv::Size color_;
  cv::Size depth_;
  int flip_;
  std::shared_ptr<device::camera::CameraCallbackInterface> callback_;
};

// The bytes of a picture, rows without gaps.
inline std::vector<std::uint8_t> bytes_of(const cv::Mat& m) {
  const cv::Mat c = m.isContinuous() ? m : m.clone();
  return std::vector<std::uint8_t>(c.datastart, c.datastart + c.total() * c.elemSize());
}

}  // namespace yoreva::testing
