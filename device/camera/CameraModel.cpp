#include "device/camera/CameraModel.h"

#include "device/camera/dshow/DshowDriverModel.h"
#include "device/camera/rssdk/RssdkDriverModel.h"
#include "device/camera/rssdk2/Rssdk2DriverModel.h"

#include <boost/optional.hpp>

namespace yoreva::device::camera {

using boost::property_tree::ptree;

CameraModel::CameraModel() {
  drivers.push_back({"dshow", L"DirectShow", std::make_shared<dshow::DshowDriverModel>(), {}});
  drivers.push_back({"rssdk", L"RealSense", std::make_shared<rssdk::RssdkDriverModel>(), {}});
  drivers.push_back({"rssdk2", L"RealSense 2", std::make_shared<rssdk2::Rssdk2DriverModel>(), {}});
}

CameraModel::~CameraModel() { stream_connection.disconnect(); }

void CameraModel::LoadSettings(const ptree& tree) {
  std::string key = tree.get("api", std::string());
  if (key.empty() && !drivers.empty()) key = drivers.front().key;
  for (auto& row : drivers) {
    const auto child = tree.get_child_optional(row.key);
    row.settings = child ? *child : ptree();
  }
  SetDriver(key);
  const auto value = tree.get_optional<bool>("mirror");  // not a bool: the option stays
  if (value && *value != mirror) SetMirror(*value);
}

ptree CameraModel::SaveSettings() {
  ptree tree;
  if (current != nullptr) {
    CameraDriverLock lock(*current->model);
    current->settings = current->model->SaveSettings(lock);
  }
  tree.put("api", current != nullptr ? current->key : std::string());
  for (const auto& row : drivers) tree.put_child(row.key, row.settings);
  tree.put("mirror", mirror);
  return tree;
}

void CameraModel::SetDriver(const std::string& key) {
  CameraDriver* row = nullptr;
  for (auto& r : drivers) {
    if (r.key == key) {
      row = &r;
      break;
    }
  }
  if (row == current) return;
  const int s = state;
  if (s > 0) {
    if (s == 2) Stop();
    CloseDriver();
  }
  current = row;
  if (s > 0) {
    OpenDriver();
    if (state == 2) Start();
  }
  driver_changed(row);
}

void CameraModel::OpenDriver() {
  if (current == nullptr) return;
  CameraDriverLock lock(*current->model);
  current->model->LoadSettings(lock, current->settings);
  current->model->Initialize(lock);
  current->model->SetMirror(lock, mirror);
  driver_changed(current);
  boost::signals2::connection connection =
      current->model->ConnectStream(lock, [this](CameraStream* stream) { forward_stream(stream); });
  stream_connection.disconnect();
  stream_connection = connection;
}

void CameraModel::CloseDriver() {
  if (current == nullptr) return;
  CameraDriverLock lock(*current->model);
  current->settings = current->model->SaveSettings(lock);
  current->model->Finalize(lock);
  driver_changed(current);
  current = nullptr;
  stream_connection.disconnect();
}

void CameraModel::Start() {
  if (current == nullptr) return;
  CameraDriverLock lock(*current->model);
  current->model->Start(lock);
}

void CameraModel::Stop() {
  if (current == nullptr) return;
  CameraDriverLock lock(*current->model);
  current->model->Stop(lock);
}

void CameraModel::SetMirror(bool value) {
  mirror = value;
  if (current != nullptr) {
    CameraDriverLock lock(*current->model);
    current->model->SetMirror(lock, value);
  }
  mirror_changed(value);
}

void CameraModel::OpenCamera() {
  if (state != 0) return;
  OpenDriver();
  state = 1;
}

void CameraModel::StartCamera() {
  if (state != 1) return;
  Start();
  state = 2;
}

void CameraModel::StopCamera() {
  if (state != 2) return;
  Stop();
  state = 1;
}

void CameraModel::CloseCamera() {
  if (state != 1) return;
  CloseDriver();
  state = 0;
}

void CameraModel::forward_stream(CameraStream* stream) { stream_changed(stream); }

}  // namespace yoreva::device::camera
