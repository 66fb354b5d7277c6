/*
 * Plays one V4L2 webcam inside the process by replacing the capture layer's system calls while a
 * ScriptedWebcam lives. The device node is a plain file whose presence and mode bits decide
 * whether an open succeeds; the descriptor handed out is an eventfd that keys a Handle with its
 * own format, buffers and frame clock. A client then runs the usual sequence: set a format,
 * request, map and queue buffers, stream on, poll and dequeue. Calls on other descriptors go to
 * the system. Locks are taken in one order, g_mutex before the camera's mutex.
 */
#include "support/ScriptedWebcam.h"

#include "platform/dshow/Internal.h"
#include "platform/dshow/Testing.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace yoreva::testing {
namespace {

namespace layer = platform::dshow;
using Clock = std::chrono::steady_clock;

struct Mode {
  std::uint32_t pixfmt;
  std::uint32_t width, height;
  std::uint32_t fps;
};
// As a common USB 2 webcam offers them: full HD only slowly uncompressed.
const Mode kModes[] = {{V4L2_PIX_FMT_YUYV, 640, 480, 30}, {V4L2_PIX_FMT_YUYV, 1920, 1080, 5}, {V4L2_PIX_FMT_MJPEG, 1280, 720, 30}};
const std::uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
// An offset divided by this gives the buffer's index, so it must exceed the largest buffer:
// 1920x1080 YUYV takes 4147200 bytes, below 16777216. Buffer 2 sits at 33554432.
constexpr std::uint32_t kBufferStride = 1u << 24;  // mmap offsets of the buffers

struct Control {
  std::uint32_t id;
  std::int32_t min, max, step, def;
  std::int32_t value;
};

// The vector's memory is what camera_mmap hands out, so resizing or replacing it ends the client's
// mapping. While queued is true the camera may fill it; a dequeue gives it back to the client.
struct Buffer {
  std::vector<std::uint8_t> data;
  bool queued = false;
  std::uint32_t used = 0;
};

// State of one open descriptor. next is when the coming frame is due, and frame is encoded at the
// first dequeue and kept until the mode changes, as the picture never moves.
struct Handle {
  const Mode* mode = &kModes[0];
  std::vector<Buffer> buffers;
  bool streaming = false;
  Clock::time_point next;
  std::uint32_t sequence = 0;
  std::vector<std::uint8_t> frame;  // the picture in the mode's encoding
};

struct Camera {
  std::mutex mutex;
  std::string folder;
  bool plugged = false;
  std::map<int, Handle> handles;
  std::vector<Control> controls;
  std::atomic<int> frames{0};
};

std::mutex g_mutex;
Camera* g_camera = nullptr;  // under g_mutex while it changes
// Takes the calls meant for other descriptors, and is what the destructor puts back.
const layer::testing::V4l2Calls g_system = layer::testing::system_v4l2_calls();

// Each row is id, minimum, maximum, step, default and current value, so a new camera starts at its
// defaults.
std::vector<Control> default_controls() {
  return {{V4L2_CID_BRIGHTNESS, -64, 64, 1, 0, 0},          {V4L2_CID_CONTRAST, 0, 95, 1, 32, 32},
          {V4L2_CID_SATURATION, 0, 100, 1, 64, 64},         {V4L2_CID_GAIN, 0, 255, 1, 0, 0},
          {V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1, 1},     {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4600, 4600},
          {V4L2_CID_EXPOSURE_AUTO, 0, 3, 1, 3, 3},          {V4L2_CID_EXPOSURE_ABSOLUTE, 3, 2047, 1, 250, 250},
          {V4L2_CID_FOCUS_AUTO, 0, 1, 1, 1, 1},             {V4L2_CID_FOCUS_ABSOLUTE, 0, 250, 5, 0, 0}};
}

std::string node_of(const Camera& c) { return c.folder + "/video0"; }

// Paints the upper half in kTop and the lower in kBottom, swapping RGB to the BGR the encoder
// takes. At 480 rows, row 239 is the last of the top colour.
std::vector<std::uint8_t> picture(const Mode& m) {
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(m.width) * m.height * 3);
  for (std::uint32_t y = 0; y < m.height; ++y) {
    const unsigned char* rgb = y < m.height / 2 ? ScriptedWebcam::kTop : ScriptedWebcam::kBottom;
    for (std::uint32_t x = 0; x < m.width; ++x) {
      std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * m.width + x) * 3];
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
    }
  }
  std::vector<std::uint8_t> out;
  layer::detail::encode_from_bgr(m.pixfmt == V4L2_PIX_FMT_MJPEG ? layer::MEDIASUBTYPE_MJPG : layer::MEDIASUBTYPE_YUY2,
                                 static_cast<int>(m.width), static_cast<int>(m.height), bgr.data(), out);
  return out;
}

// YUYV has exactly two bytes per pixel, 614400 for 640x480. For MJPEG this is room rather than a
// length, 1382400 for 1280x720; the dequeue reports the bytes really used.
std::uint32_t image_size(const Mode& m) {
  return m.pixfmt == V4L2_PIX_FMT_YUYV ? m.width * m.height * 2 : m.width * m.height * 3 / 2;
}

const Mode* find_mode(std::uint32_t pixfmt, std::uint32_t w, std::uint32_t h) {
  for (const Mode& m : kModes)
    if (m.pixfmt == pixfmt && m.width == w && m.height == h) return &m;
  return nullptr;
}

void fill_format(const Mode& m, v4l2_format* f) {
  f->fmt.pix.pixelformat = m.pixfmt;
  f->fmt.pix.width = m.width;
  f->fmt.pix.height = m.height;
  f->fmt.pix.field = V4L2_FIELD_NONE;
  f->fmt.pix.bytesperline = m.pixfmt == V4L2_PIX_FMT_YUYV ? m.width * 2 : 0;
  f->fmt.pix.sizeimage = image_size(m);
}

int fail(int e) {
  errno = e;
  return -1;
}

int camera_open(const char* path, int flags) {
  std::lock_guard<std::mutex> guard(g_mutex);
  Camera* c = g_camera;
  if (!c || path != node_of(*c)) return g_system.open(path, flags);
  std::lock_guard<std::mutex> lock(c->mutex);
  struct stat st;
  // The mode bits are read instead of trying an open, because root would get past a node without
  // read permission and the test would never see EACCES.
  if (::stat(path, &st) != 0) return fail(ENOENT);
  if ((st.st_mode & 0444) == 0) return fail(EACCES);  // udev has not granted access yet
  if (!c->plugged) return fail(ENODEV);
  // An eventfd reserves a real descriptor number, so it cannot collide with another file of the
  // process while the handle is open.
  const int fd = ::eventfd(0, EFD_CLOEXEC);
  if (fd < 0) return -1;
  c->handles[fd] = Handle{};
  return fd;
}

// The camera's handle for fd, with the camera locked; null for other descriptors.
Handle* handle_of(Camera* c, int fd) {
  auto it = c->handles.find(fd);
  return it == c->handles.end() ? nullptr : &it->second;
}

// Does not look at plugged, so a client can still let go of a camera that went. Erasing the handle
// frees its buffers, and with them the pointers camera_mmap gave out.
int camera_close(int fd) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (Camera* c = g_camera) {
    std::lock_guard<std::mutex> lock(c->mutex);
    if (c->handles.erase(fd)) return ::close(fd);
  }
  return g_system.close(fd);
}

int control_ioctl(Camera* c, unsigned long request, void* arg) {
  if (request == VIDIOC_QUERYCTRL) {
    auto* q = static_cast<v4l2_queryctrl*>(arg);
    for (const Control& k : c->controls) {
      if (k.id != q->id) continue;
      // A range of 0 to 1 makes a switch, as for automatic focus; automatic exposure runs from 0
      // to 3 and is reported as an integer.
      q->type = k.max == 1 && k.min == 0 ? V4L2_CTRL_TYPE_BOOLEAN : V4L2_CTRL_TYPE_INTEGER;
      q->minimum = k.min;
      q->maximum = k.max;
      q->step = k.step;
      q->default_value = k.def;
      q->flags = 0;
      return 0;
    }
    return fail(EINVAL);
  }
  auto* ctrl = static_cast<v4l2_control*>(arg);
  for (Control& k : c->controls) {
    if (k.id != ctrl->id) continue;
    if (request == VIDIOC_G_CTRL) {
      ctrl->value = k.value;
      return 0;
    }
    // Brightness 65 is refused since its maximum is 64. The step is not checked: a value between
    // two steps is stored as given.
    if (ctrl->value < k.min || ctrl->value > k.max) return fail(ERANGE);
    k.value = ctrl->value;
    return 0;
  }
  return fail(EINVAL);
}

int camera_ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard<std::mutex> guard(g_mutex);
  Camera* c = g_camera;
  if (!c) return g_system.ioctl(fd, request, arg);
  std::lock_guard<std::mutex> lock(c->mutex);
  Handle* h = handle_of(c, fd);
  if (!h) return g_system.ioctl(fd, request, arg);
  // Comes before the switch so that after unplug() every request on an open handle fails alike,
  // stopping the stream included.
  if (!c->plugged) return fail(ENODEV);
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(arg);
      std::memset(cap, 0, sizeof *cap);
      std::strcpy(reinterpret_cast<char*>(cap->driver), "uvcvideo");
      std::strcpy(reinterpret_cast<char*>(cap->card), ScriptedWebcam::kCard);
      std::strcpy(reinterpret_cast<char*>(cap->bus_info), "usb-0000:00:14.0-1");
      cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
      cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* d = static_cast<v4l2_fmtdesc*>(arg);
      if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= 2) return fail(EINVAL);
      d->pixelformat = kFormats[d->index];
      d->flags = d->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
      std::strcpy(reinterpret_cast<char*>(d->description), d->index == 0 ? "YUYV 4:2:2" : "Motion-JPEG");
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* s = static_cast<v4l2_frmsizeenum*>(arg);
      std::uint32_t n = 0;
      for (const Mode& m : kModes) {
        if (m.pixfmt != s->pixel_format) continue;
        // n counts modes of the asked format alone. For YUYV and index 1, the first match raises n
        // to 1 and is skipped, and 1920x1080 answers; index 2 runs out and EINVAL ends the
        // client's enumeration.
        if (n++ != s->index) continue;
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = m.width;
        s->discrete.height = m.height;
        return 0;
      }
      return fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* i = static_cast<v4l2_frmivalenum*>(arg);
      const Mode* m = find_mode(i->pixel_format, i->width, i->height);
      if (!m || i->index != 0) return fail(EINVAL);
      i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      i->discrete = v4l2_fract{1, m->fps};
      return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      if (request == VIDIOC_G_FMT) {
        fill_format(*h->mode, f);
        return 0;
      }
      if (h->streaming && request == VIDIOC_S_FMT) return fail(EBUSY);
      // Only an exact match is kept. Asking for 1280x720 YUYV finds none and gets 640x480 YUYV, so
      // the client must read back what was written into its struct.
      const Mode* m = find_mode(f->fmt.pix.pixelformat, f->fmt.pix.width, f->fmt.pix.height);
      if (!m) m = &kModes[0];  // as drivers do: the nearest they have
      fill_format(*m, f);
      if (request == VIDIOC_S_FMT && h->mode != m) {
        h->mode = m;
        // The cached picture is in the old size and encoding; the next dequeue makes a new one.
        h->frame.clear();
      }
      return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto* p = static_cast<v4l2_streamparm*>(arg);
      p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      // The rate follows from the mode, so a rate set by the client is overwritten with the real
      // one.
      p->parm.capture.timeperframe = v4l2_fract{1, h->mode->fps};
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      if (r->memory != V4L2_MEMORY_MMAP || h->streaming) return fail(r->memory != V4L2_MEMORY_MMAP ? EINVAL : EBUSY);
      // The client must read the count back, as it may get fewer than it asked for. A count of 0
      // drops the buffers, after which streaming cannot start.
      r->count = std::min<std::uint32_t>(r->count, 4);
      h->buffers.assign(r->count, Buffer{});
      // Sized for the mode of this moment, so the format has to be set before the buffers are
      // requested.
      for (Buffer& b : h->buffers) b.data.resize(image_size(*h->mode));
      return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->index >= h->buffers.size()) return fail(EINVAL);
      b->length = static_cast<std::uint32_t>(h->buffers[b->index].data.size());
      b->m.offset = b->index * kBufferStride;
      if (request == VIDIOC_QBUF) h->buffers[b->index].queued = true;
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (!h->streaming) return fail(EINVAL);
      // Never blocks: a client that comes before the frame is due gets EAGAIN and is expected to
      // poll.
      if (Clock::now() < h->next) return fail(EAGAIN);
      for (std::uint32_t i = 0; i < h->buffers.size(); ++i) {
        Buffer& buf = h->buffers[i];
        if (!buf.queued) continue;
        if (h->frame.empty()) h->frame = picture(*h->mode);
        const std::size_t n = std::min(h->frame.size(), buf.data.size());
        std::memcpy(buf.data.data(), h->frame.data(), n);
        buf.used = static_cast<std::uint32_t>(n);
        buf.queued = false;
        b->index = i;
        b->bytesused = buf.used;
        b->length = static_cast<std::uint32_t>(buf.data.size());
        b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE;
        b->sequence = h->sequence++;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        b->timestamp.tv_sec = now.tv_sec;
        b->timestamp.tv_usec = now.tv_nsec / 1000;
        // Counts on from the due time rather than from now, so a late client does not slow the
        // rate. At 30 fps the step is 33333 microseconds.
        h->next += std::chrono::microseconds(1000000 / h->mode->fps);
        ++c->frames;
        return 0;
      }
      return fail(EAGAIN);
    }
    case VIDIOC_STREAMON:
      if (h->buffers.empty()) return fail(EINVAL);
      h->streaming = true;
      // The first frame comes one period after the start, 200 ms at 5 fps.
      h->next = Clock::now() + std::chrono::microseconds(1000000 / h->mode->fps);
      return 0;
    case VIDIOC_STREAMOFF:
      h->streaming = false;
      // The buffers return to the client, which must queue them again before a restarted stream
      // can deliver.
      for (Buffer& b : h->buffers) b.queued = false;
      return 0;
    case VIDIOC_QUERYCTRL:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
      return control_ioctl(c, request, arg);
    default:
      return fail(ENOTTY);
  }
}

void* camera_mmap(void* start, std::size_t length, int protection, int flags, int fd, std::int64_t offset) {
  std::lock_guard<std::mutex> guard(g_mutex);
  Camera* c = g_camera;
  if (c) {
    std::lock_guard<std::mutex> lock(c->mutex);
    if (Handle* h = handle_of(c, fd)) {
      const std::size_t index = static_cast<std::size_t>(offset) / kBufferStride;
      if (index >= h->buffers.size() || length > h->buffers[index].data.size()) {
        errno = EINVAL;
        return MAP_FAILED;
      }
      // Nothing is mapped: the client writes and reads the vector itself, which is why
      // camera_munmap has to recognise this address and leave it alone.
      return h->buffers[index].data.data();
    }
  }
  return g_system.mmap(start, length, protection, flags, fd, offset);
}

int camera_munmap(void* start, std::size_t length) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (Camera* c = g_camera) {
    std::lock_guard<std::mutex> lock(c->mutex);
    for (const auto& [fd, h] : c->handles)
      for (const Buffer& b : h.buffers)
        if (b.data.data() == start) return 0;
  }
  return g_system.munmap(start, length);
}

// Waits for the next frame of a streaming handle (within the timeout), as the driver's queue
// would; a camera that went answers at once with an error.
int camera_poll(pollfd* fds, unsigned long count, int timeout_ms) {
  // Copied out under the locks so that the wait below runs without them and the other calls,
  // unplug() among them, can go on meanwhile.
  Clock::time_point due{};
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    Camera* c = g_camera;
    if (!c || count != 1) return g_system.poll(fds, count, timeout_ms);
    std::lock_guard<std::mutex> lock(c->mutex);
    Handle* h = handle_of(c, fds[0].fd);
    if (!h) return g_system.poll(fds, count, timeout_ms);
    if (!c->plugged) {
      fds[0].revents = POLLERR;
      return 1;
    }
    if (!h->streaming) {
      fds[0].revents = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, timeout_ms)));
      return 0;
    }
    due = h->next;
  }
  const auto limit = Clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
  // Wakes at whichever comes first. With a frame due in 33 ms and a timeout of 10 ms it returns 0
  // after 10.
  std::this_thread::sleep_until(std::min(due, limit));
  fds[0].revents = Clock::now() >= due ? POLLIN : 0;
  return fds[0].revents ? 1 : 0;
}

}  // namespace

// The camera starts unplugged, and is in place before the calls are switched over to it. g_camera
// holds one, so let one ScriptedWebcam end before making the next.
ScriptedWebcam::ScriptedWebcam(std::string folder) : folder_(std::move(folder)) {
  auto* c = new Camera;
  c->folder = folder_;
  c->controls = default_controls();
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_camera = c;
  }
  layer::testing::set_v4l2_calls({camera_open, camera_close, camera_ioctl, camera_mmap, camera_munmap, camera_poll});
}

// Clients must be done by now: descriptors still open are closed here and their buffers go with
// the camera.
ScriptedWebcam::~ScriptedWebcam() {
  layer::testing::set_v4l2_calls(g_system);
  Camera* c;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    c = g_camera;
    g_camera = nullptr;
  }
  for (const auto& [fd, h] : c->handles) ::close(fd);
  delete c;
}

std::string ScriptedWebcam::node() const { return folder_ + "/video0"; }
std::string ScriptedWebcam::link() const { return folder_ + "/v4l/by-id/" + kLinkName; }

void ScriptedWebcam::plug(bool readable, bool link) {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    std::lock_guard<std::mutex> lock(g_camera->mutex);
    // Set before the node appears, so that whoever sees the file and opens it does not meet
    // ENODEV.
    g_camera->plugged = true;
  }
  // Made with its mode, as udev's node is: not readable for a moment before the chmod.
  const int fd = ::open(node().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, readable ? 0644 : 0);
  if (fd >= 0) ::close(fd);
  ::chmod(node().c_str(), readable ? 0644 : 0);
  // Last, so the link never points at a node that is not there yet.
  if (link) add_link();
}

void ScriptedWebcam::make_readable() { ::chmod(node().c_str(), 0644); }

// The target is relative to v4l/by-id, so two steps up lead to the folder's video0. Results are
// ignored because directories from an earlier plug may exist.
void ScriptedWebcam::add_link() {
  ::mkdir((folder_ + "/v4l").c_str(), 0755);
  ::mkdir((folder_ + "/v4l/by-id").c_str(), 0755);
  (void)!::symlink("../../video0", link().c_str());
}

// Handles stay in the map until their descriptors are closed, and control values outlast a replug.
void ScriptedWebcam::unplug() {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    std::lock_guard<std::mutex> lock(g_camera->mutex);
    g_camera->plugged = false;
  }
  ::unlink(link().c_str());
  ::unlink(node().c_str());
}

// Frames dequeued through all handles since construction; unplugging does not reset the count.
int ScriptedWebcam::frames() const {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_camera->frames.load();
}

// A handle that was streaming when the camera was unplugged still counts until it is closed, since
// stopping it fails meanwhile.
bool ScriptedWebcam::streaming() const {
  std::lock_guard<std::mutex> guard(g_mutex);
  std::lock_guard<std::mutex> lock(g_camera->mutex);
  for (const auto& [fd, h] : g_camera->handles)
    if (h.streaming) return true;
  return false;
}

}  // namespace yoreva::testing
