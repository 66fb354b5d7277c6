#pragma once
// The part of the depth-camera library's C and C++ API that the program calls, written for a
// machine without the library: contexts and device lists, devices and their sensors, stream
// profiles and options, the pipeline with its configuration, the align block, frames and the
// library's error classes. The numbers of the enumerations are the library's, so that settings
// written by one build read back in the other.
//
// Behind it stands a simulated camera (serial "SIM0001") with a depth and a colour sensor; tests
// drive it through platform/rs2/Rs2Testing.h. Include platform/rs2/Rs2.h, not this file.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// ---- C part -------------------------------------------------------------------------------------

#define RS2_API_VERSION 21900

typedef enum rs2_stream {
  RS2_STREAM_ANY = 0,
  RS2_STREAM_DEPTH = 1,
  RS2_STREAM_COLOR = 2,
  RS2_STREAM_INFRARED = 3,
  RS2_STREAM_FISHEYE = 4,
  RS2_STREAM_GYRO = 5,
  RS2_STREAM_ACCEL = 6,
  RS2_STREAM_GPIO = 7,
  RS2_STREAM_POSE = 8,
  RS2_STREAM_CONFIDENCE = 9,
  RS2_STREAM_COUNT
} rs2_stream;

typedef enum rs2_format {
  RS2_FORMAT_ANY = 0,
  RS2_FORMAT_Z16 = 1,
  RS2_FORMAT_DISPARITY16 = 2,
  RS2_FORMAT_XYZ32F = 3,
  RS2_FORMAT_YUYV = 4,
  RS2_FORMAT_RGB8 = 5,
  RS2_FORMAT_BGR8 = 6,
  RS2_FORMAT_RGBA8 = 7,
  RS2_FORMAT_BGRA8 = 8,
  RS2_FORMAT_Y8 = 9,
  RS2_FORMAT_Y16 = 10,
  RS2_FORMAT_RAW10 = 11,
  RS2_FORMAT_RAW16 = 12,
  RS2_FORMAT_RAW8 = 13,
  RS2_FORMAT_UYVY = 14,
  RS2_FORMAT_MOTION_RAW = 15,
  RS2_FORMAT_MOTION_XYZ32F = 16,
  RS2_FORMAT_GPIO_RAW = 17,
  RS2_FORMAT_6DOF = 18,
  RS2_FORMAT_DISPARITY32 = 19,
  RS2_FORMAT_COUNT
} rs2_format;

typedef enum rs2_camera_info {
  RS2_CAMERA_INFO_NAME = 0,
  RS2_CAMERA_INFO_SERIAL_NUMBER = 1,
  RS2_CAMERA_INFO_FIRMWARE_VERSION = 2,
  RS2_CAMERA_INFO_RECOMMENDED_FIRMWARE_VERSION = 3,
  RS2_CAMERA_INFO_PHYSICAL_PORT = 4,
  RS2_CAMERA_INFO_DEBUG_OP_CODE = 5,
  RS2_CAMERA_INFO_ADVANCED_MODE = 6,
  RS2_CAMERA_INFO_PRODUCT_ID = 7,
  RS2_CAMERA_INFO_CAMERA_LOCKED = 8,
  RS2_CAMERA_INFO_USB_TYPE_DESCRIPTOR = 9,
  RS2_CAMERA_INFO_COUNT
} rs2_camera_info;

typedef enum rs2_option {
  RS2_OPTION_BACKLIGHT_COMPENSATION = 0,
  RS2_OPTION_BRIGHTNESS = 1,
  RS2_OPTION_CONTRAST = 2,
  RS2_OPTION_EXPOSURE = 3,
  RS2_OPTION_GAIN = 4,
  RS2_OPTION_GAMMA = 5,
  RS2_OPTION_HUE = 6,
  RS2_OPTION_SATURATION = 7,
  RS2_OPTION_SHARPNESS = 8,
  RS2_OPTION_WHITE_BALANCE = 9,
  RS2_OPTION_ENABLE_AUTO_EXPOSURE = 10,
  RS2_OPTION_ENABLE_AUTO_WHITE_BALANCE = 11,
  RS2_OPTION_VISUAL_PRESET = 12,
  RS2_OPTION_LASER_POWER = 13,
  RS2_OPTION_ACCURACY = 14,
  RS2_OPTION_MOTION_RANGE = 15,
  RS2_OPTION_FILTER_OPTION = 16,
  RS2_OPTION_CONFIDENCE_THRESHOLD = 17,
  RS2_OPTION_EMITTER_ENABLED = 18,
  RS2_OPTION_FRAMES_QUEUE_SIZE = 19,
  RS2_OPTION_TOTAL_FRAME_DROPS = 20,
  RS2_OPTION_AUTO_EXPOSURE_MODE = 21,
  RS2_OPTION_POWER_LINE_FREQUENCY = 22,
  RS2_OPTION_ASIC_TEMPERATURE = 23,
  RS2_OPTION_ERROR_POLLING_ENABLED = 24,
  RS2_OPTION_PROJECTOR_TEMPERATURE = 25,
  RS2_OPTION_OUTPUT_TRIGGER_ENABLED = 26,
  RS2_OPTION_MOTION_MODULE_TEMPERATURE = 27,
  RS2_OPTION_DEPTH_UNITS = 28,
  RS2_OPTION_ENABLE_MOTION_CORRECTION = 29,
  RS2_OPTION_AUTO_EXPOSURE_PRIORITY = 30,
  RS2_OPTION_COLOR_SCHEME = 31,
  RS2_OPTION_HISTOGRAM_EQUALIZATION_ENABLED = 32,
  RS2_OPTION_MIN_DISTANCE = 33,
  RS2_OPTION_MAX_DISTANCE = 34,
  RS2_OPTION_TEXTURE_SOURCE = 35,
  RS2_OPTION_FILTER_MAGNITUDE = 36,
  RS2_OPTION_FILTER_SMOOTH_ALPHA = 37,
  RS2_OPTION_FILTER_SMOOTH_DELTA = 38,
  RS2_OPTION_HOLES_FILL = 39,
  RS2_OPTION_STEREO_BASELINE = 40,
  RS2_OPTION_AUTO_EXPOSURE_CONVERGE_STEP = 41,
  RS2_OPTION_INTER_CAM_SYNC_MODE = 42,
  RS2_OPTION_STREAM_FILTER = 43,
  RS2_OPTION_STREAM_FORMAT_FILTER = 44,
  RS2_OPTION_STREAM_INDEX_FILTER = 45,
  RS2_OPTION_EMITTER_ON_OFF = 46,
  RS2_OPTION_ZERO_ORDER_POINT_X = 47,
  RS2_OPTION_ZERO_ORDER_POINT_Y = 48,
  RS2_OPTION_LLD_TEMPERATURE = 49,
  RS2_OPTION_MC_TEMPERATURE = 50,
  RS2_OPTION_MA_TEMPERATURE = 51,
  RS2_OPTION_COUNT
} rs2_option;

typedef enum rs2_exception_type {
  RS2_EXCEPTION_TYPE_UNKNOWN = 0,
  RS2_EXCEPTION_TYPE_CAMERA_DISCONNECTED = 1,
  RS2_EXCEPTION_TYPE_BACKEND = 2,
  RS2_EXCEPTION_TYPE_INVALID_VALUE = 3,
  RS2_EXCEPTION_TYPE_WRONG_API_CALL_SEQUENCE = 4,
  RS2_EXCEPTION_TYPE_NOT_IMPLEMENTED = 5,
  RS2_EXCEPTION_TYPE_DEVICE_IN_RECOVERY_MODE = 6,
  RS2_EXCEPTION_TYPE_IO = 7,
  RS2_EXCEPTION_TYPE_COUNT
} rs2_exception_type;

// Opaque handles; their insides belong to the implementation.
struct rs2_error;
struct rs2_device;
struct rs2_device_list;
struct rs2_sensor;
struct rs2_stream_profile;
struct rs2_frame;
struct rs2_options;

const char* rs2_stream_to_string(rs2_stream stream);
const char* rs2_format_to_string(rs2_format format);
const char* rs2_option_to_string(rs2_option option);
const char* rs2_camera_info_to_string(rs2_camera_info info);
const char* rs2_exception_type_to_string(rs2_exception_type type);

const char* rs2_get_error_message(const rs2_error* error);
const char* rs2_get_failed_function(const rs2_error* error);
const char* rs2_get_failed_args(const rs2_error* error);
rs2_exception_type rs2_get_librealsense_exception_type(const rs2_error* error);
void rs2_free_error(rs2_error* error);

// The width and height of a video profile; an error for any other profile.
void rs2_get_video_stream_resolution(const rs2_stream_profile* profile, int* width, int* height, rs2_error** error);
// 1 when the list holds the device, 0 otherwise.
int rs2_device_list_contains(const rs2_device_list* list, const rs2_device* device, rs2_error** error);

// Options of a sensor (a sensor handle stands for its options).
int rs2_supports_option(const rs2_options* options, rs2_option option, rs2_error** error);
int rs2_is_option_read_only(const rs2_options* options, rs2_option option, rs2_error** error);
float rs2_get_option(const rs2_options* options, rs2_option option, rs2_error** error);
void rs2_set_option(const rs2_options* options, rs2_option option, float value, rs2_error** error);
// The option's range as the device reports it.
void rs2_get_option_range(const rs2_options* options, rs2_option option, float* min, float* max, float* step,
                          float* def, rs2_error** error);
// What the option does; null when the device says nothing.
const char* rs2_get_option_description(const rs2_options* options, rs2_option option, rs2_error** error);
// The name of one value of an option (the "Enable Auto Exposure" values, the presets); null when
// that value has none.
const char* rs2_get_option_value_description(const rs2_options* options, rs2_option option, float value,
                                             rs2_error** error);
// A sensor's information record; null when the sensor does not offer it.
const char* rs2_get_sensor_info(const rs2_sensor* sensor, rs2_camera_info info, rs2_error** error);

// ---- C++ part -----------------------------------------------------------------------------------

namespace rs2 {

// Every library failure. recoverable_error and unrecoverable_error sort them by what the
// caller can still do with the device.
class error : public std::runtime_error {
 public:
  explicit error(const std::string& message, rs2_exception_type type = RS2_EXCEPTION_TYPE_UNKNOWN,
                 std::string function = {}, std::string args = {})
      : std::runtime_error(message), type_(type), function_(std::move(function)), args_(std::move(args)) {}
  // Throws the class that matches the error's type and frees the error; nothing for null.
  static void handle(rs2_error* e);
  const std::string& get_failed_function() const { return function_; }
  const std::string& get_failed_args() const { return args_; }
  rs2_exception_type get_type() const { return type_; }

 private:
  rs2_exception_type type_;
  std::string function_;
  std::string args_;
};

class recoverable_error : public error {
 public:
  using error::error;
};
class unrecoverable_error : public error {
 public:
  using error::error;
};
class camera_disconnected_error : public unrecoverable_error {
 public:
  using unrecoverable_error::unrecoverable_error;
};
class backend_error : public unrecoverable_error {
 public:
  using unrecoverable_error::unrecoverable_error;
};
class device_in_recovery_mode_error : public unrecoverable_error {
 public:
  using unrecoverable_error::unrecoverable_error;
};
class io_error : public unrecoverable_error {
 public:
  using unrecoverable_error::unrecoverable_error;
};
class invalid_value_error : public recoverable_error {
 public:
  using recoverable_error::recoverable_error;
};
class wrong_api_call_sequence_error : public recoverable_error {
 public:
  using recoverable_error::recoverable_error;
};
class not_implemented_error : public recoverable_error {
 public:
  using recoverable_error::recoverable_error;
};

namespace detail {
// The kind tests of the library's handles: x.is<T>() when T made from x is not empty.
template <class Self>
class kind_tests {
 public:
  template <class T>
  bool is() const {
    return T(static_cast<const Self&>(*this)) ? true : false;
  }
  template <class T>
  T as() const {
    return T(static_cast<const Self&>(*this));
  }
};
}  // namespace detail

class stream_profile : public detail::kind_tests<stream_profile> {
 public:
  stream_profile() = default;
  explicit stream_profile(std::shared_ptr<rs2_stream_profile> profile) : profile_(std::move(profile)) {}
  rs2_stream stream_type() const;
  int stream_index() const;
  rs2_format format() const;
  int fps() const;
  int unique_id() const;
  bool is_default() const;
  const rs2_stream_profile* get() const { return profile_.get(); }
  explicit operator bool() const { return profile_ != nullptr; }

 protected:
  std::shared_ptr<rs2_stream_profile> profile_;
};

class video_stream_profile : public stream_profile {
 public:
  video_stream_profile() = default;
  // Empty when the profile is not a video profile.
  explicit video_stream_profile(const stream_profile& profile);
  int width() const;
  int height() const;
};

struct option_range {
  float min;
  float max;
  float def;
  float step;
};

class options {
 public:
  virtual ~options() = default;
  option_range get_option_range(rs2_option option) const;
  const char* get_option_description(rs2_option option) const;
  const char* get_option_value_description(rs2_option option, float value) const;
  bool supports(rs2_option option) const;
  bool is_option_read_only(rs2_option option) const;
  float get_option(rs2_option option) const;
  void set_option(rs2_option option, float value) const;
  const char* get_option_name(rs2_option option) const { return rs2_option_to_string(option); }

 protected:
  explicit options(const rs2_options* handle) : options_(handle) {}
  options& operator=(const options&) = default;
  options(const options&) = default;
  const rs2_options* options_ = nullptr;
};

class sensor : public options, public detail::kind_tests<sensor> {
 public:
  sensor() : options(nullptr) {}
  explicit sensor(std::shared_ptr<rs2_sensor> handle);
  const char* get_info(rs2_camera_info info) const;
  bool supports(rs2_camera_info info) const;
  using options::supports;
  std::vector<stream_profile> get_stream_profiles() const;
  rs2_sensor* get() const { return sensor_.get(); }
  explicit operator bool() const { return sensor_ != nullptr; }

 protected:
  std::shared_ptr<rs2_sensor> sensor_;
};

class depth_sensor : public sensor {
 public:
  // Empty when the sensor delivers no depth.
  explicit depth_sensor(const sensor& s);
  // Metres per unit of the raw depth values.
  float get_depth_scale() const;
};

class device {
 public:
  device() = default;
  explicit device(std::shared_ptr<rs2_device> handle) : device_(std::move(handle)) {}
  std::vector<sensor> query_sensors() const;
  bool supports(rs2_camera_info info) const;
  const char* get_info(rs2_camera_info info) const;
  void hardware_reset() {}
  const std::shared_ptr<rs2_device>& get() const { return device_; }
  explicit operator bool() const { return device_ != nullptr; }

  // The first sensor of the given kind.
  template <class T>
  T first() const {
    for (auto&& s : query_sensors()) {
      if (s.template is<T>()) return s.template as<T>();
    }
    throw error("Could not find requested sensor type!");
  }

 protected:
  std::shared_ptr<rs2_device> device_;
};

class device_list {
 public:
  device_list() = default;
  explicit device_list(std::shared_ptr<rs2_device_list> list) : list_(std::move(list)) {}
  bool contains(const device& dev) const;
  device operator[](std::uint32_t index) const;
  std::uint32_t size() const;
  device front() const { return (*this)[0]; }
  device back() const { return (*this)[size() - 1]; }
  const rs2_device_list* get_list() const { return list_.get(); }

 private:
  std::shared_ptr<rs2_device_list> list_;
};

class event_information {
 public:
  event_information(device_list removed, device_list added) : removed_(std::move(removed)), added_(std::move(added)) {}
  bool was_removed(const device& dev) const { return removed_.contains(dev); }
  bool was_added(const device& dev) const { return added_.contains(dev); }
  device_list get_new_devices() const { return added_; }

 private:
  device_list removed_;
  device_list added_;
};

struct context_state;

class context {
 public:
  context();
  device_list query_devices() const;
  // The callback runs on a thread of the library whenever cameras come or go; a new callback
  // replaces the previous one.
  template <class T>
  void set_devices_changed_callback(T callback) {
    set_devices_changed(std::function<void(event_information&)>(std::move(callback)));
  }

 private:
  void set_devices_changed(std::function<void(event_information&)> callback);
  std::shared_ptr<context_state> state_;
};

class frame : public detail::kind_tests<frame> {
 public:
  frame() = default;
  explicit frame(std::shared_ptr<rs2_frame> handle) : frame_(std::move(handle)) {}
  const void* get_data() const;
  int get_data_size() const;
  unsigned long long get_frame_number() const;
  double get_timestamp() const;
  stream_profile get_profile() const;
  rs2_frame* get() const { return frame_.get(); }
  explicit operator bool() const { return frame_ != nullptr; }

 protected:
  std::shared_ptr<rs2_frame> frame_;
};

class video_frame : public frame {
 public:
  video_frame() = default;
  // Empty when the frame is not a picture.
  video_frame(const frame& f);
  int get_width() const;
  int get_height() const;
  int get_stride_in_bytes() const;
  int get_bits_per_pixel() const;
  int get_bytes_per_pixel() const { return get_bits_per_pixel() / 8; }
};

class depth_frame : public video_frame {
 public:
  depth_frame() = default;
  // Empty when the frame holds no depth.
  depth_frame(const frame& f);
  // The distance at a pixel in metres.
  float get_distance(int x, int y) const;
};

// A set of frames taken together.
class frameset : public frame {
 public:
  frameset() = default;
  // Empty when the frame is not a set.
  frameset(const frame& f);
  std::size_t size() const;
  frame operator[](std::size_t index) const;
  // The first frame of the stream (and format, unless ANY), or an empty frame.
  frame first_or_default(rs2_stream stream, rs2_format format = RS2_FORMAT_ANY) const;
  frame first(rs2_stream stream, rs2_format format = RS2_FORMAT_ANY) const;
  depth_frame get_depth_frame() const;
  // The colour frame; without one, an infrared frame in RGB8 stands in for it.
  video_frame get_color_frame() const;
  video_frame get_infrared_frame(std::size_t index = 0) const;
};

class config {
 public:
  config();
  void enable_stream(rs2_stream stream_type, int stream_index, int width, int height,
                     rs2_format format = RS2_FORMAT_ANY, int framerate = 0);
  void enable_device(const std::string& serial);
  void disable_all_streams();

  struct request {
    rs2_stream stream;
    int index, width, height;
    rs2_format format;
    int fps;
  };
  const std::vector<request>& requests() const { return state_->requests; }
  const std::string& serial() const { return state_->serial; }

 private:
  struct state {
    std::vector<request> requests;
    std::string serial;
  };
  std::shared_ptr<state> state_;
};

struct pipeline_state;

class pipeline_profile {
 public:
  pipeline_profile() = default;
  pipeline_profile(device dev, std::vector<stream_profile> streams) : device_(std::move(dev)), streams_(std::move(streams)) {}
  std::vector<stream_profile> get_streams() const { return streams_; }
  stream_profile get_stream(rs2_stream stream_type, int stream_index = -1) const;
  device get_device() const { return device_; }
  explicit operator bool() const { return device_ ? true : false; }

 private:
  device device_;
  std::vector<stream_profile> streams_;
};

class pipeline {
 public:
  explicit pipeline(context ctx = context());
  pipeline_profile start();
  pipeline_profile start(const config& cfg);
  void stop();
  // The next set of frames; a runtime error when none arrived within the time-out.
  frameset wait_for_frames(unsigned int timeout_ms = 15000) const;
  bool poll_for_frames(frameset* frames) const;
  pipeline_profile get_active_profile() const;

 private:
  context context_;
  std::shared_ptr<pipeline_state> state_;
};

// Maps the depth frame of a set onto the geometry of another stream of the set.
class align {
 public:
  explicit align(rs2_stream align_to, int queue_size = 1);
  // The aligned set; a runtime error when the block produced none.
  frameset process(frameset frames);

 private:
  rs2_stream align_to_;
  int queue_size_;
};

}  // namespace rs2
