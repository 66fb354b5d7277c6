#pragma once
// What every camera back-end describes and opens: a camera of a driver's list, one of its colour
// or depth formats, its adjustable settings, and the opened camera.
#include <opencv2/core/types.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::device::camera {

// One camera of a driver's list. Listed entries are shared and never changed.
struct CameraDeviceInfo {
  virtual ~CameraDeviceInfo() = default;
  // The other names the same camera: false for null and for an info of another driver.
  virtual bool IsSame(const CameraDeviceInfo* other) const = 0;
  virtual std::wstring GetName() const = 0;
};

// One colour format of a camera.
struct CameraColorInfo {
  virtual ~CameraColorInfo() = default;
  // How well this format matches `other` (higher is closer); 0 for null. Only the order of the
  // scores counts.
  virtual std::int32_t Match(const CameraColorInfo* other) const = 0;
  virtual cv::Size GetSize() const = 0;
  virtual float GetFrameRate() const = 0;
  virtual std::wstring GetText() const = 0;
};

// One depth format of a camera, with the same operations in the same order.
struct CameraDepthInfo {
  virtual ~CameraDepthInfo() = default;
  virtual std::int32_t Match(const CameraDepthInfo* other) const = 0;
  virtual cv::Size GetSize() const = 0;
  virtual float GetFrameRate() const = 0;
  virtual std::wstring GetText() const = 0;
};

using CameraDeviceInfoPtr = std::shared_ptr<const CameraDeviceInfo>;
using CameraDeviceInfoList = std::vector<CameraDeviceInfoPtr>;
using CameraColorInfoPtr = std::shared_ptr<const CameraColorInfo>;
using CameraColorInfoList = std::vector<CameraColorInfoPtr>;
using CameraDepthInfoPtr = std::shared_ptr<const CameraDepthInfo>;
using CameraDepthInfoList = std::vector<CameraDepthInfoPtr>;

// A camera's set of adjustable settings (exposure, gain and the like), as a driver keeps it.
struct CameraDeviceProperty {
  virtual ~CameraDeviceProperty() = default;
};

// The best entry of `list` for `wanted`: empty for an empty list, the first entry for a null
// wanted format or when nothing scores above 0, else the first entry of the highest score.
template <class Info>
std::shared_ptr<const Info> FindBestInfo(const std::vector<std::shared_ptr<const Info>>& list, const Info* wanted) {
  if (list.empty()) return nullptr;
  if (wanted == nullptr) return list.front();
  auto best = list.front();
  std::int32_t best_score = 0;
  for (const auto& entry : list) {
    const std::int32_t score = entry->Match(wanted);
    if (score > best_score) {
      best = entry;
      best_score = score;
    }
  }
  return best;
}

// An opened camera.
class CameraDevice {
 public:
  virtual ~CameraDevice() = default;
  // Its colour formats in listing order.
  virtual const CameraColorInfoList& GetColorInfoList() const = 0;
  // The listed format that matches `wanted` best (FindBestInfo).
  virtual CameraColorInfoPtr FindColorInfo(const CameraColorInfo* wanted) const {
    return FindBestInfo(GetColorInfoList(), wanted);
  }
  // Its current settings; empty when the driver keeps none.
  virtual std::shared_ptr<CameraDeviceProperty> GetCameraDeviceProperty() const { return nullptr; }
};

}  // namespace yoreva::device::camera
