#include "device/camera/dshow/DshowDeviceProperty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace yoreva::device::camera::dshow {
namespace {

using namespace platform::dshow;

// Names in the order the device is read and written; the index is the interface's property.
const char* const kCameraControlNames[] = {"pan", "tilt", "roll", "zoom", "exposure", "iris", "focus"};
const char* const kVideoProcAmpNames[] = {"brightness", "contrast",      "hue",
                                          "saturation", "sharpness",     "gamma",
                                          "color_enable", "white_balance", "backlight_compensation",
                                          "gain"};
constexpr long kAutoFlag = 1;
constexpr long kManualFlag = 2;

template <class Interface, std::size_t N>
void read_map(Interface* control, const char* const (&names)[N], DshowPropertyMap& out) {
  if (!control) return;
  for (std::size_t i = 0; i < N; ++i) {
    long value = 0, flags = 0;
    if (control->Get(static_cast<long>(i), &value, &flags) != S_OK) continue;
    out[names[i]] = DshowPropertyValue{flags == kAutoFlag, static_cast<int>(value)};
  }
}

template <class Interface, std::size_t N>
void apply_map(Interface* control, const char* const (&names)[N], const DshowPropertyMap& map) {
  if (!control) return;
  for (std::size_t i = 0; i < N; ++i) {
    auto it = map.find(names[i]);
    if (it == map.end()) continue;
    if (it->second.is_auto) control->Set(static_cast<long>(i), 0, kAutoFlag);
    else control->Set(static_cast<long>(i), it->second.value, kManualFlag);
  }
}

// "auto", or a decimal int with an optional sign and nothing else.
bool parse_value(const std::string& text, DshowPropertyValue* out) {
  if (text == "auto") {
    *out = {true, 0};
    return true;
  }
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = {false, static_cast<int>(v)};
  return true;
}

void load_map(const boost::property_tree::ptree& tree, DshowPropertyMap& out) {
  for (const auto& [key, child] : tree) {
    DshowPropertyValue v;
    if (parse_value(child.data(), &v)) out[key] = v;
  }
}

}  // namespace

std::shared_ptr<DshowDeviceProperty> ReadDshowDeviceProperty(IAMCameraControl* camera_control,
                                                             IAMVideoProcAmp* video_proc_amp) {
  auto p = std::make_shared<DshowDeviceProperty>();
  read_map(camera_control, kCameraControlNames, p->camera_control);
  read_map(video_proc_amp, kVideoProcAmpNames, p->video_proc_amp);
  return p;
}

void ApplyDshowDeviceProperty(const DshowDeviceProperty* property, IAMCameraControl* camera_control,
                              IAMVideoProcAmp* video_proc_amp) {
  if (!property) return;
  apply_map(camera_control, kCameraControlNames, property->camera_control);
  apply_map(video_proc_amp, kVideoProcAmpNames, property->video_proc_amp);
}

std::shared_ptr<DshowDeviceProperty> LoadDshowDeviceProperty(const boost::property_tree::ptree& tree) {
  auto p = std::make_shared<DshowDeviceProperty>();
  load_map(tree.get_child("camera_control", boost::property_tree::ptree()), p->camera_control);
  load_map(tree.get_child("video_proc_amp", boost::property_tree::ptree()), p->video_proc_amp);
  return p;
}

boost::property_tree::ptree SaveDshowDeviceProperty(const DshowPropertyMap& map) {
  boost::property_tree::ptree tree;
  for (const auto& [name, v] : map)
    tree.put_child(boost::property_tree::ptree::path_type(name, '\0'),
                   boost::property_tree::ptree(v.is_auto ? std::string("auto") : std::to_string(v.value)));
  return tree;
}

}  // namespace yoreva::device::camera::dshow
