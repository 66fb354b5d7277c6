/*
 * Compares and labels the SDK's cameras and modes. Cameras are matched by id text alone, while
 * both kinds of mode share one scoring template, whose result ranks size above pixel format and
 * format above frame rate.
 */
#include "device/camera/rssdk/RssdkInfo.h"

#include "common/util/Format.h"

#include <cmath>
#include <cwchar>

namespace yoreva::device::camera::rssdk {
namespace {

template <class Self, class Base>
std::int32_t match_mode(const Self& self, const Base* wanted) {
  if (wanted == nullptr) return 0;
  std::int32_t score = 0;
  if (wanted->GetSize() == self.GetSize()) score |= 0xF00;
  // A mode of another class can still score on size and rate, but not on format. With the same
  // size and rate and a different format the score is 0xF0F; size alone, 0xF00, still beats format
  // and rate together, 0x0FF.
  const auto* same = dynamic_cast<const Self*>(wanted);
  if (same != nullptr && same->profile.imageInfo.format == self.profile.imageInfo.format) score |= 0x0F0;
  // The tolerance lets 29.97 match 30, while 25 does not.
  if (std::fabs(self.profile.frameRate.min - wanted->GetFrameRate()) < 0.1f) score |= 0x00F;
  return score;
}

}  // namespace

bool RssdkDeviceInfo::IsSame(const CameraDeviceInfo* other) const {
  const auto* o = dynamic_cast<const RssdkDeviceInfo*>(other);
  // Null and entries of other drivers are never the same; the comparison is case-sensitive and
  // ignores name, module and device index.
  return o != nullptr && std::wcscmp(o->info.did, info.did) == 0;
}

std::int32_t RssdkColorInfo::Match(const CameraColorInfo* other) const { return match_mode(*this, other); }
std::int32_t RssdkDepthInfo::Match(const CameraDepthInfo* other) const { return match_mode(*this, other); }

std::wstring RssdkColorInfo::GetText() const {
  // For example "640x480 | YUY2 (30)"; %g drops trailing zeros, so 30.0 shows as 30.
  return wformat(L"%dx%d | %s (%g)", profile.imageInfo.width, profile.imageInfo.height,
                 PixelFormatName(profile.imageInfo.format), profile.frameRate.min);
}

std::wstring RssdkDepthInfo::GetText() const {
  return wformat(L"%dx%d | (%g)", profile.imageInfo.width, profile.imageInfo.height, profile.frameRate.min);
}

const wchar_t* PixelFormatName(PXCImage::PixelFormat format) {
  switch (format) {
    case PXCImage::PIXEL_FORMAT_YUY2: return L"YUY2";
    case PXCImage::PIXEL_FORMAT_NV12: return L"NV12";
    case PXCImage::PIXEL_FORMAT_RGB32: return L"RGB32";
    case PXCImage::PIXEL_FORMAT_RGB24: return L"RGB24";
    case PXCImage::PIXEL_FORMAT_Y8: return L"Y8";
    case PXCImage::PIXEL_FORMAT_DEPTH: return L"DEPTH";
    case PXCImage::PIXEL_FORMAT_DEPTH_RAW: return L"DEPTH_RAW";
    case PXCImage::PIXEL_FORMAT_DEPTH_F32: return L"DEPTH_F32";
    case PXCImage::PIXEL_FORMAT_Y16: return L"Y16";
    case PXCImage::PIXEL_FORMAT_Y8_IR_RELATIVE: return L"Y8_IR_RELATIVE";
    // Also reached by a number from the settings that matches no listed format.
    default: return L"Unknown";
  }
}

}  // namespace yoreva::device::camera::rssdk
