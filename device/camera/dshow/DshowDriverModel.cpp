#include "device/camera/dshow/DshowDriverModel.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "device/camera/dshow/DshowCameraRuntimeError.h"
#include "device/camera/dshow/DshowStream.h"
#include "device/camera/dshow/MediaSubtypeName.h"

#include <chrono>
#include <thread>

namespace yoreva::device::camera::dshow {

namespace pt = boost::property_tree;

DshowDriverModel::~DshowDriverModel() {
  watch_stopping = true;
  watcher_connection.disconnect();
  watcher.reset();
}

CameraDeviceInfoList DshowDriverModel::EnumerateDevices(const CameraDriverLock&) {
  CameraDeviceInfoList list;
  for (auto& info : EnumDeviceList()) list.push_back(info);
  return list;
}

void DshowDriverModel::StartDeviceWatch(const CameraDriverLock&) {
  watcher = std::make_shared<DshowDeviceWatcher>();
  watcher_connection = watcher->devices_changed.connect(
      [this](const std::vector<std::shared_ptr<DshowDeviceInfo>>& list) { OnWatcherDevices(list); },
      boost::signals2::at_back);
}

void DshowDriverModel::StopDeviceWatch(const CameraDriverLock&) {
  // The caller holds the model's mutex while the watcher's thread is joined; a notification on
  // that thread may be waiting for the same mutex, so it is told to give up first.
  watch_stopping = true;
  watcher_connection.disconnect();
  watcher.reset();
  watch_stopping = false;
}

void DshowDriverModel::OnWatcherDevices(const std::vector<std::shared_ptr<DshowDeviceInfo>>& list) {
  if (!try_lock()) {
    LOG(log::Debug, "[dshow] The device list waits for the camera model");
    do {
      if (watch_stopping) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!try_lock());
  }
  // The mutex is recursive: the proof takes it once more, and the first hold ends with `held`.
  struct Held {
    CameraDriverModelBase& model;
    ~Held() { model.unlock(); }
  } held{*this};
  CameraDriverLock lock(*this);
  if (watch_stopping) return;
  CameraDeviceInfoList infos(list.begin(), list.end());
  OnDeviceListChanged(lock, infos);
}

CameraDevice* DshowDriverModel::CreateDevice(const CameraDriverLock&) {
  const auto* chosen = dynamic_cast<const DshowDeviceInfo*>(current_device.get());
  const std::wstring path = chosen ? chosen->device_path : std::wstring();
  const DshowDeviceProperty* property =
      (saved_property && to_utf16(saved_property_device) == to_utf16(path)) ? saved_property.get() : nullptr;
  try {
    auto* created = new DshowDevice(path, property);
    SetStatus({1, 0, 0});
    return created;
  } catch (const DshowCameraRuntimeError& e) {
    SetStatus({2, e.kind, e.code});
    return nullptr;
  }
}

CameraStream* DshowDriverModel::CreateStream(const CameraDriverLock&) {
  const auto* color = dynamic_cast<const DshowColorInfo*>(current_color.get());
  if (!color) return nullptr;
  auto* open = static_cast<DshowDevice*>(device);
  try {
    auto* created = new DshowStream(open->filter, static_cast<unsigned>(color->index));
    created->SetOrientation(created->GetBaseOrientation() ^ (mirror ? 1 : 0));
    SetStatus({1, 0, 0});
    return created;
  } catch (const DshowCameraRuntimeError& e) {
    SetStatus({2, e.kind, e.code});
    return nullptr;
  }
}

void DshowDriverModel::SetMirror(const CameraDriverLock&, bool value) {
  if (value == mirror) return;
  mirror = value;
  if (!stream) return;
  ApplyMirror();
  stream_changed(stream);
}

void DshowDriverModel::ApplyMirror() {
  auto* s = static_cast<DshowStream*>(stream);
  s->SetOrientation(s->GetBaseOrientation() ^ (mirror ? 1 : 0));
}

void DshowDriverModel::LoadSettings(const CameraDriverLock& lock, const pt::ptree& tree) {
  std::shared_ptr<DshowDeviceInfo> device_entry;
  std::shared_ptr<DshowColorInfo> color_entry;
  if (auto child = tree.get_child_optional("device")) {
    try {
      device_entry = std::make_shared<DshowDeviceInfo>(from_utf8(child->get<std::string>("id")),
                                                       from_utf8(child->get<std::string>("name")));
    } catch (const pt::ptree_error&) {
    }
  }
  if (auto child = tree.get_child_optional("color")) {
    try {
      platform::com::GUID subtype;
      platform::com::CLSIDFromString(from_utf8(child->get<std::string>("type")).c_str(), &subtype);
      color_entry = std::make_shared<DshowColorInfo>(0, child->get<std::int32_t>("width"), child->get<std::int32_t>("height"),
                                                     subtype, child->get<std::int64_t>("tpf"),
                                                     child->get<std::uint32_t>("vs"));
    } catch (const pt::ptree_error&) {
    }
  }
  if (device_entry) {
    if (auto option = tree.get_child_optional("option")) {
      saved_property = LoadDshowDeviceProperty(*option);
      saved_property_device = device_entry->device_path;
    }
  }
  SetDevice(lock, device_entry);
  SetColor(lock, color_entry);
}

pt::ptree DshowDriverModel::SaveSettings(const CameraDriverLock&) {
  pt::ptree tree;
  const auto* chosen = dynamic_cast<const DshowDeviceInfo*>(current_device.get());
  if (chosen) {
    tree.put("device.id", to_utf8(chosen->device_path));
    tree.put("device.name", to_utf8(chosen->friendly_name));
  }
  if (const auto* color = dynamic_cast<const DshowColorInfo*>(current_color.get())) {
    tree.put("color.width", color->width);
    tree.put("color.height", color->height);
    tree.put("color.type", GuidToString(color->subtype));
    tree.put("color.tpf", color->avg_time_per_frame);
    tree.put("color.vs", color->video_standard);
  }
  if (auto* open = dynamic_cast<DshowDevice*>(device)) {
    saved_property_device = open->device_path;
    saved_property = std::dynamic_pointer_cast<DshowDeviceProperty>(open->GetCameraDeviceProperty());
  }
  if (chosen && chosen->device_path == saved_property_device && saved_property) {
    tree.put_child("option.camera_control", SaveDshowDeviceProperty(saved_property->camera_control));
    tree.put_child("option.video_proc_amp", SaveDshowDeviceProperty(saved_property->video_proc_amp));
  }
  return tree;
}

}  // namespace yoreva::device::camera::dshow
