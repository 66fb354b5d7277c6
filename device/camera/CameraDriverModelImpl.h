#pragma once
// The shared implementation of the camera driver models, over a driver tag that names the
// driver's own info types:
//
//   struct DshowDriver { using DeviceInfo = DshowDeviceInfo; using ColorInfo = DshowColorInfo; };
//
// It keeps the camera list, the choices, the open camera, the running stream and the status,
// and implements the life cycle, the selection rules and the reaction to a changed camera list.
// A driver supplies EnumerateDevices, CreateDevice, CreateStream, LoadSettings and SaveSettings,
// and may supply the device watch and SetMirror.
#include "common/logger/Logger.h"
#include "device/camera/CameraDriverModel.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace yoreva::device::camera {

template <class Driver>
class CameraDriverModelImpl : public virtual CameraDriverModel {
 public:
  using DeviceInfo = typename Driver::DeviceInfo;
  using ColorInfo = typename Driver::ColorInfo;

  // Destroying a model neither closes its camera nor stops its stream: the owner stops and
  // finalises it first. What it still owns is released.
  ~CameraDriverModelImpl() override {
    delete stream;
    delete device;
  }

  unsigned GetState(const CameraDriverLock&) const override { return static_cast<unsigned>(state); }

  void Initialize(const CameraDriverLock& lock) override {
    if (state != 0) return;
    DoInitialize(lock);  // a failure here leaves the model closed and reaches the caller
    try {
      OpenDevice(lock);
    } catch (const std::runtime_error& e) {
      LOG(log::Error, "OpenDevice error: %s", e.what());
    }
    state = 1;
  }

  void Finalize(const CameraDriverLock& lock) override {
    if (state != 1) return;
    CloseDevice(lock);
    DoFinalize(lock);
    state = 0;
  }

  void Start(const CameraDriverLock& lock) override {
    if (state != 1) return;
    DoStart(lock);
    state = 2;
  }

  void Stop(const CameraDriverLock& lock) override {
    if (state != 2) return;
    DoStop(lock);
    state = 1;
  }

  const CameraDeviceInfoList& GetDeviceList(const CameraDriverLock&) const override { return device_infos; }
  boost::signals2::connection ConnectDeviceList(const CameraDriverLock&, const DeviceListSignal::slot_type& slot) override {
    return device_list_changed.connect(slot);
  }

  void SetDevice(const CameraDriverLock& lock, CameraDeviceInfoPtr info) override {
    if (info == current_device) return;
    const int s = state;
    if (s >= 1) {
      if (s == 2) StopStream(lock);
      CloseDevice(lock);
    }
    current_device = CastDevice(info);
    device_changed(current_device);
    if (s >= 1) {
      OpenDevice(lock);
      if (s == 2) StartStream(lock);
    }
  }
  CameraDeviceInfoPtr GetDevice(const CameraDriverLock&) const override { return current_device; }
  boost::signals2::connection ConnectDevice(const CameraDriverLock&, const DeviceSignal::slot_type& slot) override {
    return device_changed.connect(slot);
  }

  const CameraColorInfoList& GetColorList(const CameraDriverLock&) const override { return color_infos; }
  boost::signals2::connection ConnectColorList(const CameraDriverLock&, const ColorListSignal::slot_type& slot) override {
    return color_list_changed.connect(slot);
  }

  void SetColor(const CameraDriverLock& lock, CameraColorInfoPtr info) override {
    CameraColorInfoPtr chosen = SelectBestInfo(color_infos, info);
    if (chosen == current_color) return;
    if (state == 2) StopStream(lock);
    current_color = CastColor(chosen);
    color_changed(current_color);
    if (state == 2) StartStream(lock);
  }
  CameraColorInfoPtr GetColor(const CameraDriverLock&) const override { return current_color; }
  boost::signals2::connection ConnectColor(const CameraDriverLock&, const ColorSignal::slot_type& slot) override {
    return color_changed.connect(slot);
  }

  CameraDevice* GetCameraDevice(const CameraDriverLock&) const override { return device; }
  CameraStream* GetStream(const CameraDriverLock&) const override { return stream; }
  boost::signals2::connection ConnectStream(const CameraDriverLock&, const StreamSignal::slot_type& slot) override {
    return stream_changed.connect(slot);
  }

  CameraDeviceStatus GetStatus(const CameraDriverLock&) const override { return status; }
  boost::signals2::connection ConnectStatus(const CameraDriverLock&, const StatusSignal::slot_type& slot) override {
    return status_changed.connect(slot);
  }

  void SetMirror(const CameraDriverLock&, bool) override {}

  // A driver's device watch hands in a fresh camera list (with the model locked).
  void OnDeviceListChanged(const CameraDriverLock& lock, const CameraDeviceInfoList& list) {
    LOG(log::Debug, "OnDeviceListChanged");
    if (state == 0) return;
    bool changed = false;
    CameraDeviceInfoList merged;
    merged.reserve(list.size());
    for (const auto& n : list) {
      CameraDeviceInfoPtr kept;
      for (const auto& o : device_infos) {
        if (n->IsSame(o.get())) {
          kept = o;  // the listed object stays in use
          break;
        }
      }
      if (!kept) {
        kept = n;
        changed = true;
      }
      merged.push_back(kept);
    }
    CameraDeviceInfoPtr choice = current_device;
    if (current_device) {
      auto it = std::find_if(merged.begin(), merged.end(),
                             [this](const CameraDeviceInfoPtr& m) { return current_device->IsSame(m.get()); });
      if (it != merged.end()) choice = CastDevice(*it);
      else changed = true;
    } else if (!merged.empty()) {
      choice = CastDevice(merged.front());
      changed = true;
    }
    const int s = state;
    if (changed) {
      LOG(log::Debug, "current device changed");
      if (s >= 1) {
        if (s == 2) StopStream(lock);
        CloseDevice(lock);
      }
    }
    device_infos = std::move(merged);
    current_device = choice;
    device_list_changed(device_infos, current_device);
    if (changed && state >= 1) {
      OpenDevice(lock);
      if (state == 2) StartStream(lock);
    }
  }

 protected:
  virtual CameraDeviceInfoList EnumerateDevices(const CameraDriverLock& lock) = 0;

  virtual void DoInitialize(const CameraDriverLock& lock) {
    StartDeviceWatch(lock);
    device_infos = EnumerateDevices(lock);
    current_device = SelectDevice(device_infos, current_device);
    device_list_changed(device_infos, current_device);
  }

  virtual void StartDeviceWatch(const CameraDriverLock&) {}

  virtual void DoFinalize(const CameraDriverLock& lock) {
    device_infos.clear();
    current_device.reset();
    device_list_changed(device_infos, current_device);
    color_infos.clear();
    current_color.reset();
    color_list_changed(color_infos, current_color);
    StopDeviceWatch(lock);
  }

  virtual void StopDeviceWatch(const CameraDriverLock&) {}

  virtual void DoStart(const CameraDriverLock& lock) {
    try {
      StartStream(lock);
    } catch (const std::runtime_error& e) {
      LOG(log::Error, "Dshow error: %s", e.what());
    }
  }

  virtual void DoStop(const CameraDriverLock& lock) { StopStream(lock); }

  virtual void OpenDevice(const CameraDriverLock& lock) {
    CameraDevice* created = CreateChosenDevice(lock);
    if (!created) return;
    CameraColorInfoList colors = created->GetColorInfoList();
    if (colors.empty()) {
      DestroyDevice(lock, created);
      return;
    }
    device = created;
    color_infos = std::move(colors);
    current_color = CastColor(SelectBestInfo(color_infos, current_color));
    color_list_changed(color_infos, current_color);
  }

  // The first steps of opening: the chosen camera created, or null with the status set.
  CameraDevice* CreateChosenDevice(const CameraDriverLock& lock) {
    if (device_infos.empty()) {
      SetStatus({2, 1, 0});
      return nullptr;
    }
    if (!current_device) {
      SetStatus({2, 0, 0});
      return nullptr;
    }
    try {
      return CreateDevice(lock);  // null: the driver has set the status
    } catch (const std::runtime_error&) {
      SetStatus({2, 0, 0});
      return nullptr;
    }
  }

  virtual void CloseDevice(const CameraDriverLock& lock) {
    if (!device) return;
    DestroyDevice(lock, device);
    device = nullptr;
    color_infos.clear();
    color_list_changed(color_infos, CameraColorInfoPtr());
  }

  virtual void StartStream(const CameraDriverLock& lock) {
    if (!device) return;
    try {
      stream = CreateStream(lock);
    } catch (const std::runtime_error&) {
      // Not one of the driver's own errors (those it turns into a status itself): the camera
      // is open but delivers nothing, which the status must not show as working.
      stream = nullptr;
      SetStatus({2, 0, 0});
    }
    if (stream) stream_changed(stream);
  }

  virtual void StopStream(const CameraDriverLock& lock) {
    if (!stream) return;
    stream_changed(nullptr);
    DestroyStream(lock, stream);
    stream = nullptr;
  }

  // Opens the chosen camera, setting and emitting the status on success and on the driver's
  // own errors; null when it could not.
  virtual CameraDevice* CreateDevice(const CameraDriverLock& lock) = 0;
  virtual void DestroyDevice(const CameraDriverLock&, CameraDevice* d) { delete d; }
  // Starts the chosen format's stream on the open camera, with the status as CreateDevice.
  virtual CameraStream* CreateStream(const CameraDriverLock& lock) = 0;
  virtual void DestroyStream(const CameraDriverLock&, CameraStream* s) { delete s; }

  void SetStatus(const CameraDeviceStatus& s) {
    status = s;
    status_changed(status);
  }

  // The driver's own info, or empty for an info of another driver.
  static CameraDeviceInfoPtr CastDevice(const CameraDeviceInfoPtr& info) {
    return std::dynamic_pointer_cast<const DeviceInfo>(info);
  }
  static CameraColorInfoPtr CastColor(const CameraColorInfoPtr& info) {
    return std::dynamic_pointer_cast<const ColorInfo>(info);
  }

  // The listed camera that `wanted` names; an absent remembered camera stays chosen.
  static CameraDeviceInfoPtr SelectDevice(const CameraDeviceInfoList& list, const CameraDeviceInfoPtr& wanted) {
    if (list.empty()) return wanted;
    if (!wanted) return CastDevice(list.front());
    for (const auto& e : list)
      if (wanted->IsSame(e.get())) return CastDevice(e);
    return wanted;
  }

  // The listed format closest to `wanted` (FindBestInfo), or `wanted` itself for an empty list.
  template <class Info>
  static std::shared_ptr<const Info> SelectBestInfo(const std::vector<std::shared_ptr<const Info>>& list,
                                                    const std::shared_ptr<const Info>& wanted) {
    if (list.empty()) return wanted;
    return FindBestInfo(list, wanted.get());
  }

  int state = 0;
  CameraDeviceInfoList device_infos;
  CameraDeviceInfoPtr current_device;
  CameraColorInfoList color_infos;
  CameraColorInfoPtr current_color;
  CameraDeviceStatus status;
  DeviceListSignal device_list_changed;
  DeviceSignal device_changed;
  ColorListSignal color_list_changed;
  ColorSignal color_changed;
  StreamSignal stream_changed;
  StatusSignal status_changed;
  CameraDevice* device = nullptr;  // owned
  CameraStream* stream = nullptr;  // owned
};

}  // namespace yoreva::device::camera
