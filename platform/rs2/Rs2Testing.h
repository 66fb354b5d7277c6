#pragma once
// The test interface of the simulated depth cameras behind platform/rs2/Rs2Api.h: which cameras
// are plugged in, what their sensors offer, what the frames hold, and failures at named calls.
// Every camera is process-wide, like hardware: all contexts see the same ones.
#include "platform/rs2/Rs2Api.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::rs2::testing {

struct ProfileSpec {
  rs2_stream stream = RS2_STREAM_COLOR;
  int index = 0;
  int width = 0;
  int height = 0;
  rs2_format format = RS2_FORMAT_ANY;
  int fps = 0;
  bool is_default = false;
};

struct OptionSpec {
  OptionSpec() = default;
  OptionSpec(bool supported, bool read_only, float value) : supported(supported), read_only(read_only), value(value) {}

  bool supported = false;
  bool read_only = false;
  float value = 0.0f;
  // The range the library reports, the text of rs2_get_option_description and the texts of
  // rs2_get_option_value_description by value (values without one answer none).
  float min = 0.0f;
  float max = 1.0f;
  float step = 1.0f;
  float def = 0.0f;
  std::string description;
  std::map<float, std::string> value_descriptions;
};

struct SensorSpec {
  std::string name;
  bool depth = false;  // a depth sensor, whose depth units (option 28) give the depth scale
  std::vector<ProfileSpec> profiles;
  std::map<int, OptionSpec> options;  // option id -> spec; ids not present are unsupported
};

struct DeviceSpec {
  std::string name;
  std::string serial;
  std::string product_id;
  std::vector<SensorSpec> sensors;
};

// The simulated camera that is plugged in by default: "Simulated Depth Camera", serial
// "SIM0001", product id "0SIM"; sensor 0 "Stereo Module" delivers Z16 depth (and Y8 infrared),
// sensor 1 "RGB Camera" delivers YUYV, RGB8, BGR8, RGBA8, BGRA8 and UYVY colour.
DeviceSpec simulated_camera(const std::string& serial = "SIM0001");

// Back to the default: one simulated camera, default frames, no failures, nothing recorded.
void reset();

// Plugs a camera in, or pulls one out; contexts with a devices-changed callback are told on
// the library's notification thread.
void plug(const DeviceSpec& device);
void unplug(const std::string& serial);

// The next `count` calls of the named function throw an error of `type` with the text
// `message`. Names: "query_devices", "get_info", "query_sensors", "get_stream_profiles",
// "supports_option", "is_option_read_only", "get_option", "get_option_range", "get_option_description",
// "get_option_value_description", "set_option", "set_option:<id>" (only
// that option), "pipeline_start", "pipeline_stop", "wait_for_frames", "align".
void inject_error(const std::string& call, rs2_exception_type type, int count = 1,
                  const std::string& message = "injected error");
// The next `count` frame waits give up at once, as if no frame had arrived within the time-out.
void time_out_waits(int count);
// What happens to a waiting pipeline when its camera is pulled out: its waits time out
// (false, the default) or throw a disconnection error (true).
void disconnect_on_unplug(bool throw_disconnected);
void clear_failures();

// Every option written through set_option, in order.
struct OptionWrite {
  std::string serial;
  int sensor = 0;
  rs2_option option = RS2_OPTION_COUNT;
  float value = 0.0f;
};
std::vector<OptionWrite> option_writes();
void clear_option_writes();
// The current value of a sensor's option, or changes it (including whether it is supported).
float option_value(const std::string& serial, int sensor, rs2_option option);
void set_option_spec(const std::string& serial, int sensor, rs2_option option, const OptionSpec& spec);

// The raw depth (in depth units) at pixel (x, y) of a depth picture of width x height, for the
// n-th frame of a pipeline. Aligned depth frames are made by the same function at the colour
// frame's size, so that alignment is exact.
using DepthSource = std::function<std::uint16_t(int x, int y, int width, int height, std::uint64_t frame)>;
void set_depth_source(DepthSource source);
// Bytes added after each row of the depth frames (0: rows follow each other without gaps).
void set_depth_row_padding(int bytes);

// Frames delivered by all pipelines since the last reset.
std::uint64_t frames_delivered();

}  // namespace platform::rs2::testing
