#pragma once
// The meeting point of the camera streams and the engine thread. A stream announces its sizes,
// then delivers colour frames in one of the VideoFormat layouts and, for depth cameras, 16-bit
// depth frames with an 8-bit mask of the pixels that count. Each colour frame is converted on
// the capture thread into the free slot of a double buffer (an RGB picture and a 320-wide grey
// picture); once per frame the engine thread takes the finished slot without copying and
// uploads its picture into the camera texture, through two pixel-unpack buffers where the
// OpenGL implementation has them.
//
// Threads: the stream's capture thread (the callbacks), the engine thread (update_textures and
// the OpenGL set-up and release) and whichever thread changes the stream (set_stream). Locks,
// in this order: the module lock (recursive), the stream's own mutex, then the size mutex, the
// buffer mutex or the depth mutex, never two of these. The callbacks never take the module
// lock: a stream calls them under its own mutex, which set_stream takes inside the module lock,
// and the engine holds the module lock through its wait for the next frame.
#include "core/graphics/gl/GLTexture.h"
#include "core/module/camera/CameraBuffer.h"
#include "core/stream/CameraStream.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace yoreva::core::module {

// One depth slot of the double buffer.
struct DepthFrame {
  cv::Mat depth;  // 16-bit, 1 channel, as the stream delivers it
  cv::Mat mask;   // 8-bit, the grey picture's size; 255 marks the pixels that count
};

class Camera : public std::enable_shared_from_this<Camera>, public device::camera::CameraCallbackInterface {
 public:
  // The width of every grey picture.
  static constexpr int kGreyWidth = 320;

  // Without a stream, sizes or OpenGL objects. Make it through a shared pointer: streams receive
  // one of it as their callback.
  Camera();
  ~Camera() override;
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // --- stream side, on the capture thread (SizeCallback also inside set_stream) ---
  // The sizes of the frames to come; a positive colour size rebuilds the slots on the engine's
  // next update.
  void SizeCallback(const cv::Size& color_size, const cv::Size& depth_size, int flip) override;
  // Converts one colour frame into the capture side's slot. Other format values are ignored; a
  // frame whose bytes do not cover its picture is dropped.
  void ColorCallback(device::camera::VideoFormat format, const std::uint8_t* data, std::uint64_t bytes,
                     std::uint64_t stride) override;
  // Writes one depth frame and its mask into the capture side's depth slot. Empty pictures are
  // ignored.
  void DepthCallback(const cv::Mat_<unsigned short>& depth, int depth_flip, const cv::Mat_<unsigned char>& mask,
                     int mask_flip) override;

  // --- engine side ---
  // Detaches the current stream, then attaches `stream` (null: none), which announces its
  // sizes at once. Fails with std::bad_weak_ptr, after the old stream was detached, on a module
  // that is not owned by a shared pointer.
  void set_stream(device::camera::CameraStream* stream);
  // Engine thread, once per frame: rebuilds the slots after a size change, waits up to a second
  // for the camera's next colour frame and uploads it, and takes a new depth frame when there is
  // one. True when a stream is set and the picture has a size: the pictures below may then be
  // used, and `size_changed` tells whether the slots were rebuilt (otherwise it is left alone).
  // The OpenGL work needs the stage's context current and the set-up done.
  bool update_textures(bool& size_changed);
  // Engine thread: withdraws the capture side's colour slot and gives back mapped buffers.
  void release_gl();
  // The picture size, under the module lock.
  cv::Size frame_size();

  // The OpenGL set-up, on the engine thread with the context current: the texture's name and,
  // where GL_ARB_pixel_buffer_object is offered and `allow_pixel_buffers` is set, two
  // pixel-unpack buffers. Nothing without OpenGL entry points.
  void initialize_gl(bool allow_pixel_buffers = true);
  // The OpenGL release, on the engine thread when it stops: the stream is detached, mapped
  // buffers are given back and the buffers and the texture deleted.
  void finalize_gl();

  // What the engine reads after update_textures returned true, without locking.
  const cv::Mat& grey() const { return color_frames_[color_index_].grey; }
  const cv::Mat& picture() const { return color_frames_[color_index_].image; }
  const cv::Mat& depth() const { return depth_frames_[depth_index_].depth; }
  const cv::Mat& mask() const { return depth_frames_[depth_index_].mask; }
  // Whether the slots were built for a stream with depth (a new announcement counts from the
  // next rebuild on).
  bool has_depth() const { return slots_.has_depth; }
  // The colour picture; its tex_mat shows it mirrored and turned as the stream asks.
  const GLTexture& camera_texture() const { return camera_texture_; }
  bool use_pbo() const { return use_pbo_; }

 private:
  // What a stream announced.
  struct Announcement {
    cv::Size color;
    cv::Size depth;
    cv::Size picture;  // the size of the RGB picture and the colour texture: the colour size
    std::int32_t flip = 0;
    bool has_depth = false;  // the depth size is at least 1 x 1
  };

  void rebuild_slots(const Announcement& announced);
  // Maps slot i's pixel-unpack buffer (bound by the caller) and makes its picture a view onto it.
  void map_slot(int i);
  void upload(int i);
  void write_depth(const cv::Mat& depth, int depth_flip, const cv::Mat& mask, int mask_flip);

  device::camera::CameraStream* stream_ = nullptr;
  std::recursive_mutex mutex_;  // the module lock
  // The latest announcement and whether it asks for a rebuild, under the size mutex.
  std::mutex size_mutex_;
  Announcement announced_;
  bool size_changed_ = false;
  // The announcement the slots were built for (engine thread, under the module lock).
  Announcement slots_;
  bool use_pbo_ = false;
  int color_index_ = 0;
  int depth_index_ = 0;
  std::uint32_t pbo_[2] = {0, 0};
  CameraBuffer buffer_;
  ColorFrame color_frames_[2];
  std::mutex depth_mutex_;
  DepthFrame* depth_target_ = nullptr;
  bool depth_written_ = false;
  DepthFrame depth_frames_[2];
  GLTexture camera_texture_;
  // The colour size as the capture thread reads it; SizeCallback writes it too.
  std::atomic<std::int64_t> capture_size_{0};
  std::atomic<bool> short_frame_logged_{false};
};

}  // namespace yoreva::core::module
