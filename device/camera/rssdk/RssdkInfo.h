#pragma once
// The legacy SDK driver's descriptions of a camera and of its colour and depth modes.
#include "device/camera/CameraDevice.h"
#include "platform/rssdk/RssdkApi.h"

#include <memory>
#include <string>

namespace yoreva::device::camera::rssdk {

struct RssdkDeviceInfo : CameraDeviceInfo {
  PXCSession::ImplDesc desc{};     // the capture module that reports the camera
  PXCCapture::DeviceInfo info{};  // name, id text, model and device index

  // Another entry with the same device id text.
  bool IsSame(const CameraDeviceInfo* other) const override;
  std::wstring GetName() const override { return info.name; }
};

// Scores, OR-ed: 0xF00 for the same size, 0x0F0 for the same type and pixel format, 0x00F for
// rates less than 0.1 apart; 0 for no wanted mode.
struct RssdkColorInfo : CameraColorInfo {
  PXCCapture::Device::StreamProfile profile{};

  std::int32_t Match(const CameraColorInfo* other) const override;
  cv::Size GetSize() const override { return cv::Size(profile.imageInfo.width, profile.imageInfo.height); }
  float GetFrameRate() const override { return profile.frameRate.min; }
  // "%dx%d | %s (%g)": size, pixel-format name, rate.
  std::wstring GetText() const override;
};

struct RssdkDepthInfo : CameraDepthInfo {
  PXCCapture::Device::StreamProfile profile{};

  std::int32_t Match(const CameraDepthInfo* other) const override;
  cv::Size GetSize() const override { return cv::Size(profile.imageInfo.width, profile.imageInfo.height); }
  float GetFrameRate() const override { return profile.frameRate.min; }
  // "%dx%d | (%g)": size and rate.
  std::wstring GetText() const override;
};

// The display name of an SDK pixel format ("YUY2", "DEPTH", ..., "Unknown").
const wchar_t* PixelFormatName(PXCImage::PixelFormat format);

}  // namespace yoreva::device::camera::rssdk
