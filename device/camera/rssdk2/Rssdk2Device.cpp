/*
 * Opens one librealsense2 camera and carries its sensor options to and from a property object. The
 * constructor walks the stream profiles of each sensor, logs them, sorts the colour and depth ones
 * into two lists and then hands the saved options to ApplyOptions if they belong to the same
 * product. GetCameraDeviceProperty goes the other way and reads the supported options into a new
 * property. Both directions key a sensor by its index in query_sensors() as decimal text and an
 * option by the library's name for it, so the two must change together.
 */
#include "device/camera/rssdk2/Rssdk2Device.h"

#include "common/logger/Logger.h"
#include "common/util/Format.h"

#include <string>

namespace yoreva::device::camera::rssdk2 {
namespace {

// The options set as automatic/manual pairs: the manual one is written only while the
// automatic one is off.
struct OptionPair {
  rs2_option automatic, manual;
};
constexpr OptionPair kPairs[] = {{RS2_OPTION_ENABLE_AUTO_EXPOSURE, RS2_OPTION_EXPOSURE},
                                 {RS2_OPTION_ENABLE_AUTO_WHITE_BALANCE, RS2_OPTION_WHITE_BALANCE}};
// Bounds the reading loop as well as the general writing loop, so an option with a higher id is
// not remembered.
constexpr int kOptionCount = 52;  // options 0 to 51

// Lets ApplyOptions keep the paired options out of its general pass, because their order matters.
bool in_pair(int option) {
  for (const auto& p : kPairs) {
    if (option == p.automatic || option == p.manual) return true;
  }
  return false;
}

bool is_color_format(rs2_format format) {
  return format == RS2_FORMAT_YUYV || format == RS2_FORMAT_RGB8 || format == RS2_FORMAT_BGR8 || format == RS2_FORMAT_RGBA8;
}

// Writes one saved option if the sensor has it writable; true when a value was saved for it.
bool write_option(const rs2::sensor& sensor, rs2_option option, const std::map<std::string, float>& saved, float* value) {
  // The false returned here also makes ApplyOptions treat an automatic option that the sensor
  // lacks as off.
  if (!sensor.supports(option) || sensor.is_option_read_only(option)) return false;
  auto it = saved.find(rs2_option_to_string(option));
  if (it == saved.end()) return false;
  *value = it->second;
  // A refused value is logged and still counts as saved, so one failing option does not keep the
  // others from being written.
  try {
    sensor.set_option(option, it->second);
  } catch (const std::exception& e) {
    LOG(log::Error, "Rssdk2Device SetOption Error: %s", e.what());
  }
  return true;
}

}  // namespace

Rssdk2Device::Rssdk2Device(const rs2::device& device, const Rssdk2DeviceProperty* saved) : device_(device) {
  const std::string product = device_.get_info(RS2_CAMERA_INFO_PRODUCT_ID);
  const std::vector<rs2::sensor> sensors = device_.query_sensors();
  std::string text;
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    text += format("\nSensor[%d]", static_cast<int>(i));
    for (const rs2::stream_profile& p : sensors[i].get_stream_profiles()) {
      int width = 0, height = 0;
      rs2_error* e = nullptr;
      // The C function reports failure through `e` instead of throwing, so a profile that is not
      // video keeps 0x0 and the walk goes on. The error object belongs to the caller and has to be
      // freed.
      rs2_get_video_stream_resolution(p.get(), &width, &height, &e);
      if (e != nullptr) rs2_free_error(e);  // a profile without a picture size
      text += "\n" + format("%s %dx%d | %s (%d) %s", rs2_stream_to_string(p.stream_type()), width, height,
                            rs2_format_to_string(p.format()), p.fps(), p.is_default() ? "default" : "");
      Rssdk2Profile profile;
      profile.width = width;
      profile.height = height;
      profile.fps = p.fps();
      profile.format = p.format();
      profile.is_default = p.is_default();
      // Other profiles, infrared for example, appear in the log text but in neither list.
      if (p.stream_type() == RS2_STREAM_COLOR && is_color_format(p.format())) {
        auto info = std::make_shared<Rssdk2ColorInfo>();
        // Assigning through the shared base copies the five profile fields and leaves the rest of
        // the record alone.
        static_cast<Rssdk2Profile&>(*info) = profile;
        color_infos_.push_back(info);
      } else if (p.stream_type() == RS2_STREAM_DEPTH) {
        auto info = std::make_shared<Rssdk2DepthInfo>();
        static_cast<Rssdk2Profile&>(*info) = profile;
        depth_infos_.push_back(info);
      }
    }
  }
  LOG(log::Debug, "Rssdk2Device %s", text);
  // Sensor indexes and option values are tied to a product, so those of another one are ignored.
  if (saved != nullptr && saved->product_id == product) ApplyOptions(*saved);
}

Rssdk2Device::~Rssdk2Device() {
  depth_infos_.clear();
  color_infos_.clear();
  device_ = rs2::device();
}

void Rssdk2Device::ApplyOptions(const Rssdk2DeviceProperty& saved) {
  const std::vector<rs2::sensor> sensors = device_.query_sensors();
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    auto entry = saved.sensor_options.find(std::to_string(i));
    if (entry == saved.sensor_options.end()) continue;
    const rs2::sensor& sensor = sensors[i];
    float value = 0;
    for (int id = 0; id < kOptionCount; ++id) {
      if (!in_pair(id)) write_option(sensor, static_cast<rs2_option>(id), entry->second, &value);
    }
    // Pairs come after the independent options, automatic before manual. With a saved automatic
    // exposure of 1 the saved exposure is skipped; with 0, or with nothing saved, it is written.
    // `value` is tested after write_option has returned true, so a number left from an earlier
    // option cannot decide this.
    for (const auto& pair : kPairs) {
      // Automatic on (even if writing it failed) leaves the manual value to the camera.
      const bool on = write_option(sensor, pair.automatic, entry->second, &value) && value > 0;
      if (!on) write_option(sensor, pair.manual, entry->second, &value);
    }
  }
}

std::shared_ptr<CameraDeviceProperty> Rssdk2Device::GetCameraDeviceProperty() const {
  auto property = std::make_shared<Rssdk2DeviceProperty>();
  // This read stands outside the try below, so its failure leaves the method as an exception.
  property->product_id = device_.get_info(RS2_CAMERA_INFO_PRODUCT_ID);
  const std::vector<rs2::sensor> sensors = device_.query_sensors();
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    // Each sensor has its own try, and its map is stored after the last read. A sensor that fails
    // halfway therefore gets no entry at all, while the next ones are still read.
    try {
      std::map<std::string, float> options;
      const std::string name = sensors[i].get_info(RS2_CAMERA_INFO_NAME);  // read, not kept
      (void)name;
      for (int id = 0; id < kOptionCount; ++id) {
        const auto option = static_cast<rs2_option>(id);
        // Read-only options are remembered too; write_option passes over them when the values are
        // restored.
        if (sensors[i].supports(option)) options[rs2_option_to_string(option)] = sensors[i].get_option(option);
      }
      property->sensor_options[std::to_string(i)] = std::move(options);
    } catch (const std::runtime_error& e) {
      LOG(log::Error, "Rssdk2Device GetProp Error: %s", e.what());
    }
  }
  return property;
}

}  // namespace yoreva::device::camera::rssdk2
