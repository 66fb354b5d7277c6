// The simulated cameras behind our depth-camera library layer. Built only when the installed
// library is not used.
#if !defined(YOREVA_HAVE_REALSENSE2)

#include "platform/rs2/Rs2Api.h"
#include "platform/rs2/Rs2Testing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

using platform::rs2::testing::DeviceSpec;
using platform::rs2::testing::OptionSpec;
using platform::rs2::testing::ProfileSpec;
using platform::rs2::testing::SensorSpec;

namespace {

// Simulates depth cameras in memory: one process-wide Hardware record holds the plugged cameras,
// the failures a test has asked for and the log of option writes, under a single mutex. Handles of
// the C and C++ API share a SimDevice, so a change made through one shows in the others. A
// pipeline chooses its profiles at start, then paces sets of frames by a steady clock and paints
// them on the calling thread. Plugging and unplugging reach the contexts' callbacks through a
// Notifier thread. The C functions turn exceptions into rs2_error records, which the C++ wrappers
// turn back into exceptions.
struct SimDevice {
  DeviceSpec spec;  // options change under the hardware mutex
  // Goes from true to false once and never back: a camera plugged in again is a new SimDevice, so
  // handles to the old one stay disconnected.
  bool plugged = true;
};

}  // namespace

// Allocated by set_error() and owned by the caller, who hands it to rs2_free_error() or
// error::handle().
struct rs2_error {
  std::string message;
  std::string function;
  std::string args;
  rs2_exception_type type = RS2_EXCEPTION_TYPE_UNKNOWN;
};

// A sensor is named by its camera and its position in spec.sensors, not by a pointer to the
// SensorSpec; option lookups go through sensor_spec() each time and so see the current values.
struct rs2_options {
  std::shared_ptr<SimDevice> device;
  int sensor = 0;
};

// Derives from rs2_options so that a sensor handle converts to the options pointer that the option
// functions take.
struct rs2_sensor : rs2_options {};

struct rs2_device {
  std::shared_ptr<SimDevice> device;
};

struct rs2_device_list {
  std::vector<std::shared_ptr<SimDevice>> devices;
};

struct rs2_stream_profile {
  ProfileSpec spec;
  int unique_id = 0;
};

// One record serves three kinds. A picture or depth frame uses the profile, the sizes and the
// data; a set uses the number and `frames`, and its profile stays null and its data empty.
struct rs2_frame {
  enum Kind { Video, Depth, Set } kind = Video;
  std::shared_ptr<rs2_stream_profile> profile;
  int width = 0;
  int height = 0;
  // Bytes from one row to the next, which may exceed width * bits_per_pixel / 8 when depth rows
  // are padded.
  int stride = 0;
  int bits_per_pixel = 0;
  // Fixed when the frame is made, so a later change of the depth units option does not alter the
  // distances read from frames already delivered.
  float depth_units = 0.001f;
  unsigned long long number = 0;
  double timestamp = 0.0;
  std::vector<std::uint8_t> data;
  std::vector<std::shared_ptr<rs2_frame>> frames;  // of a set
};

namespace {

using Clock = std::chrono::steady_clock;

// ---- the simulated hardware -------------------------------------------------------------------

struct Injection {
  rs2_exception_type type;
  int count;
  std::string message;
};

struct Hardware {
  std::mutex mutex;
  std::condition_variable changed;  // plugging, unplugging, pipeline stops
  std::vector<std::shared_ptr<SimDevice>> devices;
  std::map<std::string, Injection> injections;
  // How many waits are still to fail with a time-out; wait_for_frames() takes them off one at a
  // time.
  int timeouts = 0;
  // Chooses what a wait on an unplugged camera does: throw camera_disconnected_error at once, or
  // stay silent for the time-out and then report that no frame came.
  bool throw_disconnected = false;
  std::vector<platform::rs2::testing::OptionWrite> writes;
  platform::rs2::testing::DepthSource depth_source;
  int depth_padding = 0;
  std::uint64_t delivered = 0;
  // Shared by make_profile() and pipeline::start(). reset() leaves it running, so an id is not
  // given out again after a reset.
  int next_profile_id = 1;
};

Hardware& hardware() {
  static Hardware* h = new Hardware;  // lives until exit: pipelines of static objects may use it
  return *h;
}

// Picks the exception class by type so that callers can catch by class; UNKNOWN and unlisted
// values become a plain rs2::error. The function name is kept for get_failed_function().
[[noreturn]] void throw_type(rs2_exception_type type, const std::string& message, const std::string& function = {}) {
  switch (type) {
    case RS2_EXCEPTION_TYPE_CAMERA_DISCONNECTED: throw rs2::camera_disconnected_error(message, type, function);
    case RS2_EXCEPTION_TYPE_BACKEND: throw rs2::backend_error(message, type, function);
    case RS2_EXCEPTION_TYPE_INVALID_VALUE: throw rs2::invalid_value_error(message, type, function);
    case RS2_EXCEPTION_TYPE_WRONG_API_CALL_SEQUENCE: throw rs2::wrong_api_call_sequence_error(message, type, function);
    case RS2_EXCEPTION_TYPE_NOT_IMPLEMENTED: throw rs2::not_implemented_error(message, type, function);
    case RS2_EXCEPTION_TYPE_DEVICE_IN_RECOVERY_MODE: throw rs2::device_in_recovery_mode_error(message, type, function);
    case RS2_EXCEPTION_TYPE_IO: throw rs2::io_error(message, type, function);
    default: throw rs2::error(message, type, function);
  }
}

// Takes one injected failure of `call` (caller holds the hardware mutex).
bool take_injection(Hardware& h, const std::string& call, Injection* out) {
  auto it = h.injections.find(call);
  // An injection with a count of zero or less never fires.
  if (it == h.injections.end() || it->second.count <= 0) return false;
  *out = it->second;
  // With a count of 2 the first call leaves 1 behind, the second removes the entry, and the third
  // finds nothing and succeeds.
  if (--it->second.count <= 0) h.injections.erase(it);
  return true;
}

// Throws the failure injected for `call`, if any.
void check(const std::string& call) {
  // The key is the plain call name given to inject_error(), and several functions may share one:
  // "get_info" covers the device, the sensor and the C function. This locks the hardware mutex,
  // which is not recursive, so callers must run it before they take that mutex themselves.
  Hardware& h = hardware();
  Injection injection;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!take_injection(h, call, &injection)) return;
  }
  // Thrown from a copy after the lock has been released.
  throw_type(injection.type, injection.message, call);
}

// Calls on a device that has been pulled out fail as the library's do.
void check_plugged(const SimDevice& device, const char* function) {
  if (!device.plugged) throw_type(RS2_EXCEPTION_TYPE_CAMERA_DISCONNECTED, "Device disconnected", function);
}

// ---- the default camera and its picture ------------------------------------------------------

OptionSpec rw(float value, float min = 0, float max = 1, float step = 1, std::string description = {}) {
  // The current value doubles as the default, so a fresh camera reports every option built here at
  // its default.
  OptionSpec o;
  o.supported = true;
  o.value = value;
  o.min = min;
  o.max = max;
  o.step = step;
  o.def = value;
  o.description = std::move(description);
  return o;
}
OptionSpec ro(float value, float min = 0, float max = 100, float step = 1, std::string description = {}) {
  // A step of 0, as the temperatures have, marks no particular raster; writes are refused through
  // read_only, not through the range.
  OptionSpec o = rw(value, min, max, step, std::move(description));
  o.read_only = true;
  return o;
}
// The preset option with the names of its values.
OptionSpec preset(float value) {
  OptionSpec o = rw(value, 0, 5, 1, "A set of depth settings");
  // The keys are the option's values, so rs2_get_option_value_description() finds "High Accuracy"
  // for 3 and gives null for 6. The range 0 to 5 above has to cover the same keys.
  o.value_descriptions = {{0, "Custom"}, {1, "Default"}, {2, "Hand"}, {3, "High Accuracy"}, {4, "High Density"},
                          {5, "Medium Density"}};
  return o;
}

SensorSpec stereo_module() {
  SensorSpec s;
  s.name = "Stereo Module";
  s.depth = true;
  // The order matters: pipeline::start() takes the first profile that fits unless a default one
  // fits too. A request for 424 x 240 depth at any rate therefore gets 30 frames per second, not
  // 60.
  const struct { int w, h, fps; bool def; } depth_modes[] = {
      {640, 480, 30, true}, {640, 480, 15, false}, {640, 480, 6, false}, {1280, 720, 30, false},
      {1280, 720, 15, false}, {848, 480, 30, false}, {424, 240, 30, false}, {424, 240, 60, false}};
  for (const auto& m : depth_modes) s.profiles.push_back({RS2_STREAM_DEPTH, 0, m.w, m.h, RS2_FORMAT_Z16, m.fps, m.def});
  // Infrared has stream index 1 while depth and colour have 0, so a request for infrared with
  // index 0 finds no profile; index -1 matches it.
  s.profiles.push_back({RS2_STREAM_INFRARED, 1, 640, 480, RS2_FORMAT_Y8, 30, true});
  s.profiles.push_back({RS2_STREAM_INFRARED, 1, 1280, 720, RS2_FORMAT_Y8, 30, false});
  s.options = {{RS2_OPTION_EXPOSURE, rw(8500, 1, 165000, 1, "Exposure of the depth imagers in microseconds")},
               {RS2_OPTION_GAIN, rw(16, 16, 248, 1, "Gain of the picture")},
               {RS2_OPTION_ENABLE_AUTO_EXPOSURE, rw(1, 0, 1, 1, "Automatic exposure")},
               {RS2_OPTION_VISUAL_PRESET, preset(0)},
               {RS2_OPTION_LASER_POWER, rw(150, 0, 360, 30, "Power of the projector in milliwatts")},
               {RS2_OPTION_EMITTER_ENABLED, rw(1, 0, 2, 1, "Which emitter is on")},
               {RS2_OPTION_FRAMES_QUEUE_SIZE, rw(16, 0, 32, 1, "Frames held at most")},
               {RS2_OPTION_ASIC_TEMPERATURE, ro(36, -40, 125, 0, "Temperature of the processor in degrees Celsius")},
               {RS2_OPTION_ERROR_POLLING_ENABLED, rw(1, 0, 1, 1, "Whether the camera is polled for errors")},
               {RS2_OPTION_PROJECTOR_TEMPERATURE, ro(34, -40, 125, 0, "Temperature of the projector in degrees Celsius")},
               {RS2_OPTION_OUTPUT_TRIGGER_ENABLED, rw(0, 0, 1, 1, "A trigger signal out at every frame")},
               {RS2_OPTION_DEPTH_UNITS, rw(0.001f, 0.000001f, 0.01f, 0.000001f, "Metres per unit of a depth value")},
               {RS2_OPTION_STEREO_BASELINE, ro(50, 50, 50, 0, "Distance of the two imagers in millimetres")},
               {RS2_OPTION_INTER_CAM_SYNC_MODE, rw(0, 0, 260, 1, "How several cameras keep in step")},
               {RS2_OPTION_EMITTER_ON_OFF, rw(0, 0, 1, 1, "The emitter on in every other frame")}};
  return s;
}

SensorSpec rgb_camera() {
  SensorSpec s;
  s.name = "RGB Camera";
  const rs2_format formats[] = {RS2_FORMAT_RGB8, RS2_FORMAT_YUYV, RS2_FORMAT_BGR8,
                                RS2_FORMAT_RGBA8, RS2_FORMAT_BGRA8, RS2_FORMAT_UYVY};
  const struct { int w, h, fps; } modes[] = {{640, 480, 30}, {640, 480, 15}, {1280, 720, 30}, {1920, 1080, 30}};
  for (const auto& m : modes) {
    for (rs2_format f : formats) {
      // Of the 24 combinations of mode and format exactly one is the default: 640 x 480 RGB8 at
      // 30. A request for 1280 x 720 in any format meets no default and gets RGB8, the first in
      // the list of formats.
      const bool def = m.w == 640 && m.fps == 30 && f == RS2_FORMAT_RGB8;
      s.profiles.push_back({RS2_STREAM_COLOR, 0, m.w, m.h, f, m.fps, def});
    }
  }
  OptionSpec power_line = rw(3, 0, 3, 1, "Power Line Frequency");
  power_line.value_descriptions = {{0, "Disabled"}, {1, "50Hz"}, {2, "60Hz"}, {3, "Auto"}};
  s.options = {{RS2_OPTION_BACKLIGHT_COMPENSATION, rw(0, 0, 1, 1, "Compensation of light from behind")},
               {RS2_OPTION_BRIGHTNESS, rw(0, -64, 64, 1, "Brightness of the picture")},
               {RS2_OPTION_CONTRAST, rw(50, 0, 100, 1, "Contrast of the picture")},
               {RS2_OPTION_EXPOSURE, rw(166, 1, 10000, 1, "Exposure of the colour picture")},
               {RS2_OPTION_GAIN, rw(64, 0, 128, 1, "Gain of the picture")},
               {RS2_OPTION_GAMMA, rw(300, 100, 500, 1, "Gamma of the picture")},
               {RS2_OPTION_HUE, rw(0, -180, 180, 1, "Hue of the picture")},
               {RS2_OPTION_SATURATION, rw(64, 0, 100, 1, "Saturation of the picture")},
               {RS2_OPTION_SHARPNESS, rw(50, 0, 100, 1, "Sharpness of the picture")},
               {RS2_OPTION_WHITE_BALANCE, rw(4600, 2800, 6500, 10, "White balance of the colour picture")},
               {RS2_OPTION_ENABLE_AUTO_EXPOSURE, rw(1, 0, 1, 1, "Automatic exposure")},
               {RS2_OPTION_ENABLE_AUTO_WHITE_BALANCE, rw(1, 0, 1, 1, "Automatic white balance")},
               {RS2_OPTION_FRAMES_QUEUE_SIZE, rw(16, 0, 32, 1, "Frames held at most")},
               {RS2_OPTION_POWER_LINE_FREQUENCY, power_line},
               {RS2_OPTION_AUTO_EXPOSURE_PRIORITY, rw(1, 0, 1, 1, "Frame rate before exposure in automatic mode")}};
  return s;
}

// Where the performer's hand is in frame n, as a fraction of the picture (a slow circle).
void hand_position(std::uint64_t n, double* u, double* v) {
  // One turn takes 240 frames, eight seconds at 30 per second. Frame 0 puts the hand at u = 0.72,
  // v = 0.45, and frame 60 at u = 0.5, v = 0.63. The position depends on the frame number alone,
  // so depth and colour of the same number agree.
  const double a = static_cast<double>(n % 240) * (2.0 * M_PI / 240.0);
  *u = 0.5 + 0.22 * std::cos(a);
  *v = 0.45 + 0.18 * std::sin(a);
}

// The scene in millimetres: a wall at 2.6 m, the performer at 1.6 m, a hand at 0.7 m, and the
// band without depth at the left edge that stereo cameras have.
std::uint16_t default_depth(int x, int y, int width, int height, std::uint64_t n) {
  // A raw 0 stands for no depth. At a width of 640 this blanks the 16 leftmost columns.
  if (x < width / 40) return 0;
  // The +0.5 samples at the pixel centre. Working in fractions makes the scene the same at every
  // resolution, which align::process() relies on when it repaints depth at another size.
  const double u = (x + 0.5) / width, v = (y + 0.5) / height;
  double hu, hv;
  hand_position(n, &hu, &hv);
  // u runs over the width and v over the height; scaling by width / height expresses both in
  // picture heights, so the hand is round rather than stretched.
  const double du = (u - hu) * width / height, dv = v - hv;
  // The hand is tested before the body because it is nearer and must hide it. The radius is
  // sqrt(0.006), about 0.077 of the height or 37 pixels of 480, and the slope shifts the 700 by no
  // more than about 4 either way.
  if (du * du + dv * dv < 0.006) return static_cast<std::uint16_t>(700 + 40 * (du + dv));
  // The body is an ellipse around (0.5, 0.75) with half axes 0.16 and 0.45. It starts at v = 0.30
  // and runs out of the picture at the bottom.
  const double bu = (u - 0.5) / 0.16, bv = (v - 0.75) / 0.45;
  if (bu * bu + bv * bv < 1.0) return 1600;
  // The wall recedes from 2600 at the top to 2800 at the bottom. These are raw values: they are
  // millimetres at the default unit of 0.001 and are not rescaled when the depth units option
  // changes.
  return static_cast<std::uint16_t>(2600 + 200 * v);
}

void default_color(int x, int y, int width, int height, std::uint64_t n, std::uint8_t rgb[3]) {
  // The geometry repeats the constants of default_depth(). Change both together, or the colour
  // outlines no longer lie on the depth edges. The band without depth has no counterpart here.
  const double u = (x + 0.5) / width, v = (y + 0.5) / height;
  double hu, hv;
  hand_position(n, &hu, &hv);
  const double du = (u - hu) * width / height, dv = v - hv;
  const double bu = (u - 0.5) / 0.16, bv = (v - 0.75) / 0.45;
  if (du * du + dv * dv < 0.006) {
    rgb[0] = 224, rgb[1] = 172, rgb[2] = 140;
  } else if (bu * bu + bv * bv < 1.0) {
    rgb[0] = 40, rgb[1] = 48, rgb[2] = 72;
  } else {
    rgb[0] = static_cast<std::uint8_t>(90 + 60 * u);
    rgb[1] = static_cast<std::uint8_t>(110 + 40 * v);
    rgb[2] = 150;
  }
}

// make_frame() derives the stride from this, so a format needs enough bits here for what
// paint_picture() writes per pixel. Y8 falls to the default of 8, which matches the single luma
// byte painted there.
int bits_per_pixel(rs2_format format) {
  switch (format) {
    case RS2_FORMAT_Z16: case RS2_FORMAT_DISPARITY16: case RS2_FORMAT_YUYV: case RS2_FORMAT_UYVY:
    case RS2_FORMAT_Y16: case RS2_FORMAT_RAW16: return 16;
    case RS2_FORMAT_RGB8: case RS2_FORMAT_BGR8: return 24;
    case RS2_FORMAT_RGBA8: case RS2_FORMAT_BGRA8: case RS2_FORMAT_DISPARITY32: return 32;
    case RS2_FORMAT_XYZ32F: return 96;
    default: return 8;
  }
}

// Goes by exclusion: streams of motion, pose and GPIO data have no picture size, and whatever else
// there is counts as video.
bool is_video(rs2_stream stream) {
  return stream != RS2_STREAM_GYRO && stream != RS2_STREAM_ACCEL && stream != RS2_STREAM_POSE &&
         stream != RS2_STREAM_GPIO;
}

// Clamps before the cast because converting a double outside the range of the target type is
// undefined. The fraction is cut off, not rounded: 183.9 becomes 183.
std::uint8_t clamp8(double value) { return static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, value))); }

// A colour (or infrared) picture of frame n in the profile's format.
void paint_picture(rs2_frame& f, rs2_format format, std::uint64_t n) {
  for (int y = 0; y < f.height; ++y) {
    std::uint8_t* row = f.data.data() + static_cast<std::size_t>(y) * f.stride;
    for (int x = 0; x < f.width; ++x) {
      std::uint8_t c[3];
      default_color(x, y, f.width, f.height, n, c);
      // Luma with the BT.601 weights. They add up to 1, so the result stays within 0 to 255.
      const double luma = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
      switch (format) {
        case RS2_FORMAT_RGB8: std::memcpy(row + 3 * x, c, 3); break;
        case RS2_FORMAT_BGR8: row[3 * x] = c[2], row[3 * x + 1] = c[1], row[3 * x + 2] = c[0]; break;
        case RS2_FORMAT_RGBA8: row[4 * x] = c[0], row[4 * x + 1] = c[1], row[4 * x + 2] = c[2], row[4 * x + 3] = 255; break;
        case RS2_FORMAT_BGRA8: row[4 * x] = c[2], row[4 * x + 1] = c[1], row[4 * x + 2] = c[0], row[4 * x + 3] = 255; break;
        case RS2_FORMAT_YUYV:
        case RS2_FORMAT_UYVY: {
          // 4:2:2: every pixel its luma, the even pixel U and the odd pixel V (BT.601).
          const double chroma = (x % 2 == 0) ? 128 + (c[2] - luma) * 0.564 : 128 + (c[0] - luma) * 0.713;
          const std::size_t i = 2 * static_cast<std::size_t>(x);
          // YUYV has luma in the first byte of each pair and UYVY in the second. The hand colour
          // 224, 172, 140 has a luma of 183.9 and is stored as 183, with 103 as U at an even pixel
          // and 156 as V at an odd one.
          row[i + (format == RS2_FORMAT_YUYV ? 0 : 1)] = clamp8(luma);
          row[i + (format == RS2_FORMAT_YUYV ? 1 : 0)] = clamp8(chroma);
          break;
        }
        case RS2_FORMAT_Y16: {
          // Spreads 8-bit luma over 16 bits; the largest result, 255 * 256 = 65280, still fits.
          const auto value = static_cast<std::uint16_t>(luma * 256);
          std::memcpy(row + 2 * x, &value, 2);
          break;
        }
        default: row[x] = clamp8(luma); break;
      }
    }
  }
}

void paint_depth(rs2_frame& f, std::uint64_t n, const platform::rs2::testing::DepthSource& source) {
  // A source installed by a test replaces the default scene entirely and returns raw depth units.
  // It runs once per pixel on the thread that asked for the frame.
  for (int y = 0; y < f.height; ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(f.data.data() + static_cast<std::size_t>(y) * f.stride);
    for (int x = 0; x < f.width; ++x) {
      row[x] = source ? source(x, y, f.width, f.height, n) : default_depth(x, y, f.width, f.height, n);
    }
  }
}

std::shared_ptr<rs2_stream_profile> make_profile(const ProfileSpec& spec) {
  auto p = std::make_shared<rs2_stream_profile>();
  p->spec = spec;
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  // Takes the hardware mutex, so it must not be called by code that holds it; pipeline::start()
  // does hold it and therefore numbers its profiles itself.
  p->unique_id = h.next_profile_id++;
  return p;
}

// One frame of a stream. The depth source and padding are read under the hardware mutex.
std::shared_ptr<rs2_frame> make_frame(const std::shared_ptr<rs2_stream_profile>& profile, std::uint64_t n,
                                      float depth_units) {
  const ProfileSpec& spec = profile->spec;
  auto f = std::make_shared<rs2_frame>();
  f->profile = profile;
  // The format decides, not the stream: Z16 makes a depth frame, which depth_frame accepts, and
  // anything else is painted as a picture.
  f->kind = spec.format == RS2_FORMAT_Z16 ? rs2_frame::Depth : rs2_frame::Video;
  f->width = spec.width;
  f->height = spec.height;
  f->bits_per_pixel = bits_per_pixel(spec.format);
  f->depth_units = depth_units;
  f->number = n;
  // In milliseconds from frame 0 at the profile's own rate: frame 3 at 30 per second is stamped
  // 100. The max() guards the division against a rate of 0.
  f->timestamp = static_cast<double>(n) * 1000.0 / std::max(1, spec.fps);
  platform::rs2::testing::DepthSource source;
  int padding = 0;
  {
    Hardware& h = hardware();
    std::lock_guard<std::mutex> lock(h.mutex);
    // The source is copied so that painting runs without the lock. A source may thus call the test
    // interface, which locks the same mutex, without blocking itself.
    source = h.depth_source;
    padding = h.depth_padding;
  }
  // Padding goes to depth rows only: 640 Z16 pixels with 16 bytes of padding give 1296, while an
  // RGB8 row of that width stays at 1920.
  f->stride = f->width * f->bits_per_pixel / 8 + (f->kind == rs2_frame::Depth ? padding : 0);
  // Filling with zeros gives the padding bytes a defined value, since the painters write pixels
  // only.
  f->data.assign(static_cast<std::size_t>(f->stride) * f->height, 0);
  if (f->kind == rs2_frame::Depth) {
    paint_depth(*f, n, source);
  } else {
    paint_picture(*f, spec.format, n);
  }
  return f;
}

// ---- device-change notifications --------------------------------------------------------------

struct Registration {
  std::mutex mutex;
  // Signalled when a callback has returned; the destructor of context_state waits on it.
  std::condition_variable idle;
  std::function<void(rs2::event_information&)> callback;
  // Callbacks running now. It is raised under the same lock that copies the callback, so a
  // destructor sees either a call it must wait for or none that can still start.
  int in_flight = 0;
};

class Notifier {
 public:
  static Notifier& get() {
    // Never deleted: destroying a std::thread that is still joinable would terminate the process.
    static Notifier* n = new Notifier;  // its thread runs until exit
    return *n;
  }

  void add(const std::shared_ptr<Registration>& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.push_back(r);
  }

  void remove(const Registration* r) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops the given registration and, in passing, those whose owners are gone already.
    registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                        [r](const std::weak_ptr<Registration>& w) {
                                          auto s = w.lock();
                                          return !s || s.get() == r;
                                        }),
                         registrations_.end());
  }

  void post(std::vector<std::shared_ptr<SimDevice>> removed, std::vector<std::shared_ptr<SimDevice>> added) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({std::move(removed), std::move(added)});
    // The thread starts with the first event, so a process that never plugs or unplugs has none.
    // The check is made under mutex_, so two posts cannot start it twice.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }

  // Before the thread has started the stored id is the default one, which equals no running
  // thread, so the answer is then false.
  bool on_notifier_thread() const { return std::this_thread::get_id() == thread_id_; }

 private:
  struct Event {
    std::vector<std::shared_ptr<SimDevice>> removed, added;
  };

  void run() {
    // Stored before the first callback can run, so a context destroyed inside a callback
    // recognises this thread.
    thread_id_ = std::this_thread::get_id();
    for (;;) {
      Event event;
      std::vector<std::shared_ptr<Registration>> targets;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !events_.empty(); });
        // Events are handled one at a time in the order of their posting, so an unplug followed by
        // a plug arrives that way round.
        event = std::move(events_.front());
        events_.pop_front();
        for (auto& w : registrations_) {
          // The strong references keep each registration alive through the delivery, even when its
          // context is destroyed meanwhile. Callbacks run after mutex_ is released, so they may
          // create or destroy contexts.
          if (auto s = w.lock()) targets.push_back(s);
        }
      }
      for (auto& r : targets) {
        std::function<void(rs2::event_information&)> callback;
        {
          std::lock_guard<std::mutex> lock(r->mutex);
          // A copy is called, so the callback may replace itself through its context without
          // destroying the function that is running.
          callback = r->callback;
          if (!callback) continue;
          ++r->in_flight;
        }
        auto removed = std::make_shared<rs2_device_list>();
        removed->devices = event.removed;
        auto added = std::make_shared<rs2_device_list>();
        added->devices = event.added;
        rs2::event_information info{rs2::device_list(removed), rs2::device_list(added)};
        try {
          callback(info);
        } catch (...) {
          // The library keeps its notification thread alive whatever a callback throws.
        }
        // Counted down after a throwing callback too; otherwise the context's destructor would
        // wait for ever.
        std::lock_guard<std::mutex> lock(r->mutex);
        --r->in_flight;
        r->idle.notify_all();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> events_;
  std::vector<std::weak_ptr<Registration>> registrations_;
  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};
};

// Does no locking. at() throws for an index outside the camera's sensors, which guarded() reports
// as an UNKNOWN error.
const SensorSpec& sensor_spec(const rs2_options* o) { return o->device->spec.sensors.at(static_cast<std::size_t>(o->sensor)); }

OptionSpec option_spec(const rs2_options* o, rs2_option option) {
  const auto& options = sensor_spec(o).options;
  auto it = options.find(option);
  // An option missing from the table yields a default OptionSpec, so callers test `supported` and
  // need no separate case. Returning a copy lets the result outlive the lock.
  return it == options.end() ? OptionSpec{} : it->second;
}

void set_error(rs2_error** error, rs2_exception_type type, const std::string& message, const char* function) {
  // With a null `error` the failure goes unreported, and the caller of the C function sees just
  // the zero result.
  if (error) *error = new rs2_error{message, function, {}, type};
}

// Runs `body`, turning a thrown library error into an rs2_error for the C functions.
template <class F>
auto guarded(rs2_error** error, const char* function, F body) -> decltype(body()) {
  // Cleared first, so a pointer left over from an earlier failed call is not mistaken for a new
  // failure.
  if (error) *error = nullptr;
  try {
    return body();
  } catch (const rs2::error& e) {
    set_error(error, e.get_type(), e.what(), function);
  } catch (const std::exception& e) {
    set_error(error, RS2_EXCEPTION_TYPE_UNKNOWN, e.what(), function);
  }
  // Reached after a failure: the result is the zero of the return type, that is 0, 0.0f or a null
  // pointer. That may also be a valid answer, so callers have to look at `error`.
  return decltype(body())();
}

}  // namespace

// ---- C functions --------------------------------------------------------------------------------

const char* rs2_stream_to_string(rs2_stream stream) {
  // Indexed by the enumeration's value, so the names must keep its order. The range test goes by
  // RS2_STREAM_COUNT and not by the length of the table, so a new stream needs a name here as
  // well.
  static const char* const names[] = {"Any", "Depth", "Color", "Infrared", "Fisheye",
                                      "Gyro", "Accel", "Gpio", "Pose", "Confidence"};
  return stream >= 0 && stream < RS2_STREAM_COUNT ? names[stream] : "UNKNOWN";
}

const char* rs2_format_to_string(rs2_format format) {
  static const char* const names[] = {"ANY", "Z16", "DISPARITY16", "XYZ32F", "YUYV", "RGB8", "BGR8",
                                      "RGBA8", "BGRA8", "Y8", "Y16", "RAW10", "RAW16", "RAW8", "UYVY",
                                      "MOTION_RAW", "MOTION_XYZ32F", "GPIO_RAW", "6DOF", "DISPARITY32"};
  return format >= 0 && format < RS2_FORMAT_COUNT ? names[format] : "UNKNOWN";
}

const char* rs2_option_to_string(rs2_option option) {
  static const char* const names[] = {
      "Backlight Compensation", "Brightness", "Contrast", "Exposure", "Gain", "Gamma", "Hue", "Saturation",
      "Sharpness", "White Balance", "Enable Auto Exposure", "Enable Auto White Balance", "Visual Preset",
      "Laser Power", "Accuracy", "Motion Range", "Filter Option", "Confidence Threshold", "Emitter Enabled",
      "Frames Queue Size", "Total Frame Drops", "Auto Exposure Mode", "Power Line Frequency",
      "Asic Temperature", "Error Polling Enabled", "Projector Temperature", "Output Trigger Enabled",
      "Motion Module Temperature", "Depth Units", "Enable Motion Correction", "Auto Exposure Priority",
      "Color Scheme", "Histogram Equalization Enabled", "Min Distance", "Max Distance", "Texture Source",
      "Filter Magnitude", "Filter Smooth Alpha", "Filter Smooth Delta", "Holes Fill", "Stereo Baseline",
      "Auto Exposure Converge Step", "Inter Cam Sync Mode", "Stream Filter", "Stream Format Filter",
      "Stream Index Filter", "Emitter On Off", "Zero Order Point X", "Zero Order Point Y",
      "Lld Temperature", "Mc Temperature", "Ma Temperature"};
  static_assert(sizeof names / sizeof names[0] == RS2_OPTION_COUNT, "one name per option");
  return option >= 0 && option < RS2_OPTION_COUNT ? names[option] : "UNKNOWN";
}

const char* rs2_camera_info_to_string(rs2_camera_info info) {
  static const char* const names[] = {"Name", "Serial Number", "Firmware Version", "Recommended Firmware Version",
                                      "Physical Port", "Debug Op Code", "Advanced Mode", "Product Id",
                                      "Camera Locked", "Usb Type Descriptor"};
  return info >= 0 && info < RS2_CAMERA_INFO_COUNT ? names[info] : "UNKNOWN";
}

const char* rs2_exception_type_to_string(rs2_exception_type type) {
  static const char* const names[] = {"Unknown", "Camera Disconnected", "Backend", "Invalid Value",
                                      "Wrong Api Call Sequence", "Not Implemented", "Device In Recovery Mode", "Io"};
  return type >= 0 && type < RS2_EXCEPTION_TYPE_COUNT ? names[type] : "UNKNOWN";
}

// The text belongs to the error record and is gone after rs2_free_error(); copy it first if it is
// needed later.
const char* rs2_get_error_message(const rs2_error* error) { return error ? error->message.c_str() : ""; }
const char* rs2_get_failed_function(const rs2_error* error) { return error ? error->function.c_str() : ""; }
const char* rs2_get_failed_args(const rs2_error* error) { return error ? error->args.c_str() : ""; }
rs2_exception_type rs2_get_librealsense_exception_type(const rs2_error* error) {
  return error ? error->type : RS2_EXCEPTION_TYPE_UNKNOWN;
}
void rs2_free_error(rs2_error* error) { delete error; }

void rs2_get_video_stream_resolution(const rs2_stream_profile* profile, int* width, int* height, rs2_error** error) {
  if (error) *error = nullptr;
  if (!profile || !is_video(profile->spec.stream)) {
    // On failure the width and height are left as they were. Either output pointer may be null.
    set_error(error, RS2_EXCEPTION_TYPE_INVALID_VALUE, "object doesn't support video stream profile",
              "rs2_get_video_stream_resolution");
    return;
  }
  if (width) *width = profile->spec.width;
  if (height) *height = profile->spec.height;
}

int rs2_device_list_contains(const rs2_device_list* list, const rs2_device* device, rs2_error** error) {
  return guarded(error, "rs2_device_list_contains", [&]() -> int {
    if (!list || !device || !device->device) throw rs2::invalid_value_error("null pointer passed", RS2_EXCEPTION_TYPE_INVALID_VALUE);
    for (const auto& d : list->devices) {
      // Compares serial numbers, not handles. A camera that was pulled out and plugged in again is
      // a different SimDevice but still counts as the same device.
      if (d->spec.serial == device->device->spec.serial) return 1;
    }
    return 0;
  });
}

int rs2_supports_option(const rs2_options* options, rs2_option option, rs2_error** error) {
  return guarded(error, "rs2_supports_option", [&]() -> int {
    // Comes before the lock because check() takes the same mutex. A pulled-out camera still
    // answers this question; reading or writing the value is what fails.
    check("supports_option");
    std::lock_guard<std::mutex> lock(hardware().mutex);
    return option_spec(options, option).supported ? 1 : 0;
  });
}

int rs2_is_option_read_only(const rs2_options* options, rs2_option option, rs2_error** error) {
  return guarded(error, "rs2_is_option_read_only", [&]() -> int {
    check("is_option_read_only");
    std::lock_guard<std::mutex> lock(hardware().mutex);
    const OptionSpec spec = option_spec(options, option);
    if (!spec.supported) throw rs2::invalid_value_error("option not supported", RS2_EXCEPTION_TYPE_INVALID_VALUE);
    return spec.read_only ? 1 : 0;
  });
}

float rs2_get_option(const rs2_options* options, rs2_option option, rs2_error** error) {
  return guarded(error, "rs2_get_option", [&]() -> float {
    check("get_option");
    check_plugged(*options->device, "rs2_get_option");
    std::lock_guard<std::mutex> lock(hardware().mutex);
    const OptionSpec spec = option_spec(options, option);
    if (!spec.supported) {
      throw rs2::invalid_value_error(std::string("object doesn't support option #") + std::to_string(option),
                                     RS2_EXCEPTION_TYPE_INVALID_VALUE);
    }
    return spec.value;
  });
}

void rs2_set_option(const rs2_options* options, rs2_option option, float value, rs2_error** error) {
  guarded(error, "rs2_set_option", [&]() -> int {
    check("set_option");
    // The second key narrows an injected failure to one option: "set_option:4" fails writes of the
    // gain and lets the others through. The general key is tried first.
    check("set_option:" + std::to_string(option));
    check_plugged(*options->device, "rs2_set_option");
    Hardware& h = hardware();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto& opts = options->device->spec.sensors.at(static_cast<std::size_t>(options->sensor)).options;
    auto it = opts.find(option);
    if (it == opts.end() || !it->second.supported) {
      throw rs2::invalid_value_error("option not supported", RS2_EXCEPTION_TYPE_INVALID_VALUE);
    }
    if (it->second.read_only) throw rs2::invalid_value_error("option is read-only", RS2_EXCEPTION_TYPE_INVALID_VALUE);
    it->second.value = value;
    // Reached only by a write that took effect, so option_writes() lists successful writes in
    // their order. Refused ones have thrown above.
    h.writes.push_back({options->device->spec.serial, options->sensor, option, value});
    return 0;
  });
}

void rs2_get_option_range(const rs2_options* options, rs2_option option, float* min, float* max, float* step,
                          float* def, rs2_error** error) {
  guarded(error, "rs2_get_option_range", [&]() -> int {
    check("get_option_range");
    std::lock_guard<std::mutex> lock(hardware().mutex);
    const OptionSpec spec = option_spec(options, option);
    if (!spec.supported) throw rs2::invalid_value_error("option not supported", RS2_EXCEPTION_TYPE_INVALID_VALUE);
    if (min) *min = spec.min;
    if (max) *max = spec.max;
    if (step) *step = spec.step;
    if (def) *def = spec.def;
    return 0;
  });
}

const char* rs2_get_option_description(const rs2_options* options, rs2_option option, rs2_error** error) {
  return guarded(error, "rs2_get_option_description", [&]() -> const char* {
    check("get_option_description");
    std::lock_guard<std::mutex> lock(hardware().mutex);
    const auto& opts = sensor_spec(options).options;
    auto it = opts.find(option);
    if (it == opts.end() || !it->second.supported) {
      throw rs2::invalid_value_error("option not supported", RS2_EXCEPTION_TYPE_INVALID_VALUE);
    }
    // An empty description is reported as null, the API's sign that the device says nothing about
    // the option.
    return it->second.description.empty() ? nullptr : it->second.description.c_str();
  });
}

const char* rs2_get_option_value_description(const rs2_options* options, rs2_option option, float value,
                                             rs2_error** error) {
  return guarded(error, "rs2_get_option_value_description", [&]() -> const char* {
    check("get_option_value_description");
    std::lock_guard<std::mutex> lock(hardware().mutex);
    const auto& opts = sensor_spec(options).options;
    auto it = opts.find(option);
    if (it == opts.end() || !it->second.supported) {
      throw rs2::invalid_value_error("option not supported", RS2_EXCEPTION_TYPE_INVALID_VALUE);
    }
    auto d = it->second.value_descriptions.find(value);
    return d == it->second.value_descriptions.end() ? nullptr : d->second.c_str();
  });
}

const char* rs2_get_sensor_info(const rs2_sensor* sensor, rs2_camera_info info, rs2_error** error) {
  return guarded(error, "rs2_get_sensor_info", [&]() -> const char* {
    check("get_info");
    if (!sensor) throw rs2::invalid_value_error("null pointer passed", RS2_EXCEPTION_TYPE_INVALID_VALUE);
    // A record that the sensor lacks gives null here, whereas sensor::get_info() throws for it.
    if (info != RS2_CAMERA_INFO_NAME) return nullptr;
    std::lock_guard<std::mutex> lock(hardware().mutex);
    return sensor_spec(sensor).name.c_str();
  });
}

// ---- C++ classes ------------------------------------------------------------------------------

namespace rs2 {

void error::handle(rs2_error* e) {
  if (!e) return;
  // The record has to be copied before it is freed, because the throw below ends the function and
  // nothing afterwards could free it.
  const rs2_error copy = *e;
  rs2_free_error(e);
  throw_type(copy.type, copy.message, copy.function);
}

rs2_stream stream_profile::stream_type() const { return profile_->spec.stream; }
int stream_profile::stream_index() const { return profile_->spec.index; }
rs2_format stream_profile::format() const { return profile_->spec.format; }
int stream_profile::fps() const { return profile_->spec.fps; }
int stream_profile::unique_id() const { return profile_->unique_id; }
bool stream_profile::is_default() const { return profile_->spec.is_default; }

video_stream_profile::video_stream_profile(const stream_profile& profile) : stream_profile(profile) {
  // Emptying the handle is what makes is<video_stream_profile>() false for a motion profile; the
  // other converting constructors follow the same pattern.
  if (profile_ && !is_video(profile_->spec.stream)) profile_.reset();
}
int video_stream_profile::width() const { return profile_->spec.width; }
int video_stream_profile::height() const { return profile_->spec.height; }

option_range options::get_option_range(rs2_option option) const {
  // The pattern of these wrappers: the C function fills `e`, handle() throws the matching class
  // when it is set, and the result is returned only when it is not.
  rs2_error* e = nullptr;
  option_range range{};
  rs2_get_option_range(options_, option, &range.min, &range.max, &range.step, &range.def, &e);
  error::handle(e);
  return range;
}

const char* options::get_option_description(rs2_option option) const {
  rs2_error* e = nullptr;
  const char* r = rs2_get_option_description(options_, option, &e);
  error::handle(e);
  return r;
}

const char* options::get_option_value_description(rs2_option option, float value) const {
  rs2_error* e = nullptr;
  const char* r = rs2_get_option_value_description(options_, option, value, &e);
  error::handle(e);
  return r;
}

bool options::supports(rs2_option option) const {
  rs2_error* e = nullptr;
  const int r = rs2_supports_option(options_, option, &e);
  error::handle(e);
  return r > 0;
}

bool options::is_option_read_only(rs2_option option) const {
  rs2_error* e = nullptr;
  const int r = rs2_is_option_read_only(options_, option, &e);
  error::handle(e);
  return r > 0;
}

float options::get_option(rs2_option option) const {
  rs2_error* e = nullptr;
  const float r = rs2_get_option(options_, option, &e);
  error::handle(e);
  return r;
}

void options::set_option(rs2_option option, float value) const {
  rs2_error* e = nullptr;
  rs2_set_option(options_, option, value, &e);
  error::handle(e);
}

// The base is initialised before the member, so handle.get() is read before the pointer is moved
// away. options_ is a plain pointer that sensor_ keeps alive.
sensor::sensor(std::shared_ptr<rs2_sensor> handle) : options(handle.get()), sensor_(std::move(handle)) {}

const char* sensor::get_info(rs2_camera_info info) const {
  check("get_info");
  if (info != RS2_CAMERA_INFO_NAME) throw invalid_value_error("info not supported", RS2_EXCEPTION_TYPE_INVALID_VALUE);
  return sensor_spec(sensor_.get()).name.c_str();
}

bool sensor::supports(rs2_camera_info info) const { return info == RS2_CAMERA_INFO_NAME; }

std::vector<stream_profile> sensor::get_stream_profiles() const {
  check("get_stream_profiles");
  check_plugged(*sensor_->device, "rs2_get_stream_profiles");
  // The specs are copied and the lock released because make_profile() locks it again for each
  // profile. Every call hands out profiles with new unique ids.
  std::vector<ProfileSpec> specs;
  {
    std::lock_guard<std::mutex> lock(hardware().mutex);
    specs = sensor_spec(sensor_.get()).profiles;
  }
  std::vector<stream_profile> result;
  for (const auto& s : specs) result.emplace_back(make_profile(s));
  return result;
}

depth_sensor::depth_sensor(const sensor& s) : sensor(s) {
  // Goes by the sensor's depth flag. device::first<depth_sensor>() depends on it to skip the
  // colour sensor; options_ is cleared together with the handle that kept its target alive.
  if (sensor_ && !sensor_spec(sensor_.get()).depth) {
    sensor_.reset();
    options_ = nullptr;
  }
}

float depth_sensor::get_depth_scale() const { return get_option(RS2_OPTION_DEPTH_UNITS); }

std::vector<sensor> device::query_sensors() const {
  check("query_sensors");
  check_plugged(*device_->device, "rs2_query_sensors");
  std::vector<sensor> result;
  std::size_t count;
  {
    std::lock_guard<std::mutex> lock(hardware().mutex);
    count = device_->device->spec.sensors.size();
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Each sensor handle is just the shared camera and an index, so handles from repeated queries
    // act on the same option values.
    auto s = std::make_shared<rs2_sensor>();
    s->device = device_->device;
    s->sensor = static_cast<int>(i);
    result.emplace_back(s);
  }
  return result;
}

bool device::supports(rs2_camera_info info) const {
  return info == RS2_CAMERA_INFO_NAME || info == RS2_CAMERA_INFO_SERIAL_NUMBER || info == RS2_CAMERA_INFO_PRODUCT_ID;
}

const char* device::get_info(rs2_camera_info info) const {
  check("get_info");
  const DeviceSpec& spec = device_->device->spec;
  switch (info) {
    case RS2_CAMERA_INFO_NAME: return spec.name.c_str();
    case RS2_CAMERA_INFO_SERIAL_NUMBER: return spec.serial.c_str();
    case RS2_CAMERA_INFO_PRODUCT_ID: return spec.product_id.c_str();
    default:
      throw invalid_value_error(std::string("info ") + rs2_camera_info_to_string(info) + " not supported by the device",
                                RS2_EXCEPTION_TYPE_INVALID_VALUE);
  }
}

bool device_list::contains(const device& dev) const {
  rs2_error* e = nullptr;
  const int r = rs2_device_list_contains(list_.get(), dev.get().get(), &e);
  error::handle(e);
  return r > 0;
}

device device_list::operator[](std::uint32_t index) const {
  // Covers an empty list as well. back() on an empty list asks for index 4294967295, the wrapped
  // size() - 1, and so ends up here too.
  if (!list_ || index >= list_->devices.size()) {
    throw invalid_value_error("out of range value for argument \"index\"", RS2_EXCEPTION_TYPE_INVALID_VALUE);
  }
  auto d = std::make_shared<rs2_device>();
  // The list is a snapshot and its entries are shared: the device obtained may have been unplugged
  // since, and its calls then fail as disconnected.
  d->device = list_->devices[index];
  return device(d);
}

std::uint32_t device_list::size() const { return list_ ? static_cast<std::uint32_t>(list_->devices.size()) : 0; }

struct context_state {
  std::shared_ptr<Registration> registration = std::make_shared<Registration>();
  context_state() { Notifier::get().add(registration); }
  ~context_state() {
    // Removed first so that later events no longer pick it up. An event that has already gathered
    // its targets finds the callback null once it is cleared below.
    Notifier::get().remove(registration.get());
    // A callback that is running still uses its owner: wait for it, unless it is this thread.
    if (Notifier::get().on_notifier_thread()) return;
    std::unique_lock<std::mutex> lock(registration->mutex);
    registration->callback = nullptr;
    registration->idle.wait(lock, [this] { return registration->in_flight == 0; });
  }
};

context::context() : state_(std::make_shared<context_state>()) {}

device_list context::query_devices() const {
  check("query_devices");
  auto list = std::make_shared<rs2_device_list>();
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  for (const auto& d : h.devices) {
    if (d->plugged) list->devices.push_back(d);
  }
  return device_list(list);
}

void context::set_devices_changed(std::function<void(event_information&)> callback) {
  // Locks the registration, not the notifier. That lock is free while a callback runs, so this may
  // be called from inside one.
  std::lock_guard<std::mutex> lock(state_->registration->mutex);
  state_->registration->callback = std::move(callback);
}

const void* frame::get_data() const { return frame_->data.data(); }
int frame::get_data_size() const { return static_cast<int>(frame_->data.size()); }
unsigned long long frame::get_frame_number() const { return frame_->number; }
double frame::get_timestamp() const { return frame_->timestamp; }
stream_profile frame::get_profile() const { return stream_profile(frame_->profile); }

video_frame::video_frame(const frame& f) : frame(f) {
  // Depth frames pass: they have width, height and stride like pictures. Only a set is refused.
  if (frame_ && frame_->kind == rs2_frame::Set) frame_.reset();
}
int video_frame::get_width() const { return frame_->width; }
int video_frame::get_height() const { return frame_->height; }
int video_frame::get_stride_in_bytes() const { return frame_->stride; }
int video_frame::get_bits_per_pixel() const { return frame_->bits_per_pixel; }

depth_frame::depth_frame(const frame& f) : video_frame(f) {
  if (frame_ && frame_->kind != rs2_frame::Depth) frame_.reset();
}

float depth_frame::get_distance(int x, int y) const {
  std::uint16_t raw;
  // Rows are found by the stride, as they may be padded. A raw 1600 at 0.001 metres per unit gives
  // 1.6. The position must lie inside the picture; it is not checked.
  std::memcpy(&raw, frame_->data.data() + static_cast<std::size_t>(y) * frame_->stride + 2 * static_cast<std::size_t>(x), 2);
  return raw * frame_->depth_units;
}

frameset::frameset(const frame& f) : frame(f) {
  if (frame_ && frame_->kind != rs2_frame::Set) frame_.reset();
}

std::size_t frameset::size() const { return frame_ ? frame_->frames.size() : 0; }
// at() throws std::out_of_range for an index past the end.
frame frameset::operator[](std::size_t index) const { return frame(frame_->frames.at(index)); }

frame frameset::first_or_default(rs2_stream stream, rs2_format format) const {
  // An empty set yields an empty frame rather than an error, which lets the getters below and
  // align::process() work without testing for it.
  if (!frame_) return frame();
  for (const auto& f : frame_->frames) {
    const ProfileSpec& spec = f->profile->spec;
    if (spec.stream == stream && (format == RS2_FORMAT_ANY || spec.format == format)) return frame(f);
  }
  return frame();
}

frame frameset::first(rs2_stream stream, rs2_format format) const {
  frame f = first_or_default(stream, format);
  // The throwing variant, for callers that cannot go on without the stream.
  if (!f) throw error("Frame of requested stream type was not found!");
  return f;
}

depth_frame frameset::get_depth_frame() const { return depth_frame(first_or_default(RS2_STREAM_DEPTH, RS2_FORMAT_Z16)); }

video_frame frameset::get_color_frame() const {
  frame f = first_or_default(RS2_STREAM_COLOR);
  if (!f) {
    frame ir = first_or_default(RS2_STREAM_INFRARED);
    if (ir && ir.get_profile().format() == RS2_FORMAT_RGB8) f = ir;
  }
  return video_frame(f);
}

video_frame frameset::get_infrared_frame(std::size_t index) const {
  if (!frame_) return video_frame();
  for (const auto& f : frame_->frames) {
    const ProfileSpec& spec = f->profile->spec;
    // Index 0 means the first infrared frame whatever its stream index; any other number must
    // match the profile's index.
    if (spec.stream == RS2_STREAM_INFRARED && (index == 0 || spec.index == static_cast<int>(index))) {
      return video_frame(frame(f));
    }
  }
  return video_frame();
}

// The state is shared: a copy of a config sees streams and serials that are set later through the
// original.
config::config() : state_(std::make_shared<state>()) {}

void config::enable_stream(rs2_stream stream_type, int stream_index, int width, int height, rs2_format format,
                           int framerate) {
  state_->requests.push_back({stream_type, stream_index, width, height, format, framerate});
}

void config::enable_device(const std::string& serial) { state_->serial = serial; }
void config::disable_all_streams() { state_->requests.clear(); }

stream_profile pipeline_profile::get_stream(rs2_stream stream_type, int stream_index) const {
  for (const auto& s : streams_) {
    // An index of -1 accepts any index of the stream.
    if (s.stream_type() == stream_type && (stream_index == -1 || s.stream_index() == stream_index)) return s;
  }
  throw error("Profile does not contain the requested stream");
}

struct pipeline_state {
  std::mutex mutex;
  // Atomic because waits read it under the hardware mutex while start() sets it under this state's
  // own mutex and stop() changes it under neither.
  std::atomic<bool> started{false};
  std::shared_ptr<SimDevice> device;
  std::vector<std::shared_ptr<rs2_stream_profile>> profiles;
  pipeline_profile active;
  Clock::time_point start;
  int fps = 30;
  // Number of the set to deliver next. It also fixes when that set is due, counted from `start`.
  std::uint64_t next = 0;
};

pipeline::pipeline(context ctx) : context_(std::move(ctx)), state_(std::make_shared<pipeline_state>()) {}

pipeline_profile pipeline::start() { return start(config()); }

pipeline_profile pipeline::start(const config& cfg) {
  check("pipeline_start");
  if (state_->started) throw wrong_api_call_sequence_error("start() cannot be called before stop()", RS2_EXCEPTION_TYPE_WRONG_API_CALL_SEQUENCE);
  std::shared_ptr<SimDevice> dev;
  std::vector<std::shared_ptr<rs2_stream_profile>> chosen;
  {
    Hardware& h = hardware();
    std::lock_guard<std::mutex> hw(h.mutex);
    for (const auto& d : h.devices) {
      // Without a serial the camera plugged in first is used.
      if (d->plugged && (cfg.serial().empty() || d->spec.serial == cfg.serial())) {
        dev = d;
        break;
      }
    }
    if (!dev) throw error(h.devices.empty() ? "No device connected" : "Couldn't resolve requests");
    std::vector<config::request> requests = cfg.requests();
    if (requests.empty()) {
      // Without requests the defaults are depth and colour, each open in every respect. On the
      // simulated camera both resolve to 640 x 480 at 30, as Z16 and RGB8.
      requests.push_back({RS2_STREAM_DEPTH, -1, 0, 0, RS2_FORMAT_ANY, 0});
      requests.push_back({RS2_STREAM_COLOR, -1, 0, 0, RS2_FORMAT_ANY, 0});
    }
    for (const auto& r : requests) {
      // The first profile that fits the request; a default profile among them wins.
      const ProfileSpec* found = nullptr;
      for (const auto& s : dev->spec.sensors) {
        for (const auto& p : s.profiles) {
          // Index -1, size 0, format ANY and rate 0 are wildcards. Width and height are tested
          // separately, so a request may fix just one of them.
          const bool fits = p.stream == r.stream && (r.index == -1 || p.index == r.index) &&
                            (r.width == 0 || p.width == r.width) && (r.height == 0 || p.height == r.height) &&
                            (r.format == RS2_FORMAT_ANY || p.format == r.format) && (r.fps == 0 || p.fps == r.fps);
          // A fitting default replaces an earlier ordinary match, but an ordinary profile or a
          // second default never replaces a default.
          if (fits && (found == nullptr || (p.is_default && !found->is_default))) found = &p;
        }
      }
      if (!found) throw error("Couldn't resolve requests");
      auto profile = std::make_shared<rs2_stream_profile>();
      profile->spec = *found;
      // Numbered here rather than by make_profile(), which would try to lock the hardware mutex
      // that this block already holds.
      profile->unique_id = h.next_profile_id++;
      chosen.push_back(profile);
    }
  }
  std::vector<stream_profile> streams;
  int fps = 0;
  for (const auto& p : chosen) {
    streams.emplace_back(p);
    // Colour sets the pace, otherwise the first stream: depth at 60 with colour at 30 delivers
    // sets at 30 per second. Within a set all frames carry the same number.
    if (p->spec.stream == RS2_STREAM_COLOR || fps == 0) fps = p->spec.fps;
  }
  auto handle = std::make_shared<rs2_device>();
  handle->device = dev;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->device = dev;
  state_->profiles = chosen;
  state_->active = pipeline_profile(device(handle), streams);
  state_->fps = std::max(1, fps);
  state_->start = Clock::now();
  // A restart counts from 0 again, so frame numbers, time stamps and the default scene begin anew.
  state_->next = 0;
  state_->started = true;
  return state_->active;
}

void pipeline::stop() {
  check("pipeline_stop");
  // The exchange tests and clears in one step, so of two concurrent stops one succeeds and the
  // other throws.
  if (!state_->started.exchange(false)) {
    throw wrong_api_call_sequence_error("stop() cannot be called before start()", RS2_EXCEPTION_TYPE_WRONG_API_CALL_SEQUENCE);
  }
  Hardware& h = hardware();
  // The flag changes outside this mutex, but a waiter tests it while holding it. Locking before
  // the notification keeps the wake-up from falling between that test and the waiter's going to
  // sleep, where it would be lost.
  std::lock_guard<std::mutex> lock(h.mutex);
  h.changed.notify_all();
}

pipeline_profile pipeline::get_active_profile() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->started) throw wrong_api_call_sequence_error("get_active_profile() can only be called between a start() and a following stop()", RS2_EXCEPTION_TYPE_WRONG_API_CALL_SEQUENCE);
  return state_->active;
}

frameset pipeline::wait_for_frames(unsigned int timeout_ms) const {
  const std::string timeout_text = "Frame didn't arrive within " + std::to_string(timeout_ms);
  Hardware& h = hardware();
  // Changes the shared count, so it may run only while the hardware mutex is held.
  auto take_timeout = [&h] {
    if (h.timeouts <= 0) return false;
    --h.timeouts;
    return true;
  };
  check("wait_for_frames");
  std::shared_ptr<SimDevice> dev;
  std::vector<std::shared_ptr<rs2_stream_profile>> profiles;
  Clock::time_point due;
  std::uint64_t n;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->started) throw wrong_api_call_sequence_error("wait_for_frames cannot be called before start()", RS2_EXCEPTION_TYPE_WRONG_API_CALL_SEQUENCE);
    dev = state_->device;
    profiles = state_->profiles;
    n = state_->next;
    // Due times are computed from the start and not from the previous frame, so rounding and
    // delays do not add up: at 30 per second set 3 is due 100 ms after the start. A late caller
    // gets the overdue sets one after another without a pause, none skipped.
    due = state_->start + std::chrono::microseconds(static_cast<long long>(n) * 1000000 / state_->fps);
  }
  {
    std::unique_lock<std::mutex> lock(h.mutex);
    // An injected time-out is reported at once instead of letting the time pass, which keeps tests
    // quick.
    if (take_timeout()) throw error(timeout_text);
    auto stopped = [this] { return !state_->started; };
    // Sleeps until the set is due. Waking with the predicate still false is the normal case and
    // leads on to painting; a true predicate means that one of the checks below applies.
    h.changed.wait_until(lock, due, [&] { return !dev->plugged || h.timeouts > 0 || stopped(); });
    // Asked again because time_out_waits() may have been called during the sleep.
    if (take_timeout()) throw error(timeout_text);
    if (!dev->plugged) {
      if (h.throw_disconnected) throw camera_disconnected_error("Camera disconnected", RS2_EXCEPTION_TYPE_CAMERA_DISCONNECTED);
      // A camera that has gone silent: the caller waits out its time-out, and a stop() from
      // another thread ends the wait early.
      h.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return stopped() || dev->plugged; });
      throw error(timeout_text);
    }
    if (stopped()) throw error(timeout_text);
  }
  float units = 0.001f;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    // Takes the unit from the first depth sensor at the moment of delivery, so a change of the
    // option applies from the next set on. Without such a sensor or option 0.001 stands.
    for (const auto& s : dev->spec.sensors) {
      if (!s.depth) continue;
      auto it = s.options.find(RS2_OPTION_DEPTH_UNITS);
      if (it != s.options.end()) units = it->second.value;
      break;
    }
  }
  auto set = std::make_shared<rs2_frame>();
  set->kind = rs2_frame::Set;
  set->number = n;
  // Both mutexes are free here, as make_frame() locks the hardware mutex for itself and painting
  // may take a while.
  for (const auto& p : profiles) set->frames.push_back(make_frame(p, n, units));
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->next = n + 1;
  }
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    // Counts sets, not single frames, and includes those fetched through poll_for_frames().
    ++h.delivered;
  }
  return frameset(frame(set));
}

bool pipeline::poll_for_frames(frameset* frames) const {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->started) return false;
    const auto due = state_->start + std::chrono::microseconds(static_cast<long long>(state_->next) * 1000000 / state_->fps);
    // Once the set is due, wait_for_frames() has nothing to sleep for and returns without delay.
    // The lock must be gone by then, because that call takes the same mutex.
    if (Clock::now() < due) return false;
  }
  *frames = wait_for_frames(0);
  return true;
}

align::align(rs2_stream align_to, int queue_size) : align_to_(align_to), queue_size_(queue_size) {}

frameset align::process(frameset frames) {
  Hardware& h = hardware();
  Injection injection;
  bool failed;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    failed = take_injection(h, "align", &injection);
  }
  // Always a plain runtime_error: the type and message given to inject_error() are not used for
  // this call.
  if (failed) throw std::runtime_error("Error occured during execution of the processing block! See the log for more info");
  frame target = frames.first_or_default(align_to_);
  frame depth = frames.first_or_default(RS2_STREAM_DEPTH, RS2_FORMAT_Z16);
  // With either stream missing the set is handed back as it came.
  if (!target || !depth) return frames;
  const auto& source = depth.get();
  // A copy, so that the new size does not change the profile shared with the pipeline and with
  // other frames.
  auto aligned_profile = std::make_shared<rs2_stream_profile>(*source->profile);
  aligned_profile->spec.width = target.get()->width;
  aligned_profile->spec.height = target.get()->height;
  // Nothing is warped: the scene is painted again at the target's size. Keeping the frame number
  // puts the hand where the colour frame of the same set shows it.
  auto aligned = make_frame(aligned_profile, source->number, source->depth_units);
  // Copies the set but not its frames, so the caller's set keeps the original depth frame while
  // both share the others.
  auto set = std::make_shared<rs2_frame>(*frames.get());
  for (auto& f : set->frames) {
    if (f.get() == source) f = aligned;
  }
  return frameset(frame(set));
}

}  // namespace rs2

// ---- test interface ---------------------------------------------------------------------------

namespace platform::rs2::testing {

DeviceSpec simulated_camera(const std::string& serial) {
  DeviceSpec d;
  d.name = "Simulated Depth Camera";
  d.serial = serial;
  d.product_id = "0SIM";
  d.sensors = {stereo_module(), rgb_camera()};
  return d;
}

namespace {

std::shared_ptr<SimDevice> find_device(Hardware& h, const std::string& serial) {
  for (const auto& d : h.devices) {
    // The caller must hold the hardware mutex. An unknown serial throws, so a mistyped one in a
    // test does not pass unnoticed.
    if (d->plugged && d->spec.serial == serial) return d;
  }
  throw std::invalid_argument("no simulated camera " + serial);
}

}  // namespace

void reset() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  for (auto& d : h.devices) d->plugged = false;  // handles still held see a pulled-out camera
  h.devices.clear();
  auto d = std::make_shared<SimDevice>();
  d->spec = simulated_camera();
  h.devices.push_back(d);
  // Callbacks registered with contexts survive a reset and are not told of it: no event is posted
  // here.
  h.injections.clear();
  h.timeouts = 0;
  h.throw_disconnected = false;
  h.writes.clear();
  h.depth_source = nullptr;
  h.depth_padding = 0;
  h.delivered = 0;
  // Wakes waits on the cameras just pulled out, which would otherwise sleep until their next set
  // is due.
  h.changed.notify_all();
}

void plug(const DeviceSpec& device) {
  auto d = std::make_shared<SimDevice>();
  d->spec = device;
  {
    Hardware& h = hardware();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.devices.push_back(d);
    h.changed.notify_all();
  }
  // Posted after the hardware mutex is released and the camera is in the list, so a callback that
  // queries the devices finds it.
  Notifier::get().post({}, {d});
}

void unplug(const std::string& serial) {
  std::vector<std::shared_ptr<SimDevice>> removed;
  {
    Hardware& h = hardware();
    std::lock_guard<std::mutex> lock(h.mutex);
    for (const auto& d : h.devices) {
      // Takes out every camera with this serial, should several have been plugged in.
      if (d->plugged && d->spec.serial == serial) {
        d->plugged = false;
        removed.push_back(d);
      }
    }
    h.devices.erase(std::remove_if(h.devices.begin(), h.devices.end(), [](const auto& d) { return !d->plugged; }),
                    h.devices.end());
    h.changed.notify_all();
  }
  // An unknown serial is no error and causes no event.
  if (!removed.empty()) Notifier::get().post(removed, {});
}

void inject_error(const std::string& call, rs2_exception_type type, int count, const std::string& message) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  // Replaces what was pending for the same call instead of adding to it; a count of 0 thus cancels
  // it.
  h.injections[call] = Injection{type, count, message};
}

void time_out_waits(int count) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.timeouts = count;
  // Reaches waits that are already asleep: one of them wakes and takes the time-out.
  h.changed.notify_all();
}

void disconnect_on_unplug(bool throw_disconnected) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.throw_disconnected = throw_disconnected;
}

void clear_failures() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  // Leaves the choice made by disconnect_on_unplug() alone, unlike reset().
  h.injections.clear();
  h.timeouts = 0;
}

std::vector<OptionWrite> option_writes() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.writes;
}

void clear_option_writes() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.writes.clear();
}

float option_value(const std::string& serial, int sensor, rs2_option option) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  const auto& options = find_device(h, serial)->spec.sensors.at(static_cast<std::size_t>(sensor)).options;
  auto it = options.find(option);
  // An option the sensor lacks reads as 0, which cannot be told from a real 0. An unknown serial
  // or sensor index throws.
  return it == options.end() ? 0.0f : it->second.value;
}

void set_option_spec(const std::string& serial, int sensor, rs2_option option, const OptionSpec& spec) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  // Adds the option or replaces it whole, its value included. Sensor handles obtained earlier see
  // the change, since they share the camera.
  find_device(h, serial)->spec.sensors.at(static_cast<std::size_t>(sensor)).options[option] = spec;
}

void set_depth_source(DepthSource source) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  // An empty function brings the default scene back. Frames already made keep their data.
  h.depth_source = std::move(source);
}

void set_depth_row_padding(int bytes) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  // Applies to frames made from now on; negative values count as 0.
  h.depth_padding = std::max(0, bytes);
}

std::uint64_t frames_delivered() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.delivered;
}

}  // namespace platform::rs2::testing

namespace {
// The default camera is plugged in from the start.
struct PlugDefault {
  // hardware() creates its record on first use, so this works at whatever point of static
  // initialisation it runs.
  PlugDefault() { platform::rs2::testing::reset(); }
} plug_default;
}  // namespace

#endif  // !YOREVA_HAVE_REALSENSE2
