#pragma once
// The driver model template for cameras that deliver depth next to colour. The driver tag names
// a depth info type besides the device and colour info types:
//
//   struct RssdkDriver { using DeviceInfo = ...; using ColorInfo = ...; using DepthInfo = ...; };
//
// Colour and depth formats are chosen together, so that changing either restarts a running
// stream once; the depth range goes to the running stream at once.
#include "device/camera/CameraDriverModelImpl.h"
#include "device/camera/DepthCameraDevice.h"

#include <cstdint>

namespace yoreva::device::camera {

template <class Driver>
class DepthCameraDriverModelImpl : public CameraDriverModelImpl<Driver>, public virtual DepthCameraDriverModel {
  using Base = CameraDriverModelImpl<Driver>;

 public:
  using DepthInfo = typename Driver::DepthInfo;

  const CameraDepthInfoList& GetDepthList(const CameraDriverLock&) const override { return depth_infos; }
  boost::signals2::connection ConnectDepthList(const CameraDriverLock&, const DepthListSignal::slot_type& slot) override {
    return depth_list_changed.connect(slot);
  }
  void SetDepth(const CameraDriverLock& lock, CameraDepthInfoPtr depth) override {
    SetProfiles(lock, this->current_color, std::move(depth));
  }
  CameraDepthInfoPtr GetDepth(const CameraDriverLock&) const override { return current_depth; }
  boost::signals2::connection ConnectDepth(const CameraDriverLock&, const DepthSignal::slot_type& slot) override {
    return depth_changed.connect(slot);
  }

  // A running stream gets the value at once, even an unchanged one; a change is signalled.
  void SetDepthRange(const CameraDriverLock&, std::uint16_t range) override {
    if (auto* s = dynamic_cast<DepthCameraStream*>(this->stream)) s->SetDepthRange(range);
    if (range == depth_range) return;
    depth_range = range;
    depth_range_changed(range);
  }
  std::uint16_t GetDepthRange(const CameraDriverLock&) const override { return depth_range; }
  boost::signals2::connection ConnectDepthRange(const CameraDriverLock&,
                                                const DepthRangeSignal::slot_type& slot) override {
    return depth_range_changed.connect(slot);
  }

  void SetColor(const CameraDriverLock& lock, CameraColorInfoPtr color) override {
    SetProfiles(lock, std::move(color), current_depth);
  }

  // Chooses the listed colour and depth formats closest to the two, restarting a running stream
  // once when either changes.
  virtual void SetProfiles(const CameraDriverLock& lock, CameraColorInfoPtr color, CameraDepthInfoPtr depth) {
    color = Base::SelectBestInfo(this->color_infos, color);
    depth = Base::SelectBestInfo(depth_infos, depth);
    if (color == this->current_color && depth == current_depth) return;
    if (this->state == 2) this->StopStream(lock);
    if (color != this->current_color) {
      this->current_color = Base::CastColor(color);
      this->color_changed(this->current_color);
    }
    if (depth != current_depth) {
      current_depth = CastDepth(depth);
      depth_changed(current_depth);
    }
    if (this->state == 2) this->StartStream(lock);
  }

 protected:
  // A camera is kept open only with at least one colour and one depth format.
  void OpenDevice(const CameraDriverLock& lock) override {
    CameraDevice* created = this->CreateChosenDevice(lock);
    if (!created) return;
    auto* depth_device = dynamic_cast<DepthCameraDevice*>(created);
    CameraColorInfoList colors = created->GetColorInfoList();
    CameraDepthInfoList depths = depth_device ? depth_device->GetDepthInfos() : CameraDepthInfoList();
    if (colors.empty() || depths.empty()) {
      this->DestroyDevice(lock, created);
      return;
    }
    this->device = created;
    this->color_infos = std::move(colors);
    this->current_color = Base::CastColor(Base::SelectBestInfo(this->color_infos, this->current_color));
    depth_infos = std::move(depths);
    current_depth = CastDepth(Base::SelectBestInfo(depth_infos, current_depth));
    this->color_list_changed(this->color_infos, this->current_color);
    depth_list_changed(depth_infos, current_depth);
  }

  // The choices stay for the next camera.
  void CloseDevice(const CameraDriverLock& lock) override {
    if (!this->device) return;
    this->DestroyDevice(lock, this->device);
    this->device = nullptr;
    this->color_infos.clear();
    depth_infos.clear();
    this->color_list_changed(this->color_infos, CameraColorInfoPtr());
    depth_list_changed(depth_infos, CameraDepthInfoPtr());
  }

  void DoFinalize(const CameraDriverLock& lock) override {
    Base::DoFinalize(lock);
    depth_infos.clear();
    current_depth.reset();
    depth_list_changed(depth_infos, current_depth);
  }

  static CameraDepthInfoPtr CastDepth(const CameraDepthInfoPtr& info) {
    return std::dynamic_pointer_cast<const DepthInfo>(info);
  }

  CameraDepthInfoList depth_infos;
  CameraDepthInfoPtr current_depth;
  std::uint16_t depth_range = 0;
  DepthListSignal depth_list_changed;
  DepthSignal depth_changed;
  DepthRangeSignal depth_range_changed;
};

}  // namespace yoreva::device::camera
