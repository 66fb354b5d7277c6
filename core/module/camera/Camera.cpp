/*
 * Takes colour and depth frames from a stream and turns them into a texture and grey, depth and
 * mask pictures. Each kind of frame has two slots: callbacks write into one while the other is the
 * current one, and update_textures swaps them when a new frame is complete. A size announcement is
 * only noted by its callback; the next update_textures rebuilds the slots, so OpenGL work stays
 * out of the callbacks. mutex_ guards the stream and OpenGL state and is taken before size_mutex_
 * or depth_mutex_; the callbacks never take it.
 */
#include "core/module/camera/Camera.h"

#include "common/logger/Logger.h"
#include "core/graphics/gl/GL.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace yoreva::core::module {
namespace {

using device::camera::VideoFormat;

// Both sides travel in one 64-bit value, so a reader cannot see the width of one announcement with
// the height of another. The unsigned casts keep a negative height from spreading its sign into
// the upper half.
std::int64_t pack_size(const cv::Size& size) {
  return (static_cast<std::int64_t>(static_cast<std::uint32_t>(size.width)) << 32) |
         static_cast<std::uint32_t>(size.height);
}

cv::Size unpack_size(std::int64_t packed) {
  return {static_cast<std::int32_t>(static_cast<std::uint64_t>(packed) >> 32),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(packed))};
}

// Channel pairs: the first list swaps channels 0 and 2, the second keeps the order. Channel 3
// appears in neither.
const int kBgraPairs[6] = {0, 2, 1, 1, 2, 0};
const int kRgbaPairs[6] = {0, 0, 1, 1, 2, 2};

}  // namespace

Camera::Camera() = default;
Camera::~Camera() = default;

void Camera::SizeCallback(const cv::Size& color_size, const cv::Size& depth_size, int flip) {
  std::lock_guard<std::mutex> lock(size_mutex_);
  announced_.color = color_size;
  announced_.depth = depth_size;
  announced_.picture = color_size;
  announced_.has_depth = depth_size.width >= 1 && depth_size.height >= 1;
  announced_.flip = flip;
  // An empty size does not request a rebuild, though it is still recorded.
  if (color_size.width > 0 && color_size.height > 0) size_changed_ = true;
  capture_size_.store(pack_size(color_size));
  // Allows one new short-frame warning per announcement.
  short_frame_logged_.store(false);
}

void Camera::ColorCallback(VideoFormat format, const std::uint8_t* data, std::uint64_t bytes, std::uint64_t stride) {
  LOG(log::Verbose, "[camera] Camera::ColorCallback");
  // Compressed data has no fixed relation to the picture size, so it leaves before the size and
  // stride checks.
  if (format == VideoFormat::MJPG) {
    buffer_.write_jpeg(data, static_cast<std::size_t>(bytes));
    return;
  }

  // The source picture over the frame's bytes, without copying.
  const cv::Size size = unpack_size(capture_size_.load());
  int rows = size.height;
  int type;
  switch (format) {
    case VideoFormat::BGR24:
    case VideoFormat::RGB24: type = CV_8UC3; break;
    case VideoFormat::UYVY:
    case VideoFormat::YUY2: type = CV_8UC2; break;
    case VideoFormat::I420:
    case VideoFormat::YV12:
    case VideoFormat::NV12:
    case VideoFormat::NV21:
      type = CV_8UC1;
      // These formats hold a full plane of brightness and half as many bytes of colour, seen here
      // as one tall single-channel picture: 640x480 becomes 720 rows of 640 bytes.
      rows = size.height * 3 / 2;
      break;
    case VideoFormat::BGRA32:
    case VideoFormat::RGBA32: type = CV_8UC4; break;
    default: return;
  }
  cv::Mat source;
  if (data && size.width > 0 && rows > 0) {
    // A frame shorter than its picture (a cut-off sample) would be read past its end: dropped.
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(size.width) * CV_ELEM_SIZE(type);
    // A stride of 0 is taken as rows without padding.
    const std::uint64_t step = stride == 0 ? row_bytes : stride;
    // The last row needs no padding after it: BGR24 at 640x480 with a stride of 2048 needs 2048 *
    // 479 + 1920 = 982912 bytes.
    const std::uint64_t needed = step * static_cast<std::uint64_t>(rows - 1) + row_bytes;
    if (step < row_bytes || bytes < needed) {
      // exchange returns the old flag, so just the first short frame is logged until the next size
      // announcement.
      if (!short_frame_logged_.exchange(true))
        LOG(log::Warning, "[camera] frame dropped: %llu bytes with a stride of %llu for a %dx%d picture",
            static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(stride), size.width, size.height);
    } else {
      // cv::Mat takes no const pointer, hence the cast. The Mat only borrows the frame's memory,
      // so it must not be kept beyond this call.
      source = cv::Mat(rows, size.width, type, const_cast<std::uint8_t*>(data), static_cast<std::size_t>(step));
    }
  }

  switch (format) {
    case VideoFormat::BGR24: buffer_.write_bgr24(source); break;
    case VideoFormat::RGB24: buffer_.write_rgb24(source); break;
    // The last argument matches the place of the brightness byte in each pair: second in UYVY,
    // first in YUY2.
    case VideoFormat::UYVY: buffer_.write_packed_yuv(source, cv::COLOR_YUV2RGB_UYVY, 1); break;
    case VideoFormat::YUY2: buffer_.write_packed_yuv(source, cv::COLOR_YUV2RGB_YUY2, 0); break;
    case VideoFormat::I420: buffer_.write_planar_yuv(source, cv::COLOR_YUV2RGB_I420); break;
    case VideoFormat::YV12: buffer_.write_planar_yuv(source, cv::COLOR_YUV2RGB_YV12); break;
    case VideoFormat::NV12: buffer_.write_planar_yuv(source, cv::COLOR_YUV2RGB_NV12); break;
    case VideoFormat::NV21: buffer_.write_planar_yuv(source, cv::COLOR_YUV2RGB_NV21); break;
    case VideoFormat::BGRA32: buffer_.write_four_channel(source, kBgraPairs); break;
    case VideoFormat::RGBA32: buffer_.write_four_channel(source, kRgbaPairs); break;
    default: break;
  }
}

void Camera::DepthCallback(const cv::Mat_<unsigned short>& depth, int depth_flip, const cv::Mat_<unsigned char>& mask,
                           int mask_flip) {
  LOG(log::Verbose, "[camera] Camera::DepthCallback");
  write_depth(depth, depth_flip, mask, mask_flip);
}

void Camera::write_depth(const cv::Mat& depth, int depth_flip, const cv::Mat& mask, int mask_flip) {
  if (depth.empty() || mask.empty()) return;
  // Held for the whole write, so update_textures cannot swap the slot while it is half filled.
  std::lock_guard<std::mutex> lock(depth_mutex_);
  // Null while the slots are being rebuilt; a depth frame arriving then is dropped.
  if (!depth_target_) return;
  depth.copyTo(depth_target_->depth);
  // Flipped after copying, so the caller's picture stays as it was.
  flip_picture(depth_target_->depth, depth_flip);
  if (!depth_target_->mask.empty()) {
    cv::resize(mask, depth_target_->mask, depth_target_->mask.size(), 0, 0, cv::INTER_LINEAR);
    flip_picture(depth_target_->mask, mask_flip);
  }
  depth_written_ = true;
}

// Detaches the old stream before attaching the new one; null only detaches. shared_from_this
// requires the Camera to be owned by a shared_ptr already.
void Camera::set_stream(device::camera::CameraStream* stream) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (stream_) stream_->SetCallback(nullptr);
  stream_ = stream;
  if (stream_) stream_->SetCallback(shared_from_this());
}

// This is the announced size, which can be ahead of the slots until the next update_textures.
cv::Size Camera::frame_size() {
  std::lock_guard<std::mutex> lock(size_mutex_);
  return announced_.picture;
}

void Camera::initialize_gl(bool allow_pixel_buffers) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!glGenBuffers) return;  // no OpenGL entry points
  // Without pixel buffers the colour slots live in ordinary memory and the texture is filled from
  // there.
  use_pbo_ = allow_pixel_buffers && GLEW_ARB_pixel_buffer_object;
  glGenTextures(1, &camera_texture_.id);
  if (use_pbo_) glGenBuffers(2, pbo_);
}

void Camera::finalize_gl() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (stream_) {
    stream_->SetCallback(nullptr);
    stream_ = nullptr;
  }
  // Without a texture there is nothing to delete, so a repeated call ends here.
  if (camera_texture_.id == 0) return;
  // Must run while use_pbo_ is still set and the buffers exist, because it unmaps them.
  release_gl();
  if (use_pbo_) {
    glDeleteBuffers(2, pbo_);
    pbo_[0] = pbo_[1] = 0;
    use_pbo_ = false;
  }
  glDeleteTextures(1, &camera_texture_.id);
  camera_texture_.id = 0;
}

void Camera::release_gl() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The writer loses its target first: it may be writing into mapped memory, which is no longer
  // valid after the unmap below.
  buffer_.set_target(nullptr);
  if (!use_pbo_ || camera_texture_.id == 0) return;
  for (int i = 0; i < 2; ++i) {
    // In pixel buffer mode an empty image means the slot is not mapped.
    if (color_frames_[i].image.empty()) continue;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_[i]);
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    color_frames_[i].image.release();
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// Expects the slot's buffer to be bound. The Mat only points at the mapped memory and is valid
// until the unmap; when mapping fails the image stays empty.
void Camera::map_slot(int i) {
  void* memory = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
  if (memory) color_frames_[i].image = cv::Mat(slots_.picture, CV_8UC3, memory);
}

// Takes the slots away from both writers, recreates everything for the announced size, and hands
// slot 1 back only at the end, so no callback meets a half-built slot.
void Camera::rebuild_slots(const Announcement& announced) {
  release_gl();
  {
    std::lock_guard<std::mutex> lock(depth_mutex_);
    depth_target_ = nullptr;
  }

  slots_ = announced;
  const int w = slots_.picture.width;
  const int h = slots_.picture.height;
  const cv::Size grey_size(kGreyWidth, h * kGreyWidth / w);

  // Mirroring and turning happen on display: (u, v) to (1 - u, v) and (u, 1 - v).
  Transform2f m;
  if (slots_.flip & 1) m = m.scale(-1, 1).translate(-1, 0);
  if (slots_.flip & 2) m = m.scale(1, -1).translate(0, -1);
  camera_texture_.tex_mat = m;

  const bool gl = camera_texture_.id != 0;
  if (gl) {
    glBindTexture(GL_TEXTURE_2D, camera_texture_.id);
    // With no unpack buffer bound, the null pointer reserves storage without supplying pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  for (int i = 0; i < 2; ++i) {
    ColorFrame& colour = color_frames_[i];
    if (use_pbo_ && gl) {
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_[i]);
      // Room for three bytes per pixel, 2764800 bytes at 1280x720. The cast comes first so the
      // product is computed in the wider type.
      glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(w) * h * 3, nullptr, GL_DYNAMIC_DRAW);
    } else {
      colour.image.create(h, w, CV_8UC3);
    }
    colour.grey.create(grey_size, CV_8UC1);
    colour.grey.setTo(0);
    colour.flip_flags = slots_.flip;
    DepthFrame& depth = depth_frames_[i];
    if (slots_.has_depth) {
      depth.depth.create(slots_.depth, CV_16UC1);
      depth.depth.setTo(0);
    } else {
      depth.depth.release();
    }
    depth.mask.create(grey_size, CV_8UC1);
    // Without depth the whole mask is set, so the full picture counts; with depth it starts empty
    // until a mask arrives.
    depth.mask.setTo(slots_.has_depth ? 0 : 255);
  }
  // Slot 0 is the current one and slot 1 goes to the writers.
  color_index_ = 0;
  depth_index_ = 0;
  if (use_pbo_ && gl) {
    map_slot(1);  // the buffer still bound
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }

  buffer_.set_target(&color_frames_[1]);
  std::lock_guard<std::mutex> lock(depth_mutex_);
  depth_target_ = &depth_frames_[1];
}

void Camera::upload(int i) {
  const int w = slots_.picture.width;
  const int h = slots_.picture.height;
  glBindTexture(GL_TEXTURE_2D, camera_texture_.id);
  // Rows are 3 * w bytes, and 3 is odd, so the width alone shows which powers of two divide a row:
  // 642 and 1926 are both divisible by 2 but not by 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_alignment(static_cast<std::size_t>(w)));
  if (use_pbo_) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_[i]);
    // The buffer must be unmapped before OpenGL reads from it. The null pointer in the transfer
    // below is then an offset of 0 into the bound buffer.
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    color_frames_[i].image.release();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, color_frames_[i].image.data);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

bool Camera::update_textures(bool& size_changed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!stream_) return false;
  Announcement announced;
  bool changed;
  {
    std::lock_guard<std::mutex> size_lock(size_mutex_);
    if (announced_.picture.width <= 0 || announced_.picture.height <= 0) return false;
    announced = announced_;
    changed = size_changed_;
    // Cleared under the same lock as the copy, so an announcement that comes later raises it again
    // for the next call.
    size_changed_ = false;
  }
  size_changed = changed;
  if (changed) rebuild_slots(announced);

  const bool gl = camera_texture_.id != 0;
  // upload left this slot unmapped; it needs memory again before it can be offered to the writer.
  if (use_pbo_ && gl && color_frames_[color_index_].image.empty()) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_[color_index_]);
    map_slot(color_index_);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }

  // Offers the current slot as the next target. When the exchange succeeds, the slot just written
  // becomes the current one and is uploaded; otherwise the texture keeps its last picture.
  if (buffer_.exchange_target(&color_frames_[color_index_])) {
    color_index_ = 1 - color_index_;
    if (gl) upload(color_index_);
  }

  bool took_depth = false;
  {
    std::lock_guard<std::mutex> depth_lock(depth_mutex_);
    if (depth_target_ && depth_written_) {
      // The same swap for depth: with index 0 the writer filled slot 1, so it now gets slot 0 and
      // the index becomes 1.
      depth_target_ = &depth_frames_[depth_index_];
      depth_written_ = false;
      took_depth = true;
    }
  }
  if (took_depth) depth_index_ = 1 - depth_index_;
  return true;
}

}  // namespace yoreva::core::module
