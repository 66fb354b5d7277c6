#pragma once
#include <opencv2/core/mat.hpp>

#include <cstdint>

namespace yoreva::device::camera {

// The range mask of a depth picture in millimetres: 255 where 0 < depth <= range, 0 elsewhere;
// 255 everywhere when the range is 0 (no limit). `mask` is reallocated only when its size differs.
void BuildRangeMask(const cv::Mat_<std::uint16_t>& depth, std::uint16_t range, cv::Mat_<std::uint8_t>& mask);

}  // namespace yoreva::device::camera
