#include "device/camera/DepthRangeMask.h"

#include <opencv2/core.hpp>

namespace yoreva::device::camera {

void BuildRangeMask(const cv::Mat_<std::uint16_t>& depth, std::uint16_t range, cv::Mat_<std::uint8_t>& mask) {
  mask.create(depth.rows, depth.cols);
  if (range == 0) {
    mask.setTo(255);
  } else {
    cv::inRange(depth, cv::Scalar(1), cv::Scalar(range), mask);
  }
}

}  // namespace yoreva::device::camera
