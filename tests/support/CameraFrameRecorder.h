#pragma once
// A receiver of camera frames that keeps what it was given, for tests of the camera streams:
// the announced sizes and flip flags, each colour frame's format, byte count and stride, and a
// copy of the latest depth picture and range mask. Tests wait for a number of frames.
#include "core/stream/CameraStream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace yoreva::testing {

class CameraFrameRecorder : public device::camera::CameraCallbackInterface {
 public:
  struct Sizes {
    cv::Size color, depth;
    int flip = 0;
  };
  struct Color {
    device::camera::VideoFormat format;
    std::uint64_t bytes, stride;
  };

  void SizeCallback(const cv::Size& color, const cv::Size& depth, int flip) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_.push_back({color, depth, flip});
  }
  void ColorCallback(device::camera::VideoFormat format, const std::uint8_t* data, std::uint64_t bytes,
                     std::uint64_t stride) override {
    std::lock_guard<std::mutex> lock(mutex_);
    colors_.push_back({format, bytes, stride});
    changed_.notify_all();
  }
  void DepthCallback(const cv::Mat_<unsigned short>& depth, int depth_flip, const cv::Mat_<unsigned char>& mask,
                     int mask_flip) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++depth_frames_;
    depth_ = depth.clone();
    mask_ = mask.clone();
    depth_flip_ = depth_flip;
    mask_flip_ = mask_flip;
    changed_.notify_all();
  }

  // Waits until at least `colors` colour and `depths` depth frames came; false on time-out.
  // Simulated cameras deliver in real time, and a large frame with its aligned depth can take a
  // second or more to process under a sanitizer on a busy machine: the time-out is generous.
  bool wait(std::size_t colors, std::size_t depths, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return colors_.size() >= colors && depth_frames_ >= depths; });
  }

  std::vector<Sizes> sizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_;
  }
  std::vector<Color> colors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return colors_;
  }
  std::size_t depth_frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return depth_frames_;
  }
  cv::Mat_<unsigned short> depth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return depth_.clone();
  }
  cv::Mat_<unsigned char> mask() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mask_.clone();
  }
  int depth_flip() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return depth_flip_;
  }
  int mask_flip() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mask_flip_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Sizes> sizes_;
  std::vector<Color> colors_;
  std::size_t depth_frames_ = 0;
  cv::Mat_<unsigned short> depth_;
  cv::Mat_<unsigned char> mask_;
  int depth_flip_ = -1;
  int mask_flip_ = -1;
};

}  // namespace yoreva::testing
