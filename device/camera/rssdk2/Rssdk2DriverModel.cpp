/*
 * Turns the library's cameras into device entries, opens device and stream objects for the current
 * choices, and keeps those choices in a settings tree. ListDevices serves both the enumeration and
 * the change notification. saved_property_ links the settings to the camera: LoadSettings fills
 * it, CreateDevice passes it to the device being opened, and SaveSettings refreshes it from the
 * open device. Methods with a CameraDriverLock parameter run under a lock their caller already
 * has, while OnDevicesChanged takes the lock itself.
 */
#include "device/camera/rssdk2/Rssdk2DriverModel.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "device/camera/rssdk2/Rssdk2Device.h"
#include "device/camera/rssdk2/Rssdk2Stream.h"

#include <boost/optional.hpp>

#include <cstdlib>
#include <string>

namespace yoreva::device::camera::rssdk2 {
namespace {

using boost::property_tree::ptree;

// Gives null when the key is absent or when one of the four numbers is missing or unreadable, so a
// profile is restored whole or not at all. is_default is not part of the settings and stays false.
template <class Info>
std::shared_ptr<Info> read_profile(const ptree& tree, const char* key) {
  const auto node = tree.get_child_optional(key);
  if (!node) return nullptr;
  try {
    auto info = std::make_shared<Info>();
    info->width = node->get<int>("width");
    info->height = node->get<int>("height");
    info->format = node->get<int>("type");
    info->fps = node->get<int>("fps");
    return info;
  } catch (const boost::property_tree::ptree_error&) {
    return nullptr;
  }
}

// The keys have to stay those read_profile looks for; the format is stored under "type" as the
// library's number.
ptree write_profile(const Rssdk2Profile& p) {
  ptree node;
  node.put("width", p.width);
  node.put("height", p.height);
  node.put("type", p.format);
  node.put("fps", p.fps);
  return node;
}

// A child by its name as it stands: option names are not paths.
void add_child(ptree& tree, const std::string& name, const ptree& child) { tree.push_back(ptree::value_type(name, child)); }

}  // namespace

std::vector<std::shared_ptr<const Rssdk2DeviceInfo>> enum_devices(rs2::context& context) {
  std::vector<std::shared_ptr<const Rssdk2DeviceInfo>> result;
  const rs2::device_list list = context.query_devices();
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    rs2::device device = list[i];
    const std::string name = device.get_info(RS2_CAMERA_INFO_NAME);
    const std::string serial = device.get_info(RS2_CAMERA_INFO_SERIAL_NUMBER);
    LOG(log::Debug, "[%d] %s %s", static_cast<int>(i), name, serial);
    if (name == "Platform Camera") {
      LOG(log::Debug, "Ignoring platform cameras");
      continue;
    }
    auto info = std::make_shared<Rssdk2DeviceInfo>();
    info->name = LocaleToWide(name);
    info->serial = serial;
    // Keeping the handle lets CreateDevice open this camera without searching for its serial
    // number again.
    info->device = device;
    result.push_back(info);
  }
  return result;
}

Rssdk2DriverModel::~Rssdk2DriverModel() {
  // No notification reaches a model that is going away.
  context_.set_devices_changed_callback([](rs2::event_information&) {});
}

// `ok` separates a failed listing from one that found no cameras. EnumerateDevices passes the
// current list as `previous` and can ignore the flag; OnDevicesChanged passes an empty list and
// must check it, or an error would look like every camera being unplugged.
CameraDeviceInfoList Rssdk2DriverModel::ListDevices(const CameraDeviceInfoList& previous, bool* ok) {
  try {
    const auto found = enum_devices(context_);
    *ok = true;
    return CameraDeviceInfoList(found.begin(), found.end());
  } catch (const rs2::error& e) {
    LOG(log::Error, "Rssdk2 enumerate error: %s", e.what());
    *ok = false;
    return previous;
  }
}

CameraDeviceInfoList Rssdk2DriverModel::EnumerateDevices(const CameraDriverLock&) {
  bool ok;
  return ListDevices(device_infos, &ok);
}

void Rssdk2DriverModel::StartDeviceWatch(const CameraDriverLock&) {
  // The callback captures `this`, which is why StopDeviceWatch and the destructor replace it with
  // one that does nothing.
  context_.set_devices_changed_callback([this](rs2::event_information& info) { OnDevicesChanged(info); });
}

void Rssdk2DriverModel::StopDeviceWatch(const CameraDriverLock&) {
  context_.set_devices_changed_callback([](rs2::event_information&) {});
}

void Rssdk2DriverModel::OnDevicesChanged(const rs2::event_information&) {
  LOG(log::Debug, "Rssdk2 devices changed");
  bool ok;
  const CameraDeviceInfoList list = ListDevices({}, &ok);
  if (!ok) return;  // the model keeps the list it has
  CameraDriverLock lock(*this);
  OnDeviceListChanged(lock, list);
}

CameraDevice* Rssdk2DriverModel::CreateDevice(const CameraDriverLock&) {
  const auto* info = dynamic_cast<const Rssdk2DeviceInfo*>(current_device.get());
  if (info == nullptr) return nullptr;
  // An entry read from the settings has an empty handle, and a listed camera may have been
  // unplugged since. The handle is tested first, so contains() is not asked about an empty device.
  if (!info->device || !context_.query_devices().contains(info->device)) {
    SetStatus({2, 2, 0});
    return nullptr;
  }
  try {
    // saved_property_ is null until settings have been loaded or saved; the constructor checks for
    // that and for the product.
    auto* created = new Rssdk2Device(info->device, saved_property_.get());
    SetStatus({1, 0, 0});
    return created;
  } catch (const rs2::error& e) {
    // The third status field carries the library's exception type as a number.
    SetStatus({2, 0, static_cast<std::uint32_t>(e.get_type())});
    return nullptr;
  }
}

CameraStream* Rssdk2DriverModel::CreateStream(const CameraDriverLock&) {
  const auto* open = dynamic_cast<const Rssdk2Device*>(device);
  const auto* color = dynamic_cast<const Rssdk2ColorInfo*>(current_color.get());
  const auto* depth = dynamic_cast<const Rssdk2DepthInfo*>(current_depth.get());
  // Without an open camera of this driver and both profiles there is no stream, and the status
  // stays as it was.
  if (!current_device || open == nullptr || color == nullptr || depth == nullptr) return nullptr;
  try {
    auto* created = new Rssdk2Stream(open->GetDevice(), *color, *depth);
    // The capture thread is already running here. SetMirror takes the stream's mutex and the range
    // is atomic, so both may change now, though a very early frame can still go through with the
    // stream's initial values.
    created->SetMirror(mirror_);
    created->SetDepthRange(depth_range);
    SetStatus({1, 0, 0});
    return created;
  } catch (const rs2::error& e) {
    SetStatus({2, 0, static_cast<std::uint32_t>(e.get_type())});
    return nullptr;
  }
}

void Rssdk2DriverModel::SetMirror(const CameraDriverLock&, bool mirror) {
  if (mirror == mirror_) return;
  // Remembered even when no stream is open, because CreateStream gives it to the next one.
  mirror_ = mirror;
  if (auto* s = dynamic_cast<Rssdk2Stream*>(stream)) {
    s->SetMirror(mirror);
    stream_changed(stream);
  }
}

void Rssdk2DriverModel::LoadSettings(const CameraDriverLock& lock, const ptree& tree) {
  std::shared_ptr<Rssdk2DeviceInfo> device_entry;
  if (const auto node = tree.get_child_optional("device")) {
    const auto id = node->get_optional<std::string>("id");
    const auto name = node->get_optional<std::string>("name");
    // Half an entry is dropped. A complete one has no library handle, but IsSame compares serial
    // numbers alone, so it still equals the listed camera with that serial.
    if (id && name) {
      device_entry = std::make_shared<Rssdk2DeviceInfo>();
      device_entry->serial = *id;
      device_entry->name = from_utf8(*name);
    }
  }
  const auto color_entry = read_profile<Rssdk2ColorInfo>(tree, "color");
  const auto depth_entry = read_profile<Rssdk2DepthInfo>(tree, "depth");
  // A range that is absent or cannot be read as 16 bits, such as 70000, becomes 2000.
  const std::uint16_t range = tree.get_optional<std::uint16_t>("depthRange").value_or(2000);

  auto property = std::make_shared<Rssdk2DeviceProperty>();
  const ptree option = tree.get_child("option", ptree());
  property->product_id = option.get("product_id", std::string());
  const ptree sensors = option.get_child("sensor_options", ptree());
  // Walking the children takes each name whole, whereas a lookup by path would split it at dots.
  // Text that does not start with a number is read as 0.
  for (const auto& sensor : sensors) {
    auto& values = property->sensor_options[sensor.first];
    for (const auto& o : sensor.second) values[o.first] = std::strtof(o.second.data().c_str(), nullptr);
  }
  // Has to be in place before SetDevice: CreateDevice passes this property on, so a camera opened
  // with the older one would get outdated options.
  saved_property_ = property;

  SetDevice(lock, device_entry);
  SetColor(lock, color_entry);
  SetDepth(lock, depth_entry);
  SetDepthRange(lock, range);
}

ptree Rssdk2DriverModel::SaveSettings(const CameraDriverLock&) {
  ptree tree;
  if (const auto* d = dynamic_cast<const Rssdk2DeviceInfo*>(current_device.get())) {
    ptree node;
    node.put("id", d->serial);
    node.put("name", to_utf8(d->name));
    tree.add_child("device", node);
  }
  if (const auto* c = dynamic_cast<const Rssdk2ColorInfo*>(current_color.get())) tree.add_child("color", write_profile(*c));
  if (const auto* d = dynamic_cast<const Rssdk2DepthInfo*>(current_depth.get())) tree.add_child("depth", write_profile(*d));
  tree.put("depthRange", depth_range);
  // An open camera's current values replace the loaded ones. With no camera open the earlier
  // property is written back, so remembered options survive a session in which the camera was not
  // connected.
  if (device != nullptr) saved_property_ = std::dynamic_pointer_cast<Rssdk2DeviceProperty>(device->GetCameraDeviceProperty());
  if (saved_property_) {
    ptree option;
    option.put("product_id", saved_property_->product_id);
    ptree sensors;
    for (const auto& sensor : saved_property_->sensor_options) {
      ptree values;
      for (const auto& o : sensor.second) {
        ptree value;
        value.put_value(o.second);
        add_child(values, o.first, value);
      }
      add_child(sensors, sensor.first, values);
    }
    option.add_child("sensor_options", sensors);
    tree.add_child("option", option);
  }
  return tree;
}

}  // namespace yoreva::device::camera::rssdk2
