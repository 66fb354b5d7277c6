// The simulated depth camera behind our legacy-SDK layer: a session with one capture module
// and its camera, a sense manager that streams colour and depth on its own thread, and a hand
// module that reports scripted hands and gestures.
#include "platform/rssdk/RssdkApi.h"
#include "platform/rssdk/RssdkTesting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

// Stands in for a depth camera and its SDK by painting a synthetic scene and handing it to callers
// through the SDK's own interfaces. A session creates captures, sense managers and power states; a
// sense manager picks a device and profiles in Init, and its streaming thread then paints both
// pictures per frame, calls the handler and publishes the hands. Settings, injected failures and
// records live in one process-wide World behind one mutex, which the testing functions at the end
// read and write. Hand results cross from the streaming thread to the caller through a hand module
// with its own mutex. Streams and modules must be enabled before Init, and Init must succeed
// before StreamFrames.
static_assert(sizeof(PXCHandData::JointData) == 72, "the SDK's joint record is 72 bytes");

namespace {

using namespace platform::rssdk::testing;
using Clock = std::chrono::steady_clock;
using StreamProfile = PXCCapture::Device::StreamProfile;

// All fields are guarded by the one mutex, which is not recursive: failed(), QueryProperty() and
// mirrored() lock it themselves, so calling them with it held would deadlock. Handlers and
// scripted sources are called without it, which leaves them free to use the testing functions.
struct World {
  std::mutex mutex;
  // Serves both directions: tests announce requested frames, mode changes and stops, and streaming
  // threads announce completed frames. With different waiters on one condition, wake-ups have to
  // be notify_all.
  std::condition_variable frames_changed;
  bool sdk = true;
  bool power = true;
  std::vector<SimModule> modules;
  // Step name to the status it shall return and the number of calls still to fail.
  std::map<std::string, std::pair<pxcStatus, int>> failures;
  std::vector<HandFrame> script;
  bool repeat = true;
  // True until a script is set; it tells "no script given" (the circling hand) from "an empty
  // script given" (no hands at all).
  bool default_script = true;
  DepthSource depth;
  UvSource uv;
  bool manual = false;
  int streaming = 0;         // streaming threads
  long long requested = 0;   // frames asked for by run_frames
  long long completed = 0;   // frames run in manual mode
  // Keyed by device id text and property, not by device object, so a written value outlives the
  // device that wrote it and is seen by later devices with the same id.
  std::map<std::pair<std::wstring, int>, float> written;
  std::map<std::pair<std::wstring, int>, bool> written_auto;
  std::vector<std::pair<std::wstring, bool>> gestures;
  // The last state set through any power state object; -1 until one is set.
  int power_state = -1;
  // Sense managers between a successful Init and their Close.
  int open = 0;
};

World& world() {
  static World* w = new World;  // streaming threads of static objects may still use it at exit
  return *w;
}

// Takes one injected failure of the step.
bool failed(const std::string& step, pxcStatus* status) {
  // Locks the world itself, so callers must ask before they take the lock. With {status, 2} armed,
  // the first two calls return true and the second removes the entry; the third finds nothing and
  // returns false without touching status.
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto it = w.failures.find(step);
  if (it == w.failures.end() || it->second.second <= 0) return false;
  *status = it->second.first;
  if (--it->second.second <= 0) w.failures.erase(it);
  return true;
}

// The array size is deduced, so a field cannot be overrun: text longer than N - 1 characters is
// cut and the terminator always fits.
template <std::size_t N>
void copy_text(pxcCHAR (&out)[N], const std::wstring& text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
}

// The default hand script: one hand circling in front of the camera, opening and closing.
SimHand default_hand(std::uint64_t n) {
  // One turn takes 300 frames, 10 seconds at 30 frames a second. At n = 0 the hand is at (0.75,
  // 0.45) with openness 60; at n = 75, a quarter turn on, it is at (0.5, 0.6). Openness runs twice
  // per turn between 20 and 100.
  const double a = static_cast<double>(n % 300) * (2.0 * M_PI / 300.0);
  SimHand h;
  h.id = 7;
  h.x = static_cast<float>(0.5 + 0.25 * std::cos(a));
  h.y = static_cast<float>(0.45 + 0.15 * std::sin(a));
  h.z = 0.55f;
  h.openness = static_cast<float>(60.0 + 40.0 * std::sin(2.0 * a));
  return h;
}

// ---- the scene --------------------------------------------------------------------------------

constexpr double kHandRadius = 0.06;  // of the picture height

// Horizontal distance is multiplied by the aspect ratio so that both axes count in picture heights
// and the hand is round in pixels: at 640 x 480 its radius is 0.06 * 480 = 28.8 pixels. Where
// hands overlap, the first in the list wins, whatever its distance. `which` is set only on true
// and points into `hands`.
bool in_hand(double u, double v, double aspect, const HandFrame& hands, const SimHand** which) {
  for (const auto& h : hands) {
    const double du = (u - h.x) * aspect, dv = v - h.y;
    if (du * du + dv * dv < kHandRadius * kHandRadius) {
      *which = &h;
      return true;
    }
  }
  return false;
}

// An ellipse centred at (0.5, 0.8) with half axes 0.18 and 0.5: it starts at v = 0.3 and runs out
// through the bottom edge. It is symmetric about the middle, so mirroring the picture leaves it
// unchanged.
bool in_performer(double u, double v) {
  const double bu = (u - 0.5) / 0.18, bv = (v - 0.8) / 0.5;
  return bu * bu + bv * bv < 1.0;
}

// Millimetres: the wall at 2.5 m, the performer at 1.3 m, each hand at its distance; the
// camera's band without depth along the left edge.
pxcU16 scene_depth(int x, int y, int width, int height, const HandFrame& hands) {
  // At 640 pixels across, columns 0 to 15 have depth 0, which the UV map turns into (-1, -1). The
  // test comes first, so a hand in this band has no depth either.
  if (x < width / 40) return 0;
  // Sampling at pixel centres in 0 to 1 coordinates keeps the scene the same at every picture
  // size, which is what lets colour and depth of different sizes line up.
  const double u = (x + 0.5) / width, v = (y + 0.5) / height;
  const SimHand* hand = nullptr;
  if (in_hand(u, v, static_cast<double>(width) / height, hands, &hand)) return static_cast<pxcU16>(hand->z * 1000.0f);
  if (in_performer(u, v)) return 1300;
  // The wall recedes slightly from top to bottom: 2575 at v = 0.5 and just under 2650 at the
  // bottom row.
  return static_cast<pxcU16>(2500 + 150 * v);
}

// Uses the same shape tests in the same order as scene_depth, so a hand or performer covers the
// same part of both pictures; a change to one must be made in the other.
void scene_color(int x, int y, int width, int height, const HandFrame& hands, std::uint8_t bgr[3]) {
  const double u = (x + 0.5) / width, v = (y + 0.5) / height;
  const SimHand* hand = nullptr;
  if (in_hand(u, v, static_cast<double>(width) / height, hands, &hand)) {
    bgr[0] = 130, bgr[1] = 165, bgr[2] = 220;
  } else if (in_performer(u, v)) {
    bgr[0] = 70, bgr[1] = 45, bgr[2] = 40;
  } else {
    bgr[0] = 160;
    bgr[1] = static_cast<std::uint8_t>(120 + 50 * v);
    bgr[2] = static_cast<std::uint8_t>(80 + 70 * u);
  }
}

// Limits before converting, because converting a double outside 0 to 255 to a byte is undefined.
// Fractions are cut off, not rounded.
std::uint8_t clamp8(double value) { return static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, value))); }

// ---- images -----------------------------------------------------------------------------------

class SimImage : public PXCImage {
 public:
  // Only the header is set here; the pixel buffers stay empty until one of the paint methods has
  // run.
  SimImage(int width, int height, PixelFormat format) : info_{width, height, format, 0} {}

  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }
  ImageInfo QueryInfo() override { return info_; }

  // Gives pointers straight into the image's own buffers, so they are valid only while the image
  // lives and is not painted again. Any access that includes writing is refused. Apart from the
  // native format only 24-bit colour is offered, and a depth image, which has no such buffer,
  // answers unsupported for it.
  pxcStatus AcquireAccess(Access access, PixelFormat format, ImageData* data) override {
    pxcStatus status;
    if (failed("AcquireAccess", &status)) return status;
    if (data == nullptr || (access & ACCESS_WRITE)) return PXC_STATUS_PARAM_UNSUPPORTED;
    *data = ImageData{};
    if (format == PIXEL_FORMAT_ANY || format == info_.format) {
      data->format = info_.format;
      data->planes[0] = native_.data();
      data->pitches[0] = pitch_;
      // The chroma plane follows the luma plane in the same buffer and has the same pitch, since
      // each of its rows holds width / 2 pairs of bytes.
      if (info_.format == PIXEL_FORMAT_NV12) {
        data->planes[1] = native_.data() + static_cast<std::size_t>(pitch_) * info_.height;
        data->pitches[1] = pitch_;
      }
      return PXC_STATUS_NO_ERROR;
    }
    if (format == PIXEL_FORMAT_RGB24 && !bgr_.empty()) {
      data->format = PIXEL_FORMAT_RGB24;
      data->planes[0] = bgr_.data();
      data->pitches[0] = info_.width * 3;
      return PXC_STATUS_NO_ERROR;
    }
    return PXC_STATUS_PARAM_UNSUPPORTED;
  }

  pxcStatus ReleaseAccess(ImageData*) override { return PXC_STATUS_NO_ERROR; }

  // Paints the colour picture of the scene and encodes it in the image's own format.
  void paint_color(const HandFrame& hands) {
    const int w = info_.width, h = info_.height;
    // The 24-bit picture is painted first because every encoder below reads it; it is kept
    // afterwards to answer 24-bit access.
    bgr_.assign(static_cast<std::size_t>(w) * h * 3, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) scene_color(x, y, w, h, hands, &bgr_[(static_cast<std::size_t>(y) * w + x) * 3]);
    }
    switch (info_.format) {
      case PIXEL_FORMAT_YUY2: encode_yuy2(); break;
      case PIXEL_FORMAT_NV12: encode_nv12(); break;
      case PIXEL_FORMAT_RGB32: {
        pitch_ = w * 4;
        // Filling with 255 first makes the fourth byte of each pixel opaque; the loop then
        // overwrites only the three colour bytes.
        native_.assign(static_cast<std::size_t>(pitch_) * h, 255);
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) std::memcpy(&native_[i * 4], &bgr_[i * 3], 3);
        break;
      }
      default:
        pitch_ = w * 3;
        native_ = bgr_;
        break;
    }
  }

  // A scripted source replaces the whole scene, hands and empty band included, and gets the frame
  // number so that it can change over time. It is called once per pixel on the streaming thread.
  // Rows follow each other without padding.
  void paint_depth(const HandFrame& hands, const DepthSource& source, std::uint64_t n) {
    const int w = info_.width, h = info_.height;
    pitch_ = w * 2;
    native_.assign(static_cast<std::size_t>(pitch_) * h, 0);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<pxcU16*>(native_.data() + static_cast<std::size_t>(y) * pitch_);
      for (int x = 0; x < w; ++x) row[x] = source ? source(x, y, w, h, n) : scene_depth(x, y, w, h, hands);
    }
  }

  // Neither the coordinates nor the format are checked: it must be called on a painted depth image
  // with x and y inside it.
  pxcU16 depth_at(int x, int y) const {
    pxcU16 d;
    std::memcpy(&d, native_.data() + static_cast<std::size_t>(y) * pitch_ + 2 * static_cast<std::size_t>(x), 2);
    return d;
  }

 private:
  // Full-range luma, with chroma as scaled differences from it centred on 128. The hand's colour
  // (130, 165, 220) gives luma 177.5, u 101.2 and v 158.3; a grey pixel gives 128 for both chroma
  // values.
  static void luma_chroma(const std::uint8_t* bgr, double* y, double* u, double* v) {
    *y = 0.114 * bgr[0] + 0.587 * bgr[1] + 0.299 * bgr[2];
    *u = 128 + (bgr[0] - *y) * 0.564;
    *v = 128 + (bgr[2] - *y) * 0.713;
  }

  // Two bytes per pixel: luma, then u on even columns and v on odd ones, so two neighbours share
  // one chroma pair. Two pixels of the hand's colour become 177, 101, 177, 158. Chroma is taken
  // from the pixel itself, not averaged over the pair.
  void encode_yuy2() {
    const int w = info_.width, h = info_.height;
    pitch_ = w * 2;
    native_.assign(static_cast<std::size_t>(pitch_) * h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double l, u, v;
        luma_chroma(&bgr_[(static_cast<std::size_t>(y) * w + x) * 3], &l, &u, &v);
        std::uint8_t* p = &native_[static_cast<std::size_t>(y) * pitch_ + 2 * static_cast<std::size_t>(x)];
        p[0] = clamp8(l);
        p[1] = clamp8(x % 2 == 0 ? u : v);
      }
    }
  }

  // A full luma plane, then a plane of interleaved u and v at half resolution both ways; the size
  // w * h * 3 / 2 and the offsets count on even width and height.
  void encode_nv12() {
    const int w = info_.width, h = info_.height;
    pitch_ = w;
    native_.assign(static_cast<std::size_t>(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double l, u, v;
        luma_chroma(&bgr_[(static_cast<std::size_t>(y) * w + x) * 3], &l, &u, &v);
        native_[static_cast<std::size_t>(y) * w + x] = clamp8(l);
        if (y % 2 == 0 && x % 2 == 0) {
          // Each 2 x 2 block takes its chroma from its top left pixel. At 640 x 480, pixel (2, 2)
          // writes to 307200 + 640 + 2 and the byte after it.
          std::uint8_t* c = &native_[static_cast<std::size_t>(w) * h + static_cast<std::size_t>(y / 2) * w + x];
          c[0] = clamp8(u);
          c[1] = clamp8(v);
        }
      }
    }
  }

  ImageInfo info_;
  // Bytes per row of native_, set by whichever paint method ran last.
  int pitch_ = 0;
  // The picture in the image's own format, or 16-bit depth values.
  std::vector<std::uint8_t> native_;
  std::vector<std::uint8_t> bgr_;  // blue, green, red: what 24-bit access gives
};

// ---- devices ----------------------------------------------------------------------------------

// The stream sizes a projection maps between.
struct Geometry {
  PXCSizeI32 color{0, 0};
  PXCSizeI32 depth{0, 0};
};

class SimProjection : public PXCProjection {
 public:
  explicit SimProjection(Geometry g) : geometry_(g) {}
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }

  // The caller's array must hold width * height entries of the depth image. The cast turns away
  // null and images that are not simulated ones, since the depth values are read directly.
  pxcStatus QueryUVMap(PXCImage* depth, PXCPointF32* uvmap) override {
    pxcStatus status;
    if (failed("QueryUVMap", &status)) return status;
    auto* image = dynamic_cast<SimImage*>(depth);
    if (image == nullptr || uvmap == nullptr) return PXC_STATUS_HANDLE_INVALID;
    // The source is copied under the lock and called after it is given up, so a slow source does
    // not hold up streaming and one that calls a testing function does not deadlock.
    UvSource source;
    {
      World& w = world();
      std::lock_guard<std::mutex> lock(w.mutex);
      source = w.uv;
    }
    const auto info = image->QueryInfo();
    for (int y = 0; y < info.height; ++y) {
      for (int x = 0; x < info.width; ++x) {
        const pxcU16 d = image->depth_at(x, y);
        PXCPointF32& out = uvmap[static_cast<std::size_t>(y) * info.width + x];
        if (source) {
          out = source(x, y, info.width, info.height, d);
        } else if (d == 0) {
          out = PXCPointF32{-1.0f, -1.0f};
        } else {
          // Without a source both cameras share one field of view, so a depth pixel's relative
          // position is also its colour coordinate: at 640 x 480, pixel (320, 240) gives about
          // (0.501, 0.501).
          out = PXCPointF32{(x + 0.5f) / info.width, (y + 0.5f) / info.height};
        }
      }
    }
    return PXC_STATUS_NO_ERROR;
  }

  // Scales by the ratio of the two stream sizes: with depth 320 x 240 and colour 1920 x 1080,
  // (160, 120) becomes (960, 540). Points without positive depth, or landing outside the colour
  // picture, get (-1, -1), as does everything when a stream has size 0. The scripted UV source
  // plays no part here. Null arrays are accepted when npoints is 0.
  pxcStatus MapDepthToColor(pxcI32 npoints, PXCPoint3DF32* pos_uvz, PXCPointF32* pos_ij) override {
    if (npoints < 0 || (npoints > 0 && (pos_uvz == nullptr || pos_ij == nullptr))) return PXC_STATUS_HANDLE_INVALID;
    const Geometry g = geometry_;
    for (pxcI32 i = 0; i < npoints; ++i) {
      const PXCPoint3DF32 p = pos_uvz[i];
      PXCPointF32 c{-1.0f, -1.0f};
      if (p.z > 0 && g.depth.width > 0 && g.depth.height > 0) {
        const float x = p.x * g.color.width / g.depth.width, y = p.y * g.color.height / g.depth.height;
        if (x >= 0 && y >= 0 && x < g.color.width && y < g.color.height) c = PXCPointF32{x, y};
      }
      pos_ij[i] = c;
    }
    return PXC_STATUS_NO_ERROR;
  }

 private:
  Geometry geometry_;
};

class SimCaptureDevice : public PXCCapture::Device {
 public:
  // Keeps its own copy of the description, so a later set_modules does not alter a device already
  // created. The geometry is only passed on to projections.
  SimCaptureDevice(SimDevice spec, pxcI32 didx, Geometry geometry)
      : spec_(std::move(spec)), didx_(didx), geometry_(geometry) {}
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }

  pxcStatus QueryDeviceInfo(PXCCapture::DeviceInfo* dinfo) override {
    if (dinfo == nullptr) return PXC_STATUS_HANDLE_INVALID;
    fill_info(spec_, didx_, dinfo);
    return PXC_STATUS_NO_ERROR;
  }

  pxcStatus QueryStreamProfileSet(PXCCapture::StreamType scope, pxcI32 index, StreamProfileSet* profiles) override {
    if (profiles == nullptr) return PXC_STATUS_HANDLE_INVALID;
    // Only the two single streams can be listed; any other scope, a combination included, answers
    // unavailable. Callers count index up from 0 until they get that status.
    const std::vector<StreamProfile>* list = scope == PXCCapture::STREAM_TYPE_COLOR   ? &spec_.color
                                             : scope == PXCCapture::STREAM_TYPE_DEPTH ? &spec_.depth
                                                                                      : nullptr;
    if (list == nullptr || index < 0 || index >= static_cast<pxcI32>(list->size())) return PXC_STATUS_ITEM_UNAVAILABLE;
    *profiles = StreamProfileSet{};
    (*profiles)[scope] = (*list)[static_cast<std::size_t>(index)];
    return PXC_STATUS_NO_ERROR;
  }

  pxcStatus QueryProperty(Property label, pxcF32* value) override {
    if (value == nullptr) return PXC_STATUS_HANDLE_INVALID;
    // Answered from the description alone, ahead of the written values, so writing this property
    // does not change what is read.
    if (label == PROPERTY_DEPTH_LOW_CONFIDENCE_VALUE) {
      if (!spec_.answers_low_confidence) return PXC_STATUS_ITEM_UNAVAILABLE;
      *value = spec_.low_confidence;
      return PXC_STATUS_NO_ERROR;
    }
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    // A written value takes precedence over the description's. It also makes a property readable
    // that the description lacks: the default camera has no mirror entry, so the mirror is
    // unavailable until somebody sets it.
    auto it = w.written.find({spec_.did, label});
    if (it != w.written.end()) {
      *value = it->second;
      return PXC_STATUS_NO_ERROR;
    }
    auto p = spec_.properties.find(label);
    if (p == spec_.properties.end()) return PXC_STATUS_ITEM_UNAVAILABLE;
    *value = p->second.value;
    return PXC_STATUS_NO_ERROR;
  }

  pxcStatus QueryPropertyInfo(Property label, PropertyInfo* info) override {
    if (info == nullptr) return PXC_STATUS_HANDLE_INVALID;
    auto p = spec_.properties.find(label);
    if (p == spec_.properties.end()) return PXC_STATUS_ITEM_UNAVAILABLE;
    *info = PropertyInfo{};
    info->range = PXCRangeF32{p->second.min, p->second.max};
    info->step = p->second.step;
    info->defaultValue = p->second.def;
    info->automatic = p->second.can_auto ? 1 : 0;
    return PXC_STATUS_NO_ERROR;
  }

  pxcStatus QueryPropertyAuto(Property label, pxcBool* automatic) override {
    if (automatic == nullptr) return PXC_STATUS_HANDLE_INVALID;
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto p = spec_.properties.find(label);
    // A property the device does not have and one that cannot be automatic get the same answer.
    if (p == spec_.properties.end() || !p->second.can_auto) return PXC_STATUS_ITEM_UNAVAILABLE;
    auto it = w.written_auto.find({spec_.did, label});
    *automatic = (it != w.written_auto.end() ? it->second : p->second.automatic) ? 1 : 0;
    return PXC_STATUS_NO_ERROR;
  }

  pxcStatus SetPropertyAuto(Property label, pxcBool automatic) override {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto p = spec_.properties.find(label);
    if (p == spec_.properties.end() || !p->second.can_auto) return PXC_STATUS_PARAM_UNSUPPORTED;
    w.written_auto[{spec_.did, label}] = automatic != 0;
    return PXC_STATUS_NO_ERROR;
  }

  // Records the value without checking it against the property's range or the description.
  // Automatic mode is stored separately and is not switched off by a manual value.
  pxcStatus SetProperty(Property label, pxcF32 value) override {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.written[{spec_.did, label}] = value;
    return PXC_STATUS_NO_ERROR;
  }

  // The caller owns the projection, which keeps its own copy of the stream sizes and so may
  // outlive the device. Null when the described camera has no projection.
  PXCProjection* CreateProjection() override { return spec_.projection ? new SimProjection(geometry_) : nullptr; }

  // A device that does not answer the mirror property counts as not mirrored. It is asked for
  // every frame, so a change shows from the next frame on.
  bool mirrored() {
    pxcF32 v = 0;
    return QueryProperty(PROPERTY_DEVICE_MIRROR, &v) == PXC_STATUS_NO_ERROR && v > 0.5f;
  }

  const SimDevice& spec() const { return spec_; }

  static void fill_info(const SimDevice& spec, pxcI32 didx, PXCCapture::DeviceInfo* dinfo) {
    *dinfo = PXCCapture::DeviceInfo{};
    copy_text(dinfo->name, spec.name);
    copy_text(dinfo->did, spec.did);
    // The serial is the first 31 characters of the id text, as many as its 32-character field
    // holds with the terminator.
    copy_text(dinfo->serial, spec.did.substr(0, 31));
    dinfo->model = spec.model;
    dinfo->orientation = PXCCapture::DEVICE_ORIENTATION_USER_FACING;
    dinfo->streams = static_cast<PXCCapture::StreamType>(PXCCapture::STREAM_TYPE_COLOR | PXCCapture::STREAM_TYPE_DEPTH);
    dinfo->didx = didx;
  }

 private:
  SimDevice spec_;
  pxcI32 didx_;
  Geometry geometry_;
};

// The sizes used where no stream was chosen: the first profile of each list, or 0 x 0 when the
// list is empty.
Geometry first_profiles(const SimDevice& d) {
  Geometry g;
  if (!d.color.empty()) g.color = {d.color[0].imageInfo.width, d.color[0].imageInfo.height};
  if (!d.depth.empty()) g.depth = {d.depth[0].imageInfo.width, d.depth[0].imageInfo.height};
  return g;
}

class SimCapture : public PXCCapture {
 public:
  explicit SimCapture(SimModule module) : module_(std::move(module)) {}
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }
  pxcI32 QueryDeviceNum() override { return static_cast<pxcI32>(module_.devices.size()); }

  pxcStatus QueryDeviceInfo(pxcI32 didx, DeviceInfo* dinfo) override {
    if (didx < 0 || didx >= QueryDeviceNum()) return PXC_STATUS_ITEM_UNAVAILABLE;
    if (dinfo == nullptr) return PXC_STATUS_HANDLE_INVALID;
    SimCaptureDevice::fill_info(module_.devices[static_cast<std::size_t>(didx)], didx, dinfo);
    return PXC_STATUS_NO_ERROR;
  }

  Device* CreateDevice(pxcI32 didx) override {
    pxcStatus status;
    // The injected failure is tested first, so it is used up even when the index is invalid. All
    // failures look alike to the caller: null.
    if (failed("CreateDevice", &status) || didx < 0 || didx >= QueryDeviceNum()) return nullptr;
    const SimDevice& d = module_.devices[static_cast<std::size_t>(didx)];
    return new SimCaptureDevice(d, didx, first_profiles(d));
  }

 private:
  SimModule module_;
};

// ---- hand module ------------------------------------------------------------------------------

// The newest hands of a hand module, in depth-image terms.
struct HandResults {
  HandFrame hands;
  PXCSizeI32 depth{0, 0};
  std::uint64_t frame = 0;
  std::set<std::wstring> gestures;  // enabled
};

// Holds copies of the hand and the picture size, so its answers do not depend on the module or on
// later frames.
class SimHandRecord : public PXCHandData::IHand {
 public:
  SimHandRecord(const SimHand& h, PXCSizeI32 depth) : hand_(h), depth_(depth) {}
  pxcUID QueryUniqueId() const override { return hand_.id; }
  pxcI64 QueryTimeStamp() const override { return 0; }
  PXCHandData::BodySideType QueryBodySide() const override {
    // The side follows from the picture half alone: left half is the right hand. Mirroring flips x
    // before the hands are published, so it flips the side too.
    return hand_.x < 0.5f ? PXCHandData::BODY_SIDE_RIGHT : PXCHandData::BODY_SIDE_LEFT;
  }
  pxcI32 QueryOpenness() const override { return static_cast<pxcI32>(hand_.openness); }
  PXCPointF32 QueryMassCenterImage() const override { return PXCPointF32{hand_.x * depth_.width, hand_.y * depth_.height}; }
  PXCPoint3DF32 QueryMassCenterWorld() const override { return world_at(hand_.x, hand_.y); }

  pxcStatus QueryTrackedJoint(PXCHandData::JointType label, PXCHandData::JointData& data) const override {
    if (label < 0 || label >= PXCHandData::NUMBER_OF_JOINTS) return PXC_STATUS_PARAM_UNSUPPORTED;
    // The palm at the mass centre, the wrist below it, each finger's four joints fanning out
    // upwards, spread more the more open the hand is.
    double dx = 0, dy = 0;
    // The length that openness adds to a finger: 0.02 for a fist, 0.06 for an open hand.
    const double reach = 0.02 + 0.04 * hand_.openness / 100.0;  // of the picture height
    if (label == PXCHandData::JOINT_WRIST) {
      dy = 0.05;
    } else if (label >= PXCHandData::JOINT_THUMB_BASE) {
      // Relies on the joint numbering: wrist and centre first, then five fingers of four joints
      // from base to tip. The index tip is 9, so 9 - 2 = 7 gives finger 1, segment 3.
      const int finger = (label - PXCHandData::JOINT_THUMB_BASE) / 4, segment = (label - PXCHandData::JOINT_THUMB_BASE) % 4;
      // Minus 90 degrees points up, as picture y grows downwards; neighbouring fingers are 0.4
      // radians apart around the middle one. For the index tip of an open hand r = 0.015 + 0.06 =
      // 0.075, which gives dx of about -0.029 and dy of about -0.069.
      const double angle = -M_PI / 2 + (finger - 2) * 0.4;
      const double r = 0.015 + reach * (segment + 1) / 4.0;
      dx = r * std::cos(angle);
      dy = r * std::sin(angle);
    }
    // dx is in picture heights while x is a fraction of the width, hence the factor height /
    // width; the maximum avoids dividing by 0 when there is no depth stream.
    const float x = static_cast<float>(hand_.x + dx * depth_.height / std::max(1, depth_.width));
    const float y = static_cast<float>(hand_.y + dy);
    data = PXCHandData::JointData{};
    data.confidence = 100;
    data.positionWorld = world_at(x, y);
    data.positionImage = PXCPoint3DF32{x * depth_.width, y * depth_.height, hand_.z * 1000.0f};
    data.globalOrientation.w = 1.0f;
    data.localRotation.w = 1.0f;
    return PXC_STATUS_NO_ERROR;
  }

 private:
  // Turns picture fractions into metres with the origin on the optical axis and y pointing up. A
  // hand at (0.75, 0.45) and 0.55 m lies at about x = 0.19, y = 0.03.
  PXCPoint3DF32 world_at(float x, float y) const {
    // About 70 degrees of view across, 55 down.
    return PXCPoint3DF32{(x - 0.5f) * 1.4f * hand_.z, (0.5f - y) * 1.05f * hand_.z, hand_.z};
  }

  SimHand hand_;
  PXCSizeI32 depth_;
};

class SimHandModule;

// A snapshot of the hand module for one reader: it stays empty until Update is called and changes
// only there. It points to the module without owning it, so it must not be updated once the sense
// manager is gone.
class SimHandData : public PXCHandData {
 public:
  explicit SimHandData(SimHandModule* module) : module_(module) {}
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }
  pxcStatus Update() override;
  pxcI32 QueryNumberOfHands() const override { return static_cast<pxcI32>(records_.size()); }

  pxcStatus QueryHandData(AccessOrderType, pxcI32 index, IHand*& handData) const override {
    if (index < 0 || index >= QueryNumberOfHands()) return PXC_STATUS_PARAM_UNSUPPORTED;
    // Points into records_, so the hand is valid only until the next Update or the release of this
    // object. The cast is needed because the interface hands out a non-const pointer from a const
    // method.
    handData = const_cast<SimHandRecord*>(&records_[static_cast<std::size_t>(index)]);
    return PXC_STATUS_NO_ERROR;
  }

  pxcBool IsGestureFired(const pxcCHAR* name, GestureData& data) const override {
    for (const auto& h : results_.hands) {
      if (IsGestureFiredByHand(name, h.id, data)) return 1;
    }
    return 0;
  }

  // Fires only if the gesture was enabled when the snapshot was taken and the script gives it to
  // this hand in this frame. `data` is written only when the answer is 1.
  pxcBool IsGestureFiredByHand(const pxcCHAR* name, pxcUID id, GestureData& data) const override {
    if (name == nullptr || results_.gestures.count(name) == 0) return 0;
    for (const auto& h : results_.hands) {
      if (h.id != id) continue;
      for (const auto& g : h.gestures) {
        if (g.first != name) continue;
        data = GestureData{};
        data.handId = id;
        data.state = g.second;
        data.frameNumber = static_cast<pxcI32>(results_.frame);
        copy_text(data.name, g.first);
        return 1;
      }
    }
    return 0;
  }

 private:
  SimHandModule* module_;
  HandResults results_;
  std::vector<SimHandRecord> records_;
};

// The meeting point of two threads: the streaming thread publishes hands while the caller applies
// gestures and takes results. Its own mutex guards results_, and both writers change only their
// own part of it, so neither undoes the other's.
class SimHandModule : public PXCHandModule {
 public:
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override {}  // owned by its sense manager
  PXCHandConfiguration* CreateActiveConfiguration() override;
  PXCHandData* CreateOutput() override { return new SimHandData(this); }

  void publish(const HandFrame& hands, PXCSizeI32 depth, std::uint64_t frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.hands = hands;
    results_.depth = depth;
    results_.frame = frame;
  }
  void apply(const std::set<std::wstring>& gestures) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.gestures = gestures;
  }
  HandResults results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }

 private:
  std::mutex mutex_;
  HandResults results_;
};

pxcStatus SimHandData::Update() {
  results_ = module_->results();
  // Rebuilding the records ends the life of every hand handed out before.
  records_.clear();
  for (const auto& h : results_.hands) records_.emplace_back(h, results_.depth);
  return PXC_STATUS_NO_ERROR;
}

// Collects changes locally; nothing reaches the module before ApplyChanges. Each configuration
// starts empty, so applying a new one replaces the gestures of an earlier one instead of adding to
// them.
class SimHandConfiguration : public PXCHandConfiguration {
 public:
  explicit SimHandConfiguration(SimHandModule* module) : module_(module) {}
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }
  pxcStatus SetSmoothingValue(pxcF32 value) override {
    return value < 0 || value > 1 ? PXC_STATUS_PARAM_UNSUPPORTED : PXC_STATUS_NO_ERROR;
  }
  pxcStatus EnableStabilizer(pxcBool) override { return PXC_STATUS_NO_ERROR; }
  pxcStatus EnableGesture(const pxcCHAR* name, pxcBool continuous) override {
    if (name == nullptr) return PXC_STATUS_HANDLE_INVALID;
    gestures_.emplace_back(name, continuous != 0);
    return PXC_STATUS_NO_ERROR;
  }
  pxcStatus DisableAllGestures() override {
    gestures_.clear();
    return PXC_STATUS_NO_ERROR;
  }
  pxcStatus ApplyChanges() override {
    std::set<std::wstring> names;
    // The module needs only the set of names, which drops repeats. The list kept for tests retains
    // order, repeats and the continuous flag, which has no effect on when a gesture fires.
    for (const auto& g : gestures_) names.insert(g.first);
    module_->apply(names);
    World& w = world();
    // Taken after apply() has given up the module's mutex, so the two locks are never held
    // together here.
    std::lock_guard<std::mutex> lock(w.mutex);
    w.gestures = gestures_;
    return PXC_STATUS_NO_ERROR;
  }

 private:
  SimHandModule* module_;
  std::vector<std::pair<std::wstring, bool>> gestures_;
};

PXCHandConfiguration* SimHandModule::CreateActiveConfiguration() { return new SimHandConfiguration(this); }

// ---- sense manager ----------------------------------------------------------------------------

class SimCaptureManager : public PXCCaptureManager {
 public:
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override {}  // owned by its sense manager
  void FilterByDeviceInfo(PXCCapture::DeviceInfo* dinfo) override { filter_ = dinfo ? std::wstring(dinfo->did) : L""; }
  PXCCapture::Device* QueryDevice() override { return device_; }
  PXCSizeI32 QueryImageSize(PXCCapture::StreamType type) override {
    if (type == PXCCapture::STREAM_TYPE_COLOR) return geometry_.color;
    if (type == PXCCapture::STREAM_TYPE_DEPTH) return geometry_.depth;
    return PXCSizeI32{0, 0};
  }

  std::wstring filter_;
  // Owned by the sense manager and deleted in its Close, so a caller must neither release it nor
  // use it afterwards. Null while nothing is open.
  SimCaptureDevice* device_ = nullptr;
  Geometry geometry_;
};

// Half a frame of tolerance lets a request for 29.97 match a 30 frames profile.
bool same_rate(float a, float b) { return std::fabs(a - b) < 0.5f; }

// Only the minimum size is compared, and it must match exactly; a rate of 0 or less accepts any.
// The first match wins, so 640 x 480 at 30 on the default camera yields the YUY2 profile and not
// the RGB32 one behind it. The pointer is into `list`.
const StreamProfile* find_profile(const std::vector<StreamProfile>& list, const PXCSenseManager::StreamDesc& want) {
  for (const auto& p : list) {
    if (p.imageInfo.width == want.sizeMin.width && p.imageInfo.height == want.sizeMin.height &&
        (want.frameRate.min <= 0 || same_rate(p.frameRate.min, want.frameRate.min))) {
      return &p;
    }
  }
  return nullptr;
}

class SimSenseManager : public PXCSenseManager {
 public:
  ~SimSenseManager() override {
    // The streaming thread uses hand_, so it has to be stopped before the module is deleted.
    Close();
    delete hand_;
  }
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }

  PXCCaptureManager* QueryCaptureManager() override {
    pxcStatus status;
    return failed("QueryCaptureManager", &status) ? nullptr : &capture_;
  }

  // Only notes the wishes; Init matches them to profiles. Calls add up across streams, and a later
  // call for the same stream replaces the earlier one. Streams left at width 0 are passed over.
  pxcStatus EnableStreams(DataDesc* ddesc) override {
    if (ddesc == nullptr) return PXC_STATUS_HANDLE_INVALID;
    for (auto type : {PXCCapture::STREAM_TYPE_COLOR, PXCCapture::STREAM_TYPE_DEPTH}) {
      if ((*ddesc)[type].sizeMin.width > 0) wanted_[type] = (*ddesc)[type];
    }
    return PXC_STATUS_NO_ERROR;
  }

  pxcStatus EnableModule(pxcUID mid, PXCSession::ImplDesc*) override {
    if (mid != PXCHandModule::CUID) return PXC_STATUS_ITEM_UNAVAILABLE;
    // Enabling again keeps the existing module, so pointers to it stay valid.
    if (hand_ == nullptr) hand_ = new SimHandModule;
    return PXC_STATUS_NO_ERROR;
  }

  PXCBase* QueryModule(pxcUID mid) override { return mid == PXCHandModule::CUID ? hand_ : nullptr; }

  // Everything that can fail is done before the device is created, so a failed call leaves nothing
  // open. The order is: find a device, check it against the hand module, match the streams, then
  // open and tell the handler.
  pxcStatus Init(Handler* handler) override {
    pxcStatus status;
    if (failed("Init", &status)) return status;
    if (initialised_) return PXC_STATUS_EXEC_INPROGRESS;
    SimDevice device;
    pxcI32 didx = -1;
    {
      World& w = world();
      std::lock_guard<std::mutex> lock(w.mutex);
      for (const auto& m : w.modules) {
        if (m.fails) continue;
        // The test on didx ends the search at the first match. Modules marked as failing are
        // passed over, and an empty filter takes the first device of the first working module.
        for (std::size_t j = 0; j < m.devices.size() && didx < 0; ++j) {
          if (capture_.filter_.empty() || m.devices[j].did == capture_.filter_) {
            device = m.devices[j];
            didx = static_cast<pxcI32>(j);
          }
        }
      }
    }
    if (didx < 0) return PXC_STATUS_ITEM_UNAVAILABLE;
    // The two stereo models have no hand tracking, so Init fails if the hand module was enabled
    // before it.
    const bool no_hands = device.model == PXCCapture::DEVICE_MODEL_STEREO ||
                          device.model == PXCCapture::DEVICE_MODEL_STEREO_ENHANCED;
    if (hand_ != nullptr && no_hands) return PXC_STATUS_FEATURE_UNSUPPORTED;
    Geometry g = first_profiles(device);
    for (auto type : {PXCCapture::STREAM_TYPE_COLOR, PXCCapture::STREAM_TYPE_DEPTH}) {
      auto it = wanted_.find(type);
      if (it == wanted_.end()) continue;
      const StreamProfile* p = find_profile(type == PXCCapture::STREAM_TYPE_COLOR ? device.color : device.depth, it->second);
      if (p == nullptr) return PXC_STATUS_PARAM_UNSUPPORTED;
      chosen_[type] = *p;
      (type == PXCCapture::STREAM_TYPE_COLOR ? g.color : g.depth) = {p->imageInfo.width, p->imageInfo.height};
    }
    // A stream nobody asked for still gets the device's first profile, in line with the sizes
    // first_profiles put in g. Asking for depth alone therefore delivers colour as well.
    for (auto type : {PXCCapture::STREAM_TYPE_COLOR, PXCCapture::STREAM_TYPE_DEPTH}) {
      if (chosen_.count(type) == 0) {
        const auto& list = type == PXCCapture::STREAM_TYPE_COLOR ? device.color : device.depth;
        if (!list.empty()) chosen_[type] = list[0];
      }
    }
    capture_.device_ = new SimCaptureDevice(device, didx, g);
    capture_.geometry_ = g;
    handler_ = handler;
    initialised_ = true;
    {
      World& w = world();
      std::lock_guard<std::mutex> lock(w.mutex);
      ++w.open;
    }
    // Called on the caller's thread with no lock held and the device already open, so the handler
    // may query and set properties. Its answer is not used.
    if (handler_) handler_->OnConnect(capture_.device_, 1);
    return PXC_STATUS_NO_ERROR;
  }

  pxcStatus StreamFrames(pxcBool blocking) override {
    pxcStatus status;
    if (failed("StreamFrames", &status)) return status;
    if (!initialised_) return PXC_STATUS_DATA_NOT_INITIALIZED;
    // A thread that has not been joined counts as still streaming; Close has to join it before
    // streaming can start again.
    if (thread_.joinable()) return PXC_STATUS_EXEC_INPROGRESS;
    {
      World& w = world();
      std::lock_guard<std::mutex> lock(w.mutex);
      stop_ = false;
      ++w.streaming;  // counted from here, so that a test may run frames at once
    }
    // Frames run on this thread in both modes; a blocking call simply waits until it ends.
    thread_ = std::thread([this] { run(); });
    if (blocking) thread_.join();
    return PXC_STATUS_NO_ERROR;
  }

  void Close() override {
    World& w = world();
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      // Set under the mutex the streaming thread waits with; otherwise the thread could test the
      // flag, miss the notification and sleep on.
      stop_ = true;
      w.frames_changed.notify_all();
    }
    // A handler may call Close from the streaming thread itself, and a thread cannot join itself.
    // For other callers the join guarantees that no further event comes.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (initialised_) {
      // Comes after the join, because frame() reads the device. The flag makes a second Close,
      // such as the destructor's, harmless to the count of open managers.
      initialised_ = false;
      delete capture_.device_;
      capture_.device_ = nullptr;
      std::lock_guard<std::mutex> lock(w.mutex);
      --w.open;
    }
  }

 private:
  // With a script of 3 entries, frame 4 shows entry 1 when repeating and no hands otherwise. A
  // script that was set but is empty means no hands in any frame.
  HandFrame hands_for(const std::vector<HandFrame>& script, bool repeat, bool use_default, std::uint64_t n) const {
    if (use_default) return HandFrame{default_hand(n)};
    if (script.empty()) return {};
    if (n < script.size()) return script[n];
    return repeat ? script[n % script.size()] : HandFrame{};
  }

  void run() {
    World& w = world();
    std::vector<HandFrame> script;
    bool repeat, use_default;
    DepthSource depth_source;
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      // Script and depth source are copied once, so changes to them show only in the next
      // StreamFrames. Manual mode, in contrast, is read again for every frame.
      script = w.script;
      repeat = w.repeat;
      use_default = w.default_script;
      depth_source = w.depth;
    }
    // If the device offers no such stream, the lookup adds a zeroed profile, whose width 0 makes
    // frame() leave the picture out.
    const StreamProfile color = chosen_[PXCCapture::STREAM_TYPE_COLOR];
    const StreamProfile depth = chosen_[PXCCapture::STREAM_TYPE_DEPTH];
    // The colour rate paces both streams; 30 applies when it is not given.
    const float fps = color.frameRate.min > 0 ? color.frameRate.min : 30.0f;
    const auto start = Clock::now();
    for (std::uint64_t n = 0;; ++n) {
      bool manual;
      {
        std::unique_lock<std::mutex> lock(w.mutex);
        manual = w.manual;
        if (manual) {
          // Also wakes when manual mode is switched off, so a thread waiting for a request carries
          // on at its own pace.
          w.frames_changed.wait(lock, [&] { return stop_ || w.requested > 0 || !w.manual; });
          if (w.requested > 0) --w.requested;
        } else {
          // Due times count from the start and not from the previous frame, so delays do not add
          // up: at 30 frames a second frame 30 is due after exactly 1 second. A late frame goes
          // out at once.
          const auto due = start + std::chrono::microseconds(static_cast<long long>(n * 1e6 / fps));
          w.frames_changed.wait_until(lock, due, [&] { return stop_; });
        }
        if (stop_) break;
      }
      // Runs without the world's lock: it takes that lock itself to ask for the mirror, and
      // handlers may call the testing functions.
      frame(n, color, depth, hands_for(script, repeat, use_default, n), depth_source);
      if (manual) {
        std::lock_guard<std::mutex> lock(w.mutex);
        // Counted only after the handler has returned, so when run_frames reports success the
        // handler is done with those frames.
        ++w.completed;
        w.frames_changed.notify_all();
      }
    }
    std::lock_guard<std::mutex> lock(w.mutex);
    --w.streaming;
  }

  // Takes the hands by value because mirroring changes them: x = 0.75 becomes 0.25. One changed
  // list feeds both pictures and the hand results, which keeps the three consistent. A scripted
  // depth source is not mirrored.
  void frame(std::uint64_t n, const StreamProfile& color, const StreamProfile& depth, HandFrame hands,
             const DepthSource& depth_source) {
    if (capture_.device_ && capture_.device_->mirrored()) {
      for (auto& h : hands) h.x = 1.0f - h.x;
    }
    PXCCapture::Sample sample{};
    SimImage* c = nullptr;
    SimImage* d = nullptr;
    if (color.imageInfo.width > 0) {
      c = new SimImage(color.imageInfo.width, color.imageInfo.height, color.imageInfo.format);
      c->paint_color(hands);
      sample.color = c;
    }
    if (depth.imageInfo.width > 0) {
      // The image is always in 16-bit millimetres, whatever depth format the chosen profile names;
      // the profile gives only the size.
      d = new SimImage(depth.imageInfo.width, depth.imageInfo.height, PXCImage::PIXEL_FORMAT_DEPTH);
      d->paint_depth(hands, depth_source, n);
      sample.depth = d;
    }
    if (handler_) handler_->OnNewSample(PXCCapture::CUID, &sample);
    if (hand_ != nullptr) {
      // Published before the second event, so an Update made inside OnModuleProcessedFrame sees
      // the hands of this very frame, while one made in OnNewSample still gets the previous
      // frame's.
      hand_->publish(hands, PXCSizeI32{depth.imageInfo.width, depth.imageInfo.height}, n);
      if (handler_) handler_->OnModuleProcessedFrame(PXCHandModule::CUID, hand_, &sample);
    }
    // The images end here, so a handler must copy what it wants to keep beyond its call.
    if (c) c->Release();
    if (d) d->Release();
  }

  SimCaptureManager capture_;
  SimHandModule* hand_ = nullptr;
  // Not owned; it must stay alive until Close has returned.
  Handler* handler_ = nullptr;
  // What EnableStreams asked for, by stream; chosen_ holds the profiles Init settled on.
  std::map<PXCCapture::StreamType, StreamDesc> wanted_;
  std::map<PXCCapture::StreamType, StreamProfile> chosen_;
  bool initialised_ = false;
  bool stop_ = false;  // under the world's mutex
  std::thread thread_;
};

// Each object remembers its own state and starts on battery; the world keeps the last state set by
// any of them.
class SimPowerState : public PXCPowerState {
 public:
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }
  pxcStatus SetState(State state) override {
    state_ = state;
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.power_state = state;
    return PXC_STATUS_NO_ERROR;
  }
  State QueryState() override { return state_; }

 private:
  State state_ = STATE_BATTERY;
};

class SimSession : public PXCSession {
 public:
  void* QueryInstance(pxcUID cuid) override { return cuid == CUID ? this : nullptr; }
  void Release() override { delete this; }
  ImplVersion QueryVersion() override { return ImplVersion{1, 0}; }

  // Lists the capture modules only; sense managers and power states can be created but are not
  // found here. Callers raise idx from 0 until they get unavailable. A null template matches all,
  // and modules marked as failing are listed too, failing only when created.
  pxcStatus QueryImpl(ImplDesc* templat, pxcI32 idx, ImplDesc* desc) override {
    if (desc == nullptr) return PXC_STATUS_HANDLE_INVALID;
    const ImplDesc any{};
    const ImplDesc& t = templat ? *templat : any;
    std::vector<SimModule> modules;
    {
      World& w = world();
      std::lock_guard<std::mutex> lock(w.mutex);
      modules = w.modules;
    }
    pxcI32 k = 0;
    for (const auto& m : modules) {
      if ((t.group != IMPL_GROUP_ANY && t.group != IMPL_GROUP_SENSOR) ||
          (t.subgroup != IMPL_SUBGROUP_ANY && t.subgroup != IMPL_SUBGROUP_VIDEO_CAPTURE) || (t.iuid != 0 && t.iuid != m.iuid)) {
        continue;
      }
      // Counts matching modules only, so idx stays gapless under a filter: if just the first and
      // third match, idx 1 is the third.
      if (k++ != idx) continue;
      *desc = ImplDesc{};
      desc->group = IMPL_GROUP_SENSOR;
      desc->subgroup = IMPL_SUBGROUP_VIDEO_CAPTURE;
      desc->iuid = m.iuid;
      desc->version = m.version;
      desc->cuids[0] = PXCCapture::CUID;
      copy_text(desc->friendlyName, m.name);
      return PXC_STATUS_NO_ERROR;
    }
    return PXC_STATUS_ITEM_UNAVAILABLE;
  }

  // Tells the kinds apart by the implementation id: sense manager, power state, and otherwise a
  // capture module. The instance is null on every failure once the arguments have been accepted,
  // and the caller owns what it gets.
  pxcStatus CreateImpl(ImplDesc* desc, pxcUID cuid, void** instance) override {
    if (desc == nullptr || instance == nullptr) return PXC_STATUS_HANDLE_INVALID;
    *instance = nullptr;
    pxcStatus status;
    if (desc->iuid == PXCSenseManager::IUID) {
      if (failed("CreateImpl:sense_manager", &status)) return status;
      *instance = static_cast<PXCSenseManager*>(new SimSenseManager);
      return PXC_STATUS_NO_ERROR;
    }
    World& w = world();
    if (desc->iuid == PXCPowerState::IUID && (cuid == 0 || cuid == PXCPowerState::CUID)) {
      std::lock_guard<std::mutex> lock(w.mutex);
      if (!w.power) return PXC_STATUS_ITEM_UNAVAILABLE;
      *instance = static_cast<PXCPowerState*>(new SimPowerState);
      return PXC_STATUS_NO_ERROR;
    }
    // What is left can only be a capture module, so any other interface is refused before the
    // search.
    if (cuid != 0 && cuid != PXCCapture::CUID) return PXC_STATUS_ITEM_UNAVAILABLE;
    SimModule module;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      for (const auto& m : w.modules) {
        if (m.iuid == desc->iuid) {
          // Copied so that the lock can be given up before failed() takes it again.
          module = m;
          found = true;
          break;
        }
      }
    }
    if (!found) return PXC_STATUS_ITEM_UNAVAILABLE;
    if (failed("CreateImpl:capture", &status)) return status;
    if (module.fails) return PXC_STATUS_INIT_FAILED;
    *instance = static_cast<PXCCapture*>(new SimCapture(module));
    return PXC_STATUS_NO_ERROR;
  }
};

}  // namespace

PXCSession* PXCSession_Create() {
  pxcStatus status;
  // Asked before the lock is taken, as failed() takes it too. The caller cannot tell an injected
  // failure from a missing SDK: both give null.
  if (failed("PXCSession_Create", &status)) return nullptr;
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.sdk ? new SimSession : nullptr;
}

namespace platform::rssdk::testing {

PXCCapture::Device::StreamProfile profile(int width, int height, PXCImage::PixelFormat format, float fps,
                                          PXCCapture::Device::StreamOption options) {
  PXCCapture::Device::StreamProfile p{};
  p.imageInfo = PXCImage::ImageInfo{width, height, format, 0};
  p.frameRate = PXCRangeF32{fps, fps};
  p.options = options;
  return p;
}

// The order of the profiles matters: the first of each list is the default when a stream is not
// asked for, and of several with the same size and rate only the first is found by EnableStreams.
// The later ones can still be listed by index.
SimDevice simulated_camera() {
  SimDevice d;
  d.name = L"Simulated Depth Camera";
  d.did = L"SIM0001";
  d.model = PXCCapture::DEVICE_MODEL_SHORT_RANGE;
  d.color = {profile(640, 480, PXCImage::PIXEL_FORMAT_YUY2, 30), profile(1920, 1080, PXCImage::PIXEL_FORMAT_YUY2, 30),
             profile(640, 480, PXCImage::PIXEL_FORMAT_RGB32, 30)};
  d.depth = {profile(640, 480, PXCImage::PIXEL_FORMAT_DEPTH, 30), profile(320, 240, PXCImage::PIXEL_FORMAT_DEPTH, 60),
             profile(640, 480, PXCImage::PIXEL_FORMAT_DEPTH, 30, PXCCapture::Device::STREAM_OPTION_DEPTH_CONFIDENCE),
             profile(640, 480, PXCImage::PIXEL_FORMAT_DEPTH_RAW, 30)};
  using D = PXCCapture::Device;
  // {min, max, step, default, can be automatic, value, automatic}
  d.properties = {
      {D::PROPERTY_COLOR_EXPOSURE, {-10, 0, 1, -6, true, -6, true}},
      {D::PROPERTY_COLOR_BRIGHTNESS, {-64, 64, 1, 0, false, 0, false}},
      {D::PROPERTY_COLOR_CONTRAST, {0, 100, 1, 50, false, 50, false}},
      {D::PROPERTY_COLOR_SATURATION, {0, 100, 1, 64, false, 64, false}},
      {D::PROPERTY_COLOR_HUE, {-180, 180, 1, 0, false, 0, false}},
      {D::PROPERTY_COLOR_GAMMA, {100, 500, 1, 300, false, 300, false}},
      {D::PROPERTY_COLOR_WHITE_BALANCE, {2800, 6500, 10, 4600, true, 4600, true}},
      {D::PROPERTY_COLOR_SHARPNESS, {0, 100, 1, 50, false, 50, false}},
      {D::PROPERTY_COLOR_BACK_LIGHT_COMPENSATION, {0, 4, 1, 1, false, 1, false}},
      {D::PROPERTY_COLOR_GAIN, {0, 128, 1, 64, false, 64, false}},
      {D::PROPERTY_COLOR_POWER_LINE_FREQUENCY, {0, 2, 1, 1, true, 1, false}},
      {D::PROPERTY_DEPTH_CONFIDENCE_THRESHOLD, {0, 15, 1, 6, false, 6, false}},
      {D::PROPERTY_IVCAM_LASER_POWER, {0, 16, 1, 16, false, 16, false}},
      {D::PROPERTY_IVCAM_ACCURACY, {1, 3, 1, 2, false, 2, false}},
      {D::PROPERTY_IVCAM_FILTER_OPTION, {0, 7, 1, 5, false, 5, false}},
      {D::PROPERTY_IVCAM_MOTION_RANGE_TRADE_OFF, {0, 100, 1, 0, false, 0, false}},
      {D::PROPERTY_COLOR_EXPOSURE_PRIORITY, {0, 1, 1, 1, false, 1, false}},
  };
  return d;
}

SimModule simulated_module() {
  SimModule m;
  m.name = L"Simulated Depth Camera Capture";
  m.iuid = PXC_UID('S', 'I', 'M', 'C');
  m.version = PXCSession::ImplVersion{1, 0};
  m.devices = {simulated_camera()};
  return m;
}

// Puts back the settings and clears the records, but leaves the counts of streaming threads, open
// managers and completed frames alone, since running sense managers still keep them. The
// notification frees threads waiting in manual mode, which then stream at their own pace.
void reset() {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.sdk = true;
  w.power = true;
  w.modules = {simulated_module()};
  w.failures.clear();
  w.script.clear();
  w.repeat = true;
  w.default_script = true;
  w.depth = nullptr;
  w.uv = nullptr;
  w.manual = false;
  w.requested = 0;
  w.written.clear();
  w.written_auto.clear();
  w.gestures.clear();
  w.power_state = -1;
  w.frames_changed.notify_all();
}

// Affects later listings, creations and Inits; captures and devices that exist already work on
// their copies.
void set_modules(std::vector<SimModule> modules) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.modules = std::move(modules);
}

void set_sdk_installed(bool installed) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.sdk = installed;
}

void set_power_state_available(bool available) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.power = available;
}

// Replaces what was armed for the step instead of adding to it; a count of 0 or less disarms it.
// The name must equal the one the simulated call passes to failed(), otherwise the entry is never
// used.
void inject_failure(const std::string& step, pxcStatus status, int count) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.failures[step] = {status, count};
}

// Taken up when streaming starts, so it has to be set before StreamFrames. Once set, only reset()
// brings back the default hand.
void set_hand_script(std::vector<HandFrame> frames, bool repeat) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.script = std::move(frames);
  w.repeat = repeat;
  w.default_script = false;
}

void set_depth_source(DepthSource source) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.depth = std::move(source);
}

// Read at each QueryUVMap, so unlike the depth source it takes effect while streaming.
void set_uv_source(UvSource source) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.uv = std::move(source);
}

void set_manual_frames(bool manual) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.manual = manual;
  // Requests that were not served are dropped, so that they cannot run in a later manual phase.
  w.requested = 0;
  w.frames_changed.notify_all();
}

// Queues n frames and waits until they have been delivered: with 5 completed and n = 3 it waits
// for 8. Returns false at once when not in manual mode or nothing streams, and false after the
// time-out, in which case the requests stay queued. Several streaming managers share the n frames.
// Called from a handler, it would hold up the very thread it waits for.
bool run_frames(int n, std::chrono::milliseconds timeout) {
  World& w = world();
  std::unique_lock<std::mutex> lock(w.mutex);
  if (!w.manual || w.streaming == 0) return false;
  const long long target = w.completed + n;
  w.requested += n;
  w.frames_changed.notify_all();
  return w.frames_changed.wait_for(lock, timeout, [&] { return w.completed >= target; });
}

// Gives -1 when the property was not written since the last reset; the device's described value is
// not consulted.
float written_property(const std::wstring& did, PXCCapture::Device::Property property) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto it = w.written.find({did, property});
  return it == w.written.end() ? -1.0f : it->second;
}

// 1 for automatic, 0 for manual, -1 when the mode was not written since the last reset.
int written_property_auto(const std::wstring& did, PXCCapture::Device::Property property) {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto it = w.written_auto.find({did, property});
  return it == w.written_auto.end() ? -1 : (it->second ? 1 : 0);
}

// The list of the latest ApplyChanges from any configuration, in the order the gestures were
// enabled; it stays after the configuration is released.
std::vector<std::pair<std::wstring, bool>> enabled_gestures() {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.gestures;
}

int power_state() {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.power_state;
}

int open_sense_managers() {
  World& w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.open;
}

}  // namespace platform::rssdk::testing

namespace {
// Its constructor runs during static initialisation and plugs in the default camera, as a fresh
// World has no modules. world() creates its object on first use, so it does not matter which
// static object comes first.
struct Defaults {
  Defaults() { platform::rssdk::testing::reset(); }
} defaults;
}  // namespace
