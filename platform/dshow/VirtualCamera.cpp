// The layer's virtual devices: the "Virtual Camera" and the devices that tests plug.
#include "platform/dshow/Internal.h"
#include "platform/dshow/Testing.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace platform::dshow {

const wchar_t* const kVirtualCameraPath = L"\\\\?\\virtual#yoreva#camera#0";
const wchar_t* const kVirtualCameraName = L"Virtual Camera";

namespace detail {
namespace {

constexpr REFERENCE_TIME k30fps = 333333;  // 10,000,000 / 30, as cameras state 30 frames a second

// The range and present state of one property. In flags, 1 means automatic and 2 means manual, as
// DirectShow numbers them. The map key's bool is true for camera controls and false for picture
// controls, because both property sets number from zero and would otherwise collide.
struct Control {
  long min, max, step, def;
  bool can_auto;
  long value;
  long flags;
};
using ControlMap = std::map<std::pair<bool, long>, Control>;

ControlMap default_controls(const testing::VirtualDevice& d) {
  ControlMap m;
  auto add = [&m](bool camera, long prop, long min, long max, long step, long def, bool can_auto) {
    // Each control starts at its default, in automatic mode if it has one: Exposure starts at -6
    // with flags 1, Zoom at 100 with flags 2.
    m[{camera, prop}] = Control{min, max, step, def, can_auto, def, can_auto ? 1L : 2L};
  };
  if (d.camera_control) {
    add(true, CameraControl_Zoom, 100, 400, 1, 100, false);
    add(true, CameraControl_Exposure, -11, -2, 1, -6, true);
    add(true, CameraControl_Focus, 0, 250, 5, 0, true);
  }
  if (d.video_proc_amp) {
    add(false, VideoProcAmp_Brightness, -64, 64, 1, 0, false);
    add(false, VideoProcAmp_Contrast, 0, 100, 1, 50, false);
    add(false, VideoProcAmp_Hue, -180, 180, 1, 0, false);
    add(false, VideoProcAmp_Saturation, 0, 100, 1, 64, false);
    add(false, VideoProcAmp_Sharpness, 0, 7, 1, 3, false);
    add(false, VideoProcAmp_Gamma, 72, 500, 1, 100, false);
    add(false, VideoProcAmp_WhiteBalance, 2800, 6500, 10, 4600, true);
    add(false, VideoProcAmp_BacklightCompensation, 0, 2, 1, 1, false);
    add(false, VideoProcAmp_Gain, 0, 100, 1, 0, false);
  }
  return m;
}

// One plugged virtual device; sources opened on it share its controls and learn of its removal.
struct Plugged {
  testing::VirtualDevice spec;
  // Filled by make_plugged and not changed afterwards, so sources hand it out by reference without
  // a lock.
  std::vector<SourceFormat> formats;
  std::mutex mutex;  // guards controls
  ControlMap controls;
  // Goes from true to false once and never back, since plugging the same path again makes a new
  // object. It is atomic because streaming threads read it without holding a lock.
  std::atomic<bool> present{true};
};

// The mutex guards all the other fields. Where a device's own mutex is needed too, this one is
// taken first.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Plugged>> devices;
  std::string picture_folder;
  // Tells a folder chosen by a test from no choice at all; once set, even an empty folder
  // overrides the environment variable.
  bool picture_folder_set = false;
};
Registry& registry() {
  static Registry r;
  return r;
}
std::atomic<long long> g_frames{0};

std::shared_ptr<Plugged> make_plugged(const testing::VirtualDevice& spec) {
  auto p = std::make_shared<Plugged>();
  p->spec = spec;
  const auto formats = spec.formats.empty() ? testing::virtual_camera_formats() : spec.formats;
  for (const auto& f : formats)
    p->formats.push_back(SourceFormat{f.subtype, f.width, f.height, f.avg_time_per_frame, f.formattype, 0});
  p->controls = default_controls(spec);
  return p;
}

// Adds the built-in camera once per process, so unplugging it lasts: the next listing does not
// bring it back. The caller must hold r.mutex.
void ensure_default(Registry& r) {
  static bool done = false;  // under r.mutex
  if (done) return;
  done = true;
  r.devices.push_back(make_plugged(testing::VirtualDevice{kVirtualCameraPath, kVirtualCameraName, {}, true, true}));
}

std::string picture_folder() {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.picture_folder_set) return r.picture_folder;
  const char* env = std::getenv("YOREVA_VIRTUAL_CAMERA_FOLDER");
  return env ? env : "";
}

// A folder that is empty, missing or unreadable gives an empty list, and the stream then draws its
// own picture.
std::vector<std::string> list_pictures(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty()) return files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      std::string lower = name;
      // The unsigned char parameter matters: tolower is undefined for negative values, which a
      // plain char can hold in non-ASCII names.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      auto ends = [&lower](const char* s) {
        const std::size_t n = std::strlen(s);
        return lower.size() > n && lower.compare(lower.size() - n, n, s) == 0;
      };
      if (ends(".png") || ends(".jpg") || ends(".jpeg")) files.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting makes the sequence of pictures repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// The still background: a soft diagonal gradient with a grid.
void draw_background(int w, int h, std::vector<std::uint8_t>& bgr) {
  bgr.resize(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * w + x) * 3];
      const bool grid = (x % 80) == 0 || (y % 80) == 0;
      // Bytes are in blue, green, red order. With h = 480, blue runs from 90 in the top row to 90
      // + 47900 / 480 = 189 in the bottom one, so it fits a byte and stays darker than the grid's
      // 200.
      p[0] = static_cast<std::uint8_t>(grid ? 200 : 90 + 100 * y / h);
      p[1] = static_cast<std::uint8_t>(grid ? 200 : 60 + 60 * x / w);
      p[2] = static_cast<std::uint8_t>(grid ? 200 : 40);
    }
  }
}

// A disc that moves on a Lissajous path, one step a frame.
void draw_shape(int w, int h, long long frame, std::vector<std::uint8_t>& bgr) {
  const double t = static_cast<double>(frame) / 30.0;
  const int r = std::max(8, h / 8);
  // The swing is half the width less the radius, which keeps the disc inside the picture. At
  // 640x480 the radius is 60, so cx stays within 320 ± 260, that is 60 to 580.
  const int cx = static_cast<int>(w / 2 + (w / 2 - r) * std::sin(t * 1.3));
  const int cy = static_cast<int>(h / 2 + (h / 2 - r) * std::sin(t * 0.9 + 0.5));
  // Clamping keeps the writes inside the buffer when the frame is smaller than the disc, whose
  // radius is at least 8.
  for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
    for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
        std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = 40;
        p[1] = 200;
        p[2] = 250;
      }
}

// Streams one plugged device on a thread of its own. That thread paces the frames, takes each from
// a picture file or draws it, encodes it and calls the sink. Control calls go to the shared
// device, so sources opened on the same device see each other's changes.
class VirtualSource : public Source {
 public:
  explicit VirtualSource(std::shared_ptr<Plugged> device) : device_(std::move(device)) {}
  // The thread uses this object's members, and destroying a joinable std::thread ends the process,
  // so it must be joined first.
  ~VirtualSource() override { stop(); }

  const std::vector<SourceFormat>& formats() const override { return device_->formats; }

  HRESULT start(const SourceFormat& format, FrameSink sink) override {
    // Starting again replaces the running stream; assigning to a thread that is still joinable
    // would end the process.
    stop();
    if (!device_->present) return E_DEVICE_NOT_CONNECTED;
    if (format.formattype != FORMAT_VideoInfo || format.width <= 0 || format.height <= 0) return VFW_E_INVALIDMEDIATYPE;
    std::vector<std::uint8_t> probe;
    // Encodes a black 2x2 picture (2 * 2 * 3 = 12 bytes) to learn whether the subtype is
    // supported, so that the caller gets an error here instead of a stream without frames.
    if (!encode_from_bgr(format.subtype, 2, 2, std::vector<std::uint8_t>(12).data(), probe)) return VFW_E_INVALIDMEDIATYPE;
    stopping_ = false;
    thread_ = std::thread([this, format, sink = std::move(sink)] { run(format, sink); });
    return S_OK;
  }

  // Does nothing if no thread runs. Otherwise it returns after the thread has ended, so the sink
  // is not called again.
  void stop() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex so that the change cannot fall between the thread's check of the flag
      // and its going to sleep, which would lose the wake-up.
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  HRESULT get_range(bool camera, long property, long* min, long* max, long* step, long* def, long* caps) override {
    std::lock_guard<std::mutex> lock(device_->mutex);
    auto it = device_->controls.find({camera, property});
    if (it == device_->controls.end()) return E_PROP_ID_UNSUPPORTED;
    const Control& c = it->second;
    if (min) *min = c.min;
    if (max) *max = c.max;
    if (step) *step = c.step;
    if (def) *def = c.def;
    // A bit mask: 1 for automatic plus 2 for manual, so 3 means both.
    if (caps) *caps = c.can_auto ? 3 : 2;
    return S_OK;
  }

  HRESULT set_control(bool camera, long property, long value, long flags) override {
    std::lock_guard<std::mutex> lock(device_->mutex);
    auto it = device_->controls.find({camera, property});
    if (it == device_->controls.end()) return E_PROP_ID_UNSUPPORTED;
    Control& c = it->second;
    // A request for automatic mode ignores the value passed in and keeps the stored one.
    if (flags & 1) {
      if (!c.can_auto) return E_INVALIDARG;
      c.flags = 1;
      return S_OK;
    }
    // Both ends are allowed: Zoom takes 400 and refuses 401.
    if (value < c.min || value > c.max) return E_INVALIDARG;
    c.value = value;
    c.flags = 2;
    return S_OK;
  }

  HRESULT get_control(bool camera, long property, long* value, long* flags) override {
    std::lock_guard<std::mutex> lock(device_->mutex);
    auto it = device_->controls.find({camera, property});
    if (it == device_->controls.end()) return E_PROP_ID_UNSUPPORTED;
    if (value) *value = it->second.value;
    if (flags) *flags = it->second.flags;
    return S_OK;
  }

  bool has_camera_control() const override { return device_->spec.camera_control; }
  bool has_video_proc_amp() const override { return device_->spec.video_proc_amp; }

 private:
  void run(const SourceFormat format, const FrameSink& sink) {
    const int w = format.width, h = format.height;
    // Listed once per stream, so a changed folder or new files show up at the next start.
    const auto pictures = list_pictures(picture_folder());
    std::vector<std::uint8_t> background, frame, encoded;
    draw_background(w, h, background);
    // The frame time is in units of 100 ns: 333333 becomes 33,333,300 ns. The floor of 10000
    // units, 1 ms, keeps a zero or negative time from making the loop spin.
    const auto interval = std::chrono::nanoseconds(std::max<REFERENCE_TIME>(format.avg_time_per_frame, 10000) * 100);
    auto next = std::chrono::steady_clock::now();
    for (long long n = 0;; ++n) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // True means stop was asked for; a timeout means the frame is due. Waiting for an absolute
        // time keeps encoding time from adding up as drift, and the first frame goes out at once.
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
      }
      next += interval;
      if (!device_->present) return;  // unplugged: frames simply stop
      bool have = false;
      // Pictures repeat in turn: with three of them, frame 4 shows index 1. One that fails to load
      // is replaced by the drawn picture for that frame only.
      if (!pictures.empty()) have = load_picture(pictures[static_cast<std::size_t>(n) % pictures.size()], w, h, frame);
      if (!have) {
        // Starting from a fresh copy of the background keeps the disc from leaving a trail.
        frame = background;
        draw_shape(w, h, n, frame);
      }
      if (!encode_from_bgr(format.subtype, w, h, frame.data(), encoded)) return;
      // The time stamp comes from the frame number, not the clock. The buffer is reused for the
      // next frame.
      sink(encoded.data(), encoded.size(), n * format.avg_time_per_frame);
      ++g_frames;
    }
  }

  std::shared_ptr<Plugged> device_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace

std::vector<DeviceEntry> list_virtual_devices() {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  ensure_default(r);
  std::vector<DeviceEntry> entries;
  for (const auto& d : r.devices) {
    // A weak reference lets an entry outlive its device without keeping it alive.
    std::weak_ptr<Plugged> weak = d;
    entries.push_back(DeviceEntry{d->spec.path, d->spec.name, [weak](HRESULT* hr) -> std::shared_ptr<Source> {
                                    auto device = weak.lock();
                                    // The lock can succeed after an unplug while an open source
                                    // still holds the device, so present is checked as well.
                                    if (!device || !device->present) {
                                      *hr = E_DEVICE_NOT_CONNECTED;
                                      return nullptr;
                                    }
                                    return std::make_shared<VirtualSource>(device);
                                  }});
  }
  return entries;
}

}  // namespace detail

namespace testing {

std::vector<VirtualFormat> virtual_camera_formats() {
  std::vector<VirtualFormat> formats;
  for (const GUID& st : {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_MJPG, MEDIASUBTYPE_NV12, MEDIASUBTYPE_RGB32}) {
    formats.push_back(VirtualFormat{st, 640, 480, detail::k30fps, FORMAT_VideoInfo});
    formats.push_back(VirtualFormat{st, 1280, 720, detail::k30fps, FORMAT_VideoInfo});
  }
  return formats;
}

void plug(const VirtualDevice& device) {
  {
    auto& r = detail::registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Done first so that a device with the built-in camera's path replaces it, rather than having
    // the camera added beside it later.
    detail::ensure_default(r);
    for (auto it = r.devices.begin(); it != r.devices.end();) {
      if ((*it)->spec.path == device.path) {
        (*it)->present = false;
        it = r.devices.erase(it);
      } else {
        ++it;
      }
    }
    r.devices.push_back(detail::make_plugged(device));
  }
  // Sent after the registry lock is released, because std::mutex is not recursive and a listener
  // that lists devices would need it.
  detail::notify_device(true, device.path);
}

void unplug(const std::wstring& path) {
  bool found = false;
  {
    auto& r = detail::registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    detail::ensure_default(r);
    for (auto it = r.devices.begin(); it != r.devices.end();) {
      if ((*it)->spec.path == path) {
        (*it)->present = false;
        it = r.devices.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
  }
  // An unknown path sends no notice.
  if (found) detail::notify_device(false, path);
}

void set_picture_folder(const std::string& folder) {
  auto& r = detail::registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.picture_folder = folder;
  r.picture_folder_set = true;
}

// Reads a control without opening a source. It returns false and leaves the outputs alone if the
// device or property is unknown; both pointers must be valid.
bool virtual_control(const std::wstring& path, bool camera, long property, long* value, long* flags) {
  auto& r = detail::registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const auto& d : r.devices) {
    if (d->spec.path != path) continue;
    std::lock_guard<std::mutex> control_lock(d->mutex);
    auto it = d->controls.find({camera, property});
    if (it == d->controls.end()) return false;
    *value = it->second.value;
    *flags = it->second.flags;
    return true;
  }
  return false;
}

long long virtual_frames_delivered() { return detail::g_frames; }

void reset_virtual_devices() {
  auto& r = detail::registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Marks the built-in camera as already added; otherwise the next listing would add a second one
  // beside the one pushed below.
  detail::ensure_default(r);
  // Open sources hold their own reference, so clearing the list would not end their streams; this
  // flag does.
  for (auto& d : r.devices) d->present = false;
  r.devices.clear();
  r.devices.push_back(detail::make_plugged(VirtualDevice{kVirtualCameraPath, kVirtualCameraName, {}, true, true}));
  r.picture_folder_set = false;
  r.picture_folder.clear();
  detail::g_frames = 0;
}

}  // namespace testing
}  // namespace platform::dshow
