#pragma once
// The colour half of the camera hand-off. The capture thread converts every colour frame into
// the slot that the buffer names as its target: an RGB picture and a small grey picture (320
// pixels wide) for the difference work. The engine thread waits for a finished slot and takes
// it in exchange for the slot it hands in next, so pictures are never copied across threads.
//
// Conversions are OpenCV's colour conversions. The RGB picture is never flipped (the camera
// texture's matrix mirrors it on display); the grey picture is flipped by the slot's flip flags.
#include <opencv2/core/mat.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace yoreva::core::module {

// One colour slot of the camera module's double buffer.
struct ColorFrame {
  std::int32_t flip_flags = 0;  // copied from the module when the slots are rebuilt
  // The RGB picture (8-bit, 3 channels, the picture size). With pixel-unpack buffers it is either
  // empty or a view onto the slot's mapped buffer.
  cv::Mat image;
  // 8-bit, 1 channel: 320 columns, picture height x 320 / picture width rows.
  cv::Mat grey;
};

// Flips a picture in place: 1 around the vertical axis (mirror left to right), 2 around the
// horizontal axis (upside down), 3 both ways. Any other value leaves it as it is.
void flip_picture(cv::Mat& picture, int flags);

class CameraBuffer {
 public:
  class JpegDecoder;

  // Without a target; frames that arrive are converted into nothing but still wake waiters. A
  // decoder that cannot be made is logged and MJPG frames are then dropped.
  CameraBuffer();
  ~CameraBuffer();
  CameraBuffer(const CameraBuffer&) = delete;
  CameraBuffer& operator=(const CameraBuffer&) = delete;

  // The slot that the capture side writes next (null: none); the next exchange waits for a frame
  // written into it. Engine thread.
  void set_target(ColorFrame* slot);

  // Engine thread. Hands in `next` as the new target and returns true when the target holds a
  // finished frame, at once if one is ready, else after waiting for one converter run (at most
  // one second). False without a target, after the second or when the run wrote nothing.
  bool exchange_target(ColorFrame* next);

  // The converters, on the stream's capture thread, each over a picture built on the frame's
  // bytes. A source larger than the target is cut to the target's top-left; a smaller one
  // replaces the target's top-left and leaves the rest.
  void write_bgr24(const cv::Mat& source);  // 3 channels, blue first
  void write_rgb24(const cv::Mat& source);  // 3 channels, red first
  // 2 channels of packed 4:2:2 (byte pairs); `code` is OpenCV's conversion of the layout to RGB,
  // `luma_channel` the channel that holds the luma.
  void write_packed_yuv(const cv::Mat& source, int code, int luma_channel);
  // 1 channel of planar or semi-planar 4:2:0: the Y plane's rows, then half as many chroma rows.
  void write_planar_yuv(const cv::Mat& source, int code);
  // One complete JPEG image.
  void write_jpeg(const std::uint8_t* data, std::size_t size);
  // 4 channels; `pairs` holds three (source channel, picture channel) pairs, the fourth source
  // channel is dropped.
  void write_four_channel(const cv::Mat& source, const int (&pairs)[6]);

  bool has_decoder() const { return decoder_ != nullptr; }

 private:
  // The frame shared by the converters, called with the mutex held: the region of the target
  // that a source of `size` covers, its picture written by `picture` (region, picture region)
  // and its grey region by `grey` (region, picture region, grey region), the grey region
  // flipped and the slot marked written. A conversion that fails is logged and writes nothing.
  template <class Picture, class Grey>
  void write_target(cv::Size size, Picture&& picture, Grey&& grey);

  std::mutex mutex_;
  std::condition_variable condition_;
  ColorFrame* target_ = nullptr;
  bool written_ = false;
  cv::Mat scratch_;   // 3 channels; also the decoder's output
  cv::Mat scratch2_;  // 2 or 3 channels
  std::unique_ptr<JpegDecoder> decoder_;
};

}  // namespace yoreva::core::module
