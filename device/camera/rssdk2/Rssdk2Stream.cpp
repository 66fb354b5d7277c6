/*
 * Keeps a camera pipeline running from constructor to destructor, with one capture thread
 * delivering its frames. run() loops until running_ is cleared or the camera is lost. mutex_
 * guards running_, callback_ and orientation_ and is held during the callbacks, so a receiver must
 * not call SetCallback or SetMirror from inside one: the mutex is not recursive. The depth range
 * is atomic and needs no lock.
 */
#include "device/camera/rssdk2/Rssdk2Stream.h"

#include "common/logger/Logger.h"
#include "device/camera/DepthRangeMask.h"

#include <cmath>
#include <cstring>

namespace yoreva::device::camera::rssdk2 {
namespace {

constexpr unsigned kFrameTimeoutMs = 5000;

// The colour code of a library format, 0 for a format that is not passed on.
int color_code(rs2_format format) {
  switch (format) {
    case RS2_FORMAT_YUYV: return static_cast<int>(VideoFormat::YUY2);
    case RS2_FORMAT_RGB8: return static_cast<int>(VideoFormat::RGB24);
    case RS2_FORMAT_BGR8: return static_cast<int>(VideoFormat::BGR24);
    case RS2_FORMAT_RGBA8: return static_cast<int>(VideoFormat::RGBA32);
    case RS2_FORMAT_BGRA8: return static_cast<int>(VideoFormat::BGRA32);
    default: return 0;
  }
}

}  // namespace

Rssdk2Stream::Rssdk2Stream(rs2::device device, const Rssdk2ColorInfo& color, const Rssdk2DepthInfo& depth)
    : device_(std::move(device)), pipeline_(std::make_shared<rs2::pipeline>(rs2::context())), align_(RS2_STREAM_COLOR) {
  rs2::config config;
  // The pipeline has a context of its own, so the camera is named to it by serial number.
  config.enable_device(device_.get_info(RS2_CAMERA_INFO_SERIAL_NUMBER));
  // The index -1 leaves the choice of stream index to the library.
  config.enable_stream(RS2_STREAM_COLOR, -1, color.width, color.height, static_cast<rs2_format>(color.format), color.fps);
  config.enable_stream(RS2_STREAM_DEPTH, -1, depth.width, depth.height, static_cast<rs2_format>(depth.format), depth.fps);
  rs2::pipeline_profile profile = pipeline_->start(config);
  // The pipeline is already started, and a constructor that throws gets no destructor call, so it
  // must be stopped here.
  try {
    for (const rs2::stream_profile& s : profile.get_streams()) {
      if (s.stream_type() == RS2_STREAM_COLOR) {
        const auto v = s.as<rs2::video_stream_profile>();
        color_width_ = v.width();
        color_height_ = v.height();
      } else if (s.stream_type() == RS2_STREAM_DEPTH) {
        const auto v = s.as<rs2::video_stream_profile>();
        depth_width_ = v.width();
        depth_height_ = v.height();
        depth_scale_ = device_.first<rs2::depth_sensor>().get_depth_scale();
      }
    }
  } catch (...) {
    // A failure while stopping is swallowed so that the first error is the one rethrown.
    try {
      pipeline_->stop();  // nothing is left running
    } catch (const std::exception&) {
    }
    throw;
  }
  // The negated test also catches NaN, and 0 when no depth stream was reported.
  if (!(depth_scale_ > 0.0f) || !std::isfinite(depth_scale_)) depth_scale_ = 0.001f;
  running_ = true;
  // Started in the body, after the sizes and the scale are set: run() reads them without further
  // setup, and it uses members declared after thread_, which do not exist yet in the initialiser
  // list.
  thread_ = std::thread([this] { run(); });
  status_ = CameraDeviceStatus{1, 0, 0};
}

Rssdk2Stream::~Rssdk2Stream() {
  bool was_running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was_running = running_;
    running_ = false;
  }
  // Joined without the mutex, since run() needs it to see the cleared flag. A thread that ended by
  // itself leaves running_ true, so it is joined here as well.
  if (was_running && thread_.joinable()) thread_.join();
  try {
    pipeline_->stop();
  } catch (const std::runtime_error& e) {
    LOG(log::Error, "Rssdk2 frame error: %s", e.what());
  }
}

void Rssdk2Stream::SetCallback(std::shared_ptr<CameraCallbackInterface> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Depth is aligned to colour: both have the colour size.
  const cv::Size size(color_width_, color_height_);
  // The receiver hears the size before callback_ is set, hence before its first frame. As frames
  // are delivered under the same mutex, the previous callback is no longer in use once this method
  // returns.
  if (callback) callback->SizeCallback(size, size, orientation_);
  callback_ = std::move(callback);
}

void Rssdk2Stream::SetMirror(bool mirror) {
  std::lock_guard<std::mutex> lock(mutex_);
  orientation_ = mirror ? 3 : 2;
}

void Rssdk2Stream::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!running_) break;
    }
    try {
      // Waiting and aligning happen without the mutex; otherwise SetCallback and SetMirror could
      // block for the whole timeout.
      rs2::frameset frames = pipeline_->wait_for_frames(kFrameTimeoutMs);
      rs2::frameset aligned = align_.process(frames);
      std::lock_guard<std::mutex> lock(mutex_);
      rs2::video_frame color = aligned.get_color_frame();
      if (color) {
        const int code = color_code(color.get_profile().format());
        if (code != 0 && callback_) {
          const auto stride = static_cast<std::uint64_t>(color.get_stride_in_bytes());
          // The length includes row padding: 1080 rows with a stride of 5760 bytes give 6220800.
          // The bytes belong to the frame, so a receiver that needs them after the call has to
          // copy them.
          callback_->ColorCallback(static_cast<VideoFormat>(code), static_cast<const std::uint8_t*>(color.get_data()),
                                   static_cast<std::uint64_t>(color.get_height()) * stride, stride);
        }
      }
      rs2::frame depth = aligned.first_or_default(RS2_STREAM_DEPTH, RS2_FORMAT_Z16);
      // The format is checked because ConvertDepth reads two bytes per pixel.
      if (depth && depth.is<rs2::depth_frame>() && depth.get_profile().format() == RS2_FORMAT_Z16) {
        ConvertDepth(depth.as<rs2::depth_frame>());
        // The next pass refills the same two matrices, so a receiver that keeps them without
        // copying would see them change.
        if (callback_) callback_->DepthCallback(depth_, orientation_, range_mask_, orientation_);
      }
    } catch (const rs2::unrecoverable_error& e) {
      // This handler has to precede the one for std::runtime_error, from which the library's
      // errors derive.
      LOG(log::Error, "Rssdk2 frame unrecoverable error: %s", e.what());
      break;
    } catch (const std::runtime_error& e) {
      // A wait that times out ends up here too. During shutdown the error is ignored and the loop
      // test ends the thread. Otherwise the camera is looked up through a fresh context: if it is
      // still connected, capture goes on.
      bool running;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        running = running_;
      }
      if (running) {
        LOG(log::Error, "Rssdk2 frame error: %s", e.what());
        try {
          rs2::context context;
          if (!context.query_devices().contains(device_)) {
            LOG(log::Error, "Rssdk2 removed. exit");
            break;
          }
        } catch (const std::runtime_error& check) {
          // The camera cannot even be looked up: treat it as gone.
          LOG(log::Error, "Rssdk2 frame error: %s", check.what());
          LOG(log::Error, "Rssdk2 removed. exit");
          break;
        }
      }
    }
  }
}

// Depth in millimetres: raw x (scale x 1000), in single precision, truncated.
void Rssdk2Stream::ConvertDepth(const rs2::depth_frame& frame) {
  const int w = frame.get_width(), h = frame.get_height();
  depth_.create(h, w);
  // With a scale of 0.00025 the factor is 0.25, so a raw 1001 gives 250.25 and is stored as 250.
  const float factor = depth_scale_ * 1000.0f;
  const auto* src = static_cast<const std::uint8_t*>(frame.get_data());
  const auto stride = static_cast<std::size_t>(frame.get_stride_in_bytes());
  const auto convert_row = [factor](const std::uint8_t* from, std::uint16_t* to, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint16_t raw;
      // Copying the bytes avoids assuming that the frame data is aligned for 16-bit access.
      std::memcpy(&raw, from + 2 * i, 2);
      const float mm = static_cast<float>(raw) * factor;
      // Converting a float beyond the 16-bit range is undefined, so it is capped first: raw 40000
      // at a scale of 0.002 is 80000 mm and becomes 65535.
      to[i] = mm >= 65535.0f ? 65535 : static_cast<std::uint16_t>(mm);
    }
  };
  // Equal strides and no gaps allow one run over the image, for 640x480 a single call for 307200
  // values. Otherwise each row starts at its own stride offset, which skips the padding.
  if (stride == depth_.step[0] && depth_.isContinuous()) {
    convert_row(src, depth_.ptr<std::uint16_t>(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  } else {
    for (int y = 0; y < h; ++y) convert_row(src + static_cast<std::size_t>(y) * stride, depth_[y], static_cast<std::size_t>(w));
  }
  // The mask is built from the converted millimetres, not the raw units. Relaxed order is enough
  // because the range is a lone value that publishes no other data.
  BuildRangeMask(depth_, depth_range_.load(std::memory_order_relaxed), range_mask_);
}

}  // namespace yoreva::device::camera::rssdk2
