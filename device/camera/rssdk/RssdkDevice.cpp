/*
 * Lists the cameras that the SDK session can reach and opens one of them. The listing keeps only
 * value copies of the module and device records, so opening starts again from the module's iuid
 * and the device index didx. An open device holds two SDK objects, the capture and the device made
 * from it, and reads its colour and depth modes once, in the constructor.
 */
#include "device/camera/rssdk/RssdkDevice.h"

#include "common/logger/Logger.h"
#include "device/camera/rssdk/RssdkCameraRuntimeError.h"

#include <string>

namespace yoreva::device::camera::rssdk {

CameraDeviceInfoList device_list(PXCSession* session) {
  CameraDeviceInfoList list;
  // Without a session, as when the SDK could not be started, the list is simply empty.
  if (session == nullptr) return list;
  std::wstring text = L"[rsssdk] Enumerate Devices";
  PXCSession::ImplDesc templat{};
  templat.group = PXCSession::IMPL_GROUP_SENSOR;
  templat.subgroup = PXCSession::IMPL_SUBGROUP_VIDEO_CAPTURE;
  for (pxcI32 k = 0;; ++k) {
    PXCSession::ImplDesc desc{};
    // Modules are asked for by rising index until the query fails; errors are negative, so a
    // positive warning status does not end the loop.
    if (session->QueryImpl(&templat, k, &desc) < PXC_STATUS_NO_ERROR) break;
    PXCCapture* capture = nullptr;
    if (session->CreateImpl(&desc, PXCCapture::CUID, reinterpret_cast<void**>(&capture)) < PXC_STATUS_NO_ERROR ||
        capture == nullptr) {
      LOG(log::Error, "[rssdk] Failed to create the module %d", k);
      continue;
    }
    text += L"\n\t[" + std::to_wstring(k) + L"]iuid=" + std::to_wstring(desc.iuid) + L" " + desc.friendlyName + L" " +
            std::to_wstring(desc.version.major) + L"." + std::to_wstring(desc.version.minor);
    for (pxcI32 j = 0;; ++j) {
      PXCCapture::DeviceInfo info{};
      if (capture->QueryDeviceInfo(j, &info) < PXC_STATUS_NO_ERROR) break;
      text += L"\n\t\t[" + std::to_wstring(j) + L"] didx=" + std::to_wstring(info.didx) +
              L" model=" + std::to_wstring(info.model) + L" did=" + info.did + L" " + info.name;
      // A device of model 0 still shows in the log, marked "skip", but gets no entry in the list.
      if (info.model == 0) {
        text += L" skip";
        continue;
      }
      auto entry = std::make_shared<RssdkDeviceInfo>();
      entry->desc = desc;
      entry->info = info;
      list.push_back(entry);
    }
    // The entries hold copies of desc and info, so none of them needs the module after this.
    capture->Release();
  }
  LOG(log::Info, L"%s", text);
  return list;
}

RssdkDevice::RssdkDevice(PXCSession* session, pxcUID iuid, pxcI32 didx) {
  if (session == nullptr) throw RssdkCameraRuntimeError("invalid session");
  PXCSession::ImplDesc desc{};
  desc.iuid = iuid;
  const pxcStatus created = session->CreateImpl(&desc, PXCCapture::CUID, reinterpret_cast<void**>(&capture_));
  // The pointer decides whether the call succeeded; the status only goes into the error.
  if (capture_ == nullptr) throw RssdkCameraRuntimeError("Failed to create capture", created);
  device_ = capture_->CreateDevice(didx);
  if (device_ == nullptr) {
    // The destructor does not run when a constructor throws, so the capture has to be released
    // here.
    capture_->Release();
    capture_ = nullptr;
    throw RssdkCameraRuntimeError("Failed to create device");
  }
  for (pxcI32 i = 0;; ++i) {
    PXCCapture::Device::StreamProfileSet set{};
    if (device_->QueryStreamProfileSet(PXCCapture::STREAM_TYPE_COLOR, i, &set) < PXC_STATUS_NO_ERROR) break;
    auto info = std::make_shared<RssdkColorInfo>();
    info->profile = set.color;
    color_infos_.push_back(info);
  }
  for (pxcI32 i = 0;; ++i) {
    PXCCapture::Device::StreamProfileSet set{};
    if (device_->QueryStreamProfileSet(PXCCapture::STREAM_TYPE_DEPTH, i, &set) < PXC_STATUS_NO_ERROR) break;
    // The first depth mode with the confidence option ends the list: that mode and those after it
    // are not offered.
    if (set.depth.options & PXCCapture::Device::STREAM_OPTION_DEPTH_CONFIDENCE) break;
    auto info = std::make_shared<RssdkDepthInfo>();
    info->profile = set.depth;
    depth_infos_.push_back(info);
  }
  device_->QueryDeviceInfo(&info_);
}

RssdkDevice::~RssdkDevice() {
  // The device was created by the capture and is therefore released before it.
  if (device_ != nullptr) device_->Release();
  if (capture_ != nullptr) capture_->Release();
  color_infos_.clear();
  depth_infos_.clear();
}

}  // namespace yoreva::device::camera::rssdk
