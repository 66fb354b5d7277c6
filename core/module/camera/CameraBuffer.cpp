/*
 * Converts camera frames of several layouts into one target slot and hands that slot to the engine
 * thread by swapping a pointer. A converter with a frame takes the mutex, lets write_target cut,
 * convert and mark the slot, then unlocks and notifies; exchange_target waits for the mark and
 * clears it. A frame that arrives before the exchange overwrites the previous one in the same
 * slot. The converters share the scratch pictures, which are used only with the mutex held.
 */
#include "core/module/camera/CameraBuffer.h"

#include "common/logger/Logger.h"
#include "core/module/camera/JpegDecoder.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <exception>

namespace yoreva::core::module {
namespace {

// How long the engine's frame waits for the camera's next frame.
constexpr std::chrono::seconds kExchangeWait{1};

// Grey region from a colour picture region: nearest-neighbour down-scale into `scratch`, then luma.
void grey_from_rgb(const cv::Mat& picture, cv::Mat& grey, cv::Mat& scratch) {
  // Scaling first leaves only the grey picture's pixels for the luma step. `grey` already has the
  // size and type cvtColor produces, so OpenCV keeps its memory and the slot is written in place.
  cv::resize(picture, scratch, grey.size(), 0, 0, cv::INTER_NEAREST);
  cv::cvtColor(scratch, grey, cv::COLOR_RGB2GRAY);
}

}  // namespace

void flip_picture(cv::Mat& picture, int flags) {
  switch (flags) {
    case 1: cv::flip(picture, picture, 1); break;
    case 2: cv::flip(picture, picture, 0); break;
    case 3: cv::flip(picture, picture, -1); break;
    default: break;
  }
}

CameraBuffer::CameraBuffer() {
  try {
    decoder_ = std::make_unique<JpegDecoder>();
  } catch (const std::exception& e) {
    LOG(log::Error, "jpeg decoder error: %s", e.what());
  }
}

CameraBuffer::~CameraBuffer() = default;

void CameraBuffer::set_target(ColorFrame* slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  target_ = slot;
  // A frame written into the slot named before is not in this one.
  written_ = false;
}

bool CameraBuffer::exchange_target(ColorFrame* next) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!target_) return false;
  if (!written_) {
    // One wait only: a run that wrote nothing (no picture to write into, a frame that could not
    // be decoded) ends this frame's wait too.
    if (condition_.wait_until(lock, std::chrono::steady_clock::now() + kExchangeWait) == std::cv_status::timeout)
      return false;
    if (!written_) return false;
  }
  // Converters hold this mutex for a whole conversion, so after the swap the finished slot is no
  // longer written and the engine can read it without a lock, provided `next` is a different slot.
  target_ = next;
  written_ = false;
  return true;
}

template <class Picture, class Grey>
void CameraBuffer::write_target(cv::Size size, Picture&& picture, Grey&& grey) {
  if (!target_) return;
  const cv::Size target = target_->image.size();
  const cv::Rect region(0, 0, std::min(target.width, size.width), std::min(target.height, size.height));
  if (region.width <= 0 || region.height <= 0) return;
  try {
    cv::Mat picture_region = target_->image(region);
    // The picture comes first because some grey steps read it back from picture_region. Both
    // regions are views: a callback that gave them new memory would leave the slot unchanged.
    picture(region, picture_region);
    if (target_->grey.empty()) return;
    // The grey region covers the same share as the picture region. A 320 x 240 source in a 640 x
    // 480 picture with a 320 x 240 grey one gives 320 * 320 / 640 = 160 columns and 240 * 240 /
    // 480 = 120 rows.
    const cv::Rect grey_rect(0, 0, region.width * target_->grey.cols / target.width,
                             region.height * target_->grey.rows / target.height);
    if (grey_rect.width > 0 && grey_rect.height > 0) {
      cv::Mat grey_region = target_->grey(grey_rect);
      grey(region, picture_region, grey_region);
      flip_picture(grey_region, target_->flip_flags);
    }
    written_ = true;
  } catch (const std::exception& e) {
    // A frame that the conversion cannot take (an odd width of a sub-sampled layout, say) is
    // dropped; the capture thread goes on with the next one.
    LOG(log::Error, "[camera] error: %s", e.what());
  }
}

void CameraBuffer::write_bgr24(const cv::Mat& source) {
  if (!source.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_target(
        source.size(), [&](const cv::Rect& r, cv::Mat& out) { cv::cvtColor(source(r), out, cv::COLOR_BGR2RGB); },
        [&](const cv::Rect&, const cv::Mat& picture, cv::Mat& grey) { grey_from_rgb(picture, grey, scratch_); });
  }
  condition_.notify_all();
}

void CameraBuffer::write_rgb24(const cv::Mat& source) {
  if (!source.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_target(
        source.size(), [&](const cv::Rect& r, cv::Mat& out) { source(r).copyTo(out); },
        [&](const cv::Rect&, const cv::Mat& picture, cv::Mat& grey) { grey_from_rgb(picture, grey, scratch_); });
  }
  condition_.notify_all();
}

void CameraBuffer::write_four_channel(const cv::Mat& source, const int (&pairs)[6]) {
  if (!source.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_target(
        source.size(),
        [&](const cv::Rect& r, cv::Mat& out) {
          // mixChannels needs a destination that is already allocated, as the slot's region is.
          // The pairs {2,0, 1,1, 0,2}, for example, turn a blue-first source into RGB.
          const cv::Mat from = source(r);
          cv::mixChannels(&from, 1, &out, 1, pairs, 3);
        },
        [&](const cv::Rect&, const cv::Mat& picture, cv::Mat& grey) { grey_from_rgb(picture, grey, scratch_); });
  }
  condition_.notify_all();
}

void CameraBuffer::write_packed_yuv(const cv::Mat& source, int code, int luma_channel) {
  if (!source.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_target(
        source.size(),
        [&](const cv::Rect& r, cv::Mat& out) {
          if (r.size() == source.size()) {
            cv::cvtColor(source, out, code);
          } else {
            // 4:2:2 pairs cannot be cut at any column: the whole frame is converted.
            cv::cvtColor(source, scratch_, code);
            scratch_(r).copyTo(out);
          }
        },
        [&](const cv::Rect& r, const cv::Mat&, cv::Mat& grey) {
          // Each pixel of packed 4:2:2 carries its own luma in one channel, so grey needs a
          // down-scale and a channel copy, not a colour conversion.
          cv::resize(source(r), scratch2_, grey.size(), 0, 0, cv::INTER_NEAREST);
          cv::extractChannel(scratch2_, grey, luma_channel);
        });
  }
  condition_.notify_all();
}

void CameraBuffer::write_planar_yuv(const cv::Mat& source, int code) {
  if (!source.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A 640 x 480 picture arrives as 720 rows: 720 * 2 / 3 = 480. Passing this height on keeps the
    // grey step below off the chroma rows.
    const int luma_rows = source.rows * 2 / 3;
    write_target(
        cv::Size(source.cols, luma_rows),
        [&](const cv::Rect& r, cv::Mat& out) {
          // The chroma lies below the luma, so cutting the source first would lose it; the result
          // is cut instead.
          cv::cvtColor(source, scratch_, code);
          scratch_(r).copyTo(out);
        },
        [&](const cv::Rect& r, const cv::Mat&, cv::Mat& grey) {
          cv::resize(source(r), grey, grey.size(), 0, 0, cv::INTER_NEAREST);
        });
  }
  condition_.notify_all();
}

void CameraBuffer::write_jpeg(const std::uint8_t* data, std::size_t size) {
  if (data && size != 0) {
    if (!decoder_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    cv::Size decoded;
    if (target_ && decoder_->begin(data, size, decoded)) {
      // A frame of the picture's size is decoded straight into it.
      const bool direct = decoded == target_->image.size();
      // After a direct decode the picture step has nothing to copy, and write_target only adds the
      // grey picture and the mark. Otherwise scratch_ holds the decoded image, which is why the
      // grey step works in scratch2_.
      if (decoder_->finish(direct ? target_->image : scratch_)) {
        write_target(
            decoded,
            [&](const cv::Rect& r, cv::Mat& out) {
              if (!direct) scratch_(r).copyTo(out);
            },
            [&](const cv::Rect&, const cv::Mat& picture, cv::Mat& grey) { grey_from_rgb(picture, grey, scratch2_); });
      }
    }
  }
  condition_.notify_all();
}

}  // namespace yoreva::core::module
