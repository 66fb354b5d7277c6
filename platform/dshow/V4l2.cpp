// Capture nodes of V4L2, opened through libv4l2.
#include "platform/dshow/Internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::dshow::detail {
namespace {

// Maps the errors that callers can tell apart; the rest become E_FAIL. The argument must be the
// errno of the failed call, taken before another call can overwrite it.
HRESULT hr_from_errno(int e) {
  switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return E_DEVICE_NOT_CONNECTED;
    case EBUSY: return E_DEVICE_BUSY;
    case EACCES:
    case EPERM: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    case EINVAL: return E_INVALIDARG;
    case EIO: return E_DEVICE_NOT_FUNCTIONING;
    default: return E_FAIL;
  }
}

// Repeats a call that a signal interrupted. Other failures return a negative result with errno
// intact, which callers pass to hr_from_errno.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = v4l2().ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

// These wrappers exist because v4l2_open and v4l2_ioctl are variadic and do not fit the table's
// pointer types. Close-on-exec keeps child processes from inheriting the camera.
int system_open(const char* path, int flags) { return v4l2_open(path, flags | O_CLOEXEC); }
int system_ioctl(int fd, unsigned long request, void* arg) { return v4l2_ioctl(fd, request, arg); }
void* system_mmap(void* start, std::size_t length, int protection, int flags, int fd, std::int64_t offset) {
  return v4l2_mmap(start, length, protection, flags, fd, offset);
}
int system_poll(pollfd* fds, unsigned long count, int timeout_ms) { return ::poll(fds, count, timeout_ms); }

// Null until a table is set; v4l2() then falls back to the system's calls. Atomic because capture
// and monitor threads read it while it may be replaced.
std::atomic<const testing::V4l2Calls*> g_calls{nullptr};

// The subtype of a V4L2 pixel format, or GUID_NULL when it is not offered.
GUID subtype_of(std::uint32_t pixfmt) {
  switch (pixfmt) {
    case V4L2_PIX_FMT_YUYV: return MEDIASUBTYPE_YUY2;
    case V4L2_PIX_FMT_UYVY: return MEDIASUBTYPE_UYVY;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: return MEDIASUBTYPE_MJPG;
    case V4L2_PIX_FMT_NV12: return MEDIASUBTYPE_NV12;
    case V4L2_PIX_FMT_NV21: return MEDIASUBTYPE_NV21;
    // This format and the next differ in the order of their two chroma planes, so they must not be
    // swapped.
    case V4L2_PIX_FMT_YUV420: return MEDIASUBTYPE_I420;
    case V4L2_PIX_FMT_YVU420: return MEDIASUBTYPE_YV12;
    // Both names mean bytes in the order blue, green, red; the row order differs, and repack turns
    // it round.
    case V4L2_PIX_FMT_BGR24: return MEDIASUBTYPE_RGB24;
    default: return GUID_NULL;
  }
}

// A device that is a capture node with streaming (not a metadata or output node).
bool is_capture(const v4l2_capability& cap) {
  // The capabilities field describes the whole physical device, so a camera's metadata node would
  // pass for a capture node by it. When the driver fills device_caps, that field speaks for this
  // node alone.
  const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// UTF-8 (as drivers name their cards) to wide text; invalid bytes are skipped.
std::wstring widen(const char* text) {
  std::wstring w;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned c = *p++;
    // The lead byte tells how many continuation bytes follow, and the mask below keeps its payload
    // bits. Bytes C3 A9 give one continuation: C3 leaves 3, then 3 << 6 | 0x29 is 0xE9, the letter
    // é.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // A continuation byte without a lead byte is dropped.
    if (c >= 0x80 && more == 0) continue;
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    bool ok = true;
    for (; more > 0; --more, ++p) {
      // The offending byte is not consumed, so it is read next as a character of its own. This
      // also stops a truncated sequence at the terminating zero instead of running past it.
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = c << 6 | (*p & 0x3F);
    }
    // One wchar_t holds any code point on Linux, so no surrogate pairs are made.
    if (ok) w.push_back(static_cast<wchar_t>(c));
  }
  return w;
}


// Ties an interface property to the V4L2 control that holds its value and, where there is one, to
// the control that switches its automatic mode. auto_on and auto_off are the values written to
// that switch.
struct ControlMapping {
  std::uint32_t cid;
  std::uint32_t auto_cid;  // 0: no automatic mode
  std::int32_t auto_on;
  std::int32_t auto_off;
};

// Fills *m only when it returns true; callers must not read it otherwise.
bool mapping_of(bool camera, long property, ControlMapping* m) {
  if (camera) {
    switch (property) {
      case CameraControl_Pan: *m = {V4L2_CID_PAN_ABSOLUTE, 0, 0, 0}; return true;
      case CameraControl_Tilt: *m = {V4L2_CID_TILT_ABSOLUTE, 0, 0, 0}; return true;
      case CameraControl_Zoom: *m = {V4L2_CID_ZOOM_ABSOLUTE, 0, 0, 0}; return true;
      // The exposure switch is a menu, not a boolean: aperture priority lets the camera choose the
      // exposure time, and manual hands it back.
      case CameraControl_Exposure:
        *m = {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_MANUAL};
        return true;
      case CameraControl_Iris: *m = {V4L2_CID_IRIS_ABSOLUTE, 0, 0, 0}; return true;
      case CameraControl_Focus: *m = {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, 1, 0}; return true;
      default: return false;  // roll has no V4L2 control
    }
  }
  switch (property) {
    case VideoProcAmp_Brightness: *m = {V4L2_CID_BRIGHTNESS, 0, 0, 0}; return true;
    case VideoProcAmp_Contrast: *m = {V4L2_CID_CONTRAST, 0, 0, 0}; return true;
    case VideoProcAmp_Hue: *m = {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, 1, 0}; return true;
    case VideoProcAmp_Saturation: *m = {V4L2_CID_SATURATION, 0, 0, 0}; return true;
    case VideoProcAmp_Sharpness: *m = {V4L2_CID_SHARPNESS, 0, 0, 0}; return true;
    case VideoProcAmp_Gamma: *m = {V4L2_CID_GAMMA, 0, 0, 0}; return true;
    case VideoProcAmp_WhiteBalance:
      *m = {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, 1, 0};
      return true;
    case VideoProcAmp_BacklightCompensation: *m = {V4L2_CID_BACKLIGHT_COMPENSATION, 0, 0, 0}; return true;
    case VideoProcAmp_Gain: *m = {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, 1, 0}; return true;
    default: return false;  // colour enable has no V4L2 control
  }
}

// Exposure: the interface counts log2 seconds, V4L2 units of 100 microseconds.
bool is_exposure(bool camera, long property) { return camera && property == CameraControl_Exposure; }
// A value of 156 is 0.0156 s, whose log2 rounds to -6. Values below 1 count as 1, because the
// logarithm of zero or less is no usable number; that gives -13.
long exposure_to_log2(std::int32_t v) { return std::lround(std::log2(std::max(1, v) * 1e-4)); }
// The inverse: -6 gives 156.25, rounded to 156, which reads back as -6. Values between powers of
// two do not survive a round trip.
std::int32_t exposure_from_log2(long v) {
  return static_cast<std::int32_t>(std::lround(std::pow(2.0, static_cast<double>(v)) * 1e4));
}

// One open capture node. It owns the descriptor, the mapped buffers and the capture thread. start
// negotiates the format, maps and queues buffers and launches run on the thread; stop joins the
// thread and then gives the buffers back. The control methods use the same descriptor and do not
// depend on streaming.
class V4l2Source : public Source {
 public:
  // Takes over the descriptor; the caller must not close it afterwards.
  V4l2Source(int fd, std::vector<SourceFormat> formats) : fd_(fd), formats_(std::move(formats)) {}
  ~V4l2Source() override {
    // The thread and the mappings use the descriptor, so they must be gone before it is closed.
    stop();
    v4l2().close(fd_);
  }

  const std::vector<SourceFormat>& formats() const override { return formats_; }

  HRESULT start(const SourceFormat& format, FrameSink sink) override {
    // An earlier stream is ended first: its thread would clash with the new one, and a driver
    // refuses a format change while buffers are allocated.
    stop();
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.pixelformat = format.native;
    fmt.fmt.pix.width = static_cast<std::uint32_t>(format.width);
    // The height may be negative, as in a bitmap header where the sign gives the row order; V4L2
    // wants the magnitude.
    fmt.fmt.pix.height = static_cast<std::uint32_t>(std::abs(format.height));
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) return hr_from_errno(errno);
    // A driver may change the request to something it supports and still report success. Going on
    // would hand the sink frames of a size or format it does not expect.
    if (fmt.fmt.pix.pixelformat != format.native || static_cast<int>(fmt.fmt.pix.width) != format.width ||
        static_cast<int>(fmt.fmt.pix.height) != std::abs(format.height))
      return VFW_E_INVALIDMEDIATYPE;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The frame time is in units of 100 ns, so 333333 over 10000000 is about 30 frames a second.
    parm.parm.capture.timeperframe.numerator = static_cast<std::uint32_t>(format.avg_time_per_frame);
    parm.parm.capture.timeperframe.denominator = 10000000;
    xioctl(fd_, VIDIOC_S_PARM, &parm);  // a driver without frame-rate choice keeps its own

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0) return hr_from_errno(errno);
    // The driver writes back the number of buffers it granted, which may differ from the four
    // asked for.
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      // Fills in the length and offset that the mapping needs.
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) return fail_start(errno);
      void* p = v4l2().mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (p == MAP_FAILED) return fail_start(errno);
      // Stored before queueing, so that a failure there still unmaps it. Its position equals the
      // driver's buffer index, which run relies on.
      buffers_.push_back({p, buf.length});
      if (xioctl(fd_, VIDIOC_QBUF, &buf) < 0) return fail_start(errno);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return fail_start(errno);
    // An earlier stop leaves this true, and the new thread would then end at once.
    stopping_ = false;
    const std::uint32_t bpl = fmt.fmt.pix.bytesperline;
    // The thread gets its own copies of the format and the sink, so the caller's arguments need
    // not outlive this call.
    thread_ = std::thread([this, format, bpl, sink = std::move(sink)] { run(format, bpl, sink); });
    return S_OK;
  }

  void stop() override {
    // A thread that ended by itself after a device error is still joinable and is joined here too.
    // Once stop returns the sink is no longer called. It must not be called from within the sink,
    // where the thread would be joining itself.
    if (thread_.joinable()) {
      stopping_ = true;
      thread_.join();
    }
    release_buffers();
  }

  HRESULT get_range(bool camera, long property, long* min, long* max, long* step, long* def, long* caps) override {
    ControlMapping m;
    if (!mapping_of(camera, property, &m)) return E_PROP_ID_UNSUPPORTED;
    v4l2_queryctrl q{};
    q.id = m.cid;
    // A control that the driver lacks and one that it marks as disabled are answered alike.
    if (xioctl(fd_, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return E_PROP_ID_UNSUPPORTED;
    const bool exp = is_exposure(camera, property);
    if (min) *min = exp ? exposure_to_log2(q.minimum) : q.minimum;
    if (max) *max = exp ? exposure_to_log2(q.maximum) : q.maximum;
    // Exposure moves in whole powers of two, so the driver's linear step does not apply.
    if (step) *step = exp ? 1 : q.step;
    if (def) *def = exp ? exposure_to_log2(q.default_value) : q.default_value;
    // Manual (2) is always reported; automatic (1) is added when the driver has the switch, giving
    // 3.
    if (caps) *caps = 2 | (m.auto_cid && has_control(m.auto_cid) ? 1 : 0);
    return S_OK;
  }

  HRESULT set_control(bool camera, long property, long value, long flags) override {
    ControlMapping m;
    if (!mapping_of(camera, property, &m) || !has_control(m.cid)) return E_PROP_ID_UNSUPPORTED;
    // In automatic mode the value is ignored and just the switch is written.
    if (flags & 1) {
      if (!m.auto_cid || !has_control(m.auto_cid)) return E_INVALIDARG;
      return set(m.auto_cid, m.auto_on);
    }
    // The switch goes off before the value is written, because drivers may refuse a manual value
    // while the automatic mode is running.
    if (m.auto_cid && has_control(m.auto_cid)) {
      const HRESULT hr = set(m.auto_cid, m.auto_off);
      if (FAILED(hr)) return hr;
    }
    // V4L2 control values have 32 bits, while long has 64 on common Linux systems; the check keeps
    // the cast below from cutting the value.
    if (value < INT32_MIN || value > INT32_MAX) return E_INVALIDARG;
    return set(m.cid, is_exposure(camera, property) ? exposure_from_log2(value) : static_cast<std::int32_t>(value));
  }

  HRESULT get_control(bool camera, long property, long* value, long* flags) override {
    ControlMapping m;
    if (!mapping_of(camera, property, &m)) return E_PROP_ID_UNSUPPORTED;
    v4l2_control c{};
    c.id = m.cid;
    if (xioctl(fd_, VIDIOC_G_CTRL, &c) < 0) return E_PROP_ID_UNSUPPORTED;
    bool automatic = false;
    if (m.auto_cid) {
      v4l2_control a{};
      a.id = m.auto_cid;
      // Any setting other than the manual one counts as automatic, which covers the several
      // automatic entries of the exposure menu. If the switch cannot be read, the control is
      // reported as manual.
      if (xioctl(fd_, VIDIOC_G_CTRL, &a) == 0) automatic = a.value != m.auto_off;
    }
    if (value) *value = is_exposure(camera, property) ? exposure_to_log2(c.value) : c.value;
    if (flags) *flags = automatic ? 1 : 2;
    return S_OK;
  }

 private:
  // The length is kept because unmapping needs it.
  struct Mapped {
    void* data;
    std::size_t length;
  };

  bool has_control(std::uint32_t cid) {
    v4l2_queryctrl q{};
    q.id = cid;
    return xioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED);
  }

  HRESULT set(std::uint32_t cid, std::int32_t value) {
    v4l2_control c{};
    c.id = cid;
    c.value = value;
    return xioctl(fd_, VIDIOC_S_CTRL, &c) < 0 ? hr_from_errno(errno) : S_OK;
  }

  // The error is passed by value, since the cleanup makes system calls that may overwrite errno.
  HRESULT fail_start(int e) {
    release_buffers();
    return hr_from_errno(e);
  }

  void release_buffers() {
    // Makes repeated calls harmless, as when stop runs again from the destructor. The capture
    // thread must have ended by now, because it reads buffers_ without a lock.
    if (buffers_.empty()) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The order matters: streaming ends before the memory is unmapped, and the mappings go before
    // the buffers are freed.
    xioctl(fd_, VIDIOC_STREAMOFF, &type);
    for (const auto& b : buffers_) v4l2().munmap(b.data, b.length);
    buffers_.clear();
    v4l2_requestbuffers req{};
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The count left at zero asks the driver to free its buffers; while they exist, a later change
    // of format can be refused as busy.
    xioctl(fd_, VIDIOC_REQBUFS, &req);
  }

  // Copies a frame whose rows carry padding into the tight layout of its subtype.
  static void repack(const SourceFormat& f, std::uint32_t bpl, const std::uint8_t* src, std::vector<std::uint8_t>& out) {
    const int w = f.width, h = std::abs(f.height);
    out.resize(frame_bytes(f.subtype, w, h));
    // Copies rows of `row` bytes that start src_stride apart in the source and writes them without
    // gaps.
    auto copy_rows = [&](std::size_t dst_off, std::size_t src_off, std::size_t row, std::size_t src_stride, int rows) {
      for (int y = 0; y < rows; ++y) std::memcpy(&out[dst_off + y * row], src + src_off + y * src_stride, row);
    };
    const GUID& st = f.subtype;
    if (st == MEDIASUBTYPE_NV12 || st == MEDIASUBTYPE_NV21) {
      copy_rows(0, 0, w, bpl, h);
      // The interleaved chroma rows are as wide as the luma rows, at half the count. At 640 x 480
      // with a stride of 704, they are read from offset 337920 and written at 307200.
      copy_rows(static_cast<std::size_t>(w) * h, static_cast<std::size_t>(bpl) * h, w, bpl, h / 2);
    } else if (st == MEDIASUBTYPE_I420 || st == MEDIASUBTYPE_YV12) {
      copy_rows(0, 0, w, bpl, h);
      // Sizes of one chroma plane, tight and padded. For 640 x 480 with a stride of 704 they are
      // 76800 and 84480, which place the second plane after the first.
      const std::size_t q = static_cast<std::size_t>(w / 2) * (h / 2), sq = static_cast<std::size_t>(bpl / 2) * (h / 2);
      copy_rows(static_cast<std::size_t>(w) * h, static_cast<std::size_t>(bpl) * h, w / 2, bpl / 2, h / 2);
      copy_rows(static_cast<std::size_t>(w) * h + q, static_cast<std::size_t>(bpl) * h + sq, w / 2, bpl / 2, h / 2);
    } else if (st == MEDIASUBTYPE_RGB24) {  // V4L2 rows run top-down, the RGB24 layout bottom-up
      // The first source row lands in the last output row: with 480 rows, row 0 goes to row 479.
      for (int y = 0; y < h; ++y)
        std::memcpy(&out[static_cast<std::size_t>(h - 1 - y) * w * 3], src + static_cast<std::size_t>(y) * bpl, w * 3);
    } else {
      const std::size_t row = frame_bytes(st, w, 1);
      copy_rows(0, 0, row, bpl, h);
    }
  }

  // The capture thread's loop. It ends when stop asks for it or on a device error; in the latter
  // case frames simply cease and the sink is not told.
  void run(const SourceFormat format, std::uint32_t bpl, const FrameSink& sink) {
    const int w = format.width;
    const bool packed = format.subtype != MEDIASUBTYPE_MJPG;
    const std::size_t tight_row = frame_bytes(format.subtype, w, 1);
    // Compressed frames have no rows to repack, and RGB24 needs the flip even without padding. A
    // stride of 0 is taken as unstated. In planar formats the stride covers just a luma row, so
    // one equal to the width also counts as tight.
    const bool needs_repack = packed && (format.subtype == MEDIASUBTYPE_RGB24 || (bpl != 0 && bpl != tight_row &&
                                                                                  bpl != static_cast<std::uint32_t>(w)));
    std::vector<std::uint8_t> tight;
    REFERENCE_TIME first = -1;
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      // The timeout bounds how long an idle camera keeps stop waiting before the flag is checked
      // again.
      const int r = v4l2().poll(&p, 1, 100);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return;  // the device went away
      if (r == 0) continue;
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_, VIDIOC_DQBUF, &buf) < 0) {
        // The descriptor is non-blocking, so a wake-up without a finished frame ends here and is
        // not an error.
        if (errno == EAGAIN) continue;
        return;
      }
      const auto* data = static_cast<const std::uint8_t*>(buffers_[buf.index].data);
      // Seconds and microseconds become units of 100 ns: 2 s and 500 µs give 20005000.
      const REFERENCE_TIME t = static_cast<REFERENCE_TIME>(buf.timestamp.tv_sec) * 10000000 + buf.timestamp.tv_usec * 10;
      // Times count from the first frame taken from the driver, even if that frame is then dropped
      // as faulty; the first one delivered may therefore be later than 0.
      if (first < 0) first = t;
      // Damaged and empty frames are not delivered, but their buffer is still queued again below.
      if (!(buf.flags & V4L2_BUF_FLAG_ERROR) && buf.bytesused > 0) {
        if (needs_repack) {
          repack(format, bpl, data, tight);
          sink(tight.data(), tight.size(), t - first);
        } else {
          // The sink sees the driver's memory directly and must finish with it before returning,
          // because the buffer is then queued for refilling.
          sink(data, buf.bytesused, t - first);
        }
      }
      // Each buffer must go back, or the driver would run out of buffers to fill.
      if (xioctl(fd_, VIDIOC_QBUF, &buf) < 0) return;
    }
  }

  int fd_;
  std::vector<SourceFormat> formats_;
  // Indexed by the driver's buffer index.
  std::vector<Mapped> buffers_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

void add_intervals(int fd, std::uint32_t pixfmt, int w, int h, const GUID& st, std::vector<SourceFormat>& out) {
  std::vector<REFERENCE_TIME> times;
  v4l2_frmivalenum iv{};
  iv.pixel_format = pixfmt;
  iv.width = static_cast<std::uint32_t>(w);
  iv.height = static_cast<std::uint32_t>(h);
  auto to_time = [](const v4l2_fract& f) -> REFERENCE_TIME {
    // An interval of 1/30 gives 333333. A zero denominator gives 0, which the last loop filters
    // out.
    return f.denominator ? static_cast<REFERENCE_TIME>(f.numerator) * 10000000 / f.denominator : 0;
  };
  // The driver ends the list by failing the call for the first index past it.
  for (iv.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
    if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      times.push_back(to_time(iv.discrete));
    } else {
      // A range is reduced to its shortest and longest interval, or one if they are equal. It is
      // described by a single entry, hence the break.
      times.push_back(to_time(iv.stepwise.min));
      if (to_time(iv.stepwise.max) != times.back()) times.push_back(to_time(iv.stepwise.max));
      break;
    }
  }
  if (times.empty()) times.push_back(333333);  // a driver that states no rate: assume 30 a second
  for (REFERENCE_TIME t : times)
    if (t > 0) out.push_back(SourceFormat{st, w, h, t, FORMAT_VideoInfo, pixfmt});
}

// Walks formats, then the sizes of each, then the intervals of each size, and emits one
// SourceFormat per combination in the driver's order.
std::vector<SourceFormat> enumerate_formats(int fd) {
  std::vector<SourceFormat> out;
  v4l2_fmtdesc desc{};
  desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
    if (desc.flags & V4L2_FMT_FLAG_EMULATED) continue;  // libv4l2's conversions: the graph converts itself
    const GUID st = subtype_of(desc.pixelformat);
    if (st == GUID_NULL) continue;
    v4l2_frmsizeenum fs{};
    fs.pixel_format = desc.pixelformat;
    for (fs.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
      if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add_intervals(fd, desc.pixelformat, static_cast<int>(fs.discrete.width), static_cast<int>(fs.discrete.height), st, out);
        continue;
      }
      // A range of sizes: the common sizes that it holds.
      const auto& s = fs.stepwise;
      static const int kSizes[][2] = {{320, 240}, {640, 480}, {800, 600}, {1280, 720}, {1920, 1080}};
      for (const auto& size : kSizes) {
        const auto w = static_cast<std::uint32_t>(size[0]), h = static_cast<std::uint32_t>(size[1]);
        if (w < s.min_width || w > s.max_width || h < s.min_height || h > s.max_height) continue;
        // A size must lie on the driver's grid: with a minimum height of 120 and a step of 16, 720
        // is off by 8 and is skipped. A step of zero is not tested, as it would divide by zero.
        if ((s.step_width && (w - s.min_width) % s.step_width) || (s.step_height && (h - s.min_height) % s.step_height)) continue;
        add_intervals(fd, desc.pixelformat, size[0], size[1], st, out);
      }
      // One entry describes the whole range, so there is no next index to ask for.
      break;
    }
  }
  return out;
}

}  // namespace

const testing::V4l2Calls& v4l2() {
  static const testing::V4l2Calls system = testing::system_v4l2_calls();
  // Looked up on each call, so a newly set table takes effect from the next call on.
  const testing::V4l2Calls* set = g_calls.load();
  return set ? *set : system;
}

// The link under by-id that leads to the node (the same file), the first by name; "" when none.
std::string by_id_link(const std::string& folder, const std::string& node) {
  const std::string by_id = folder + "/v4l/by-id";
  struct stat node_stat;
  if (stat(node.c_str(), &node_stat) != 0) return {};
  std::string found;
  if (DIR* dir = opendir(by_id.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      const std::string link = by_id + "/" + e->d_name;
      struct stat s;
      // stat follows the link, so equal device and inode numbers mean that it leads to this node.
      // Directory order is arbitrary; keeping the smallest name makes the answer repeatable.
      if (stat(link.c_str(), &s) == 0 && s.st_dev == node_stat.st_dev && s.st_ino == node_stat.st_ino &&
          (found.empty() || link < found))
        found = link;
    }
    closedir(dir);
  }
  return found;
}

// Falls back to the node's own path, which may belong to another camera after replugging.
std::string stable_path(const std::string& folder, const std::string& node) {
  const std::string link = by_id_link(folder, node);
  return link.empty() ? node : link;
}

// The folder monitor asks this repeatedly to decide whether a new node can already be announced
// under its link.
bool has_stable_link(const std::string& folder, const std::string& node) { return !by_id_link(folder, node).empty(); }

// False also when the node cannot be opened yet, so the monitor can keep trying a fresh node until
// access is granted.
bool is_capture_node(const std::string& node) {
  const int fd = v4l2().open(node.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return false;
  v4l2_capability cap{};
  const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && is_capture(cap);
  v4l2().close(fd);
  return ok;
}

std::shared_ptr<Source> open_v4l2(const std::string& node, HRESULT* hr) {
  // *hr must point to storage; it is written on failure only.
  const int fd = v4l2().open(node.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    *hr = hr_from_errno(errno);
    return nullptr;
  }
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0 || !is_capture(cap)) {
    *hr = E_DEVICE_NOT_FUNCTIONING;
    v4l2().close(fd);
    return nullptr;
  }
  // The new source takes over the descriptor, which is why this path does not close it.
  return std::make_shared<V4l2Source>(fd, enumerate_formats(fd));
}

std::vector<DeviceEntry> list_v4l2_devices(const std::string& folder) {
  std::vector<DeviceEntry> entries;
  if (folder.empty()) return entries;
  std::vector<std::pair<int, std::string>> nodes;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      int n;
      char rest;
      // The trailing %c detects leftovers: "video0" converts one item and is kept, while "video0x"
      // converts two and is rejected.
      if (std::sscanf(e->d_name, "video%d%c", &n, &rest) == 1) nodes.emplace_back(n, folder + "/" + e->d_name);
    }
    closedir(dir);
  }
  // Sorting by the parsed number puts video2 before video10, which a sort by name would not.
  std::sort(nodes.begin(), nodes.end());
  for (const auto& [number, node] : nodes) {
    const int fd = v4l2().open(node.c_str(), O_RDWR | O_NONBLOCK);
    // A node that cannot be opened is left out of the list without an error.
    if (fd < 0) continue;
    v4l2_capability cap{};
    const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && is_capture(cap);
    v4l2().close(fd);
    if (!ok) continue;
    const std::string path = stable_path(folder, node);
    // The entry carries the stable path as its identity, while its opener holds a copy of the node
    // path and opens the device afresh when called. The descriptor used for listing is already
    // closed.
    entries.push_back(DeviceEntry{widen(path.c_str()), widen(reinterpret_cast<const char*>(cap.card)),
                                  [node](HRESULT* hr) { return open_v4l2(node, hr); }});
  }
  return entries;
}

}  // namespace platform::dshow::detail

namespace platform::dshow::testing {

V4l2Calls system_v4l2_calls() {
  // v4l2_close and v4l2_munmap have fixed parameters and fit the table directly.
  return V4l2Calls{detail::system_open, v4l2_close, detail::system_ioctl, detail::system_mmap, v4l2_munmap, detail::system_poll};
}

void set_v4l2_calls(const V4l2Calls& calls) {
  // Every table set is kept for the process's life: a thread may still read the one it had.
  static std::mutex mutex;
  // A deque does not move its elements when one is added at the end, so pointers handed out
  // earlier stay valid; a vector would break them.
  static std::deque<V4l2Calls> tables;
  std::lock_guard<std::mutex> lock(mutex);
  tables.push_back(calls);
  // Published after the table is complete, so that a reader never sees it half written.
  detail::g_calls.store(&tables.back());
}

}  // namespace platform::dshow::testing
