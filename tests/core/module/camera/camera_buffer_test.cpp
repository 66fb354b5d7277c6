/*
 * Drives a CameraBuffer the way a capture thread and an engine thread do: one side sets a target
 * slot and exchanges it for the next, the other writes frames in various pixel formats. A write
 * converts the frame into the slot's RGB picture and a smaller grey picture, and the exchange
 * reports whether the target received one, waiting about a second at most. Expected pictures come
 * from OpenCV and TurboJPEG, and time limits tell an immediate return, an early wake-up and a full
 * wait apart.
 */
#include "core/module/camera/CameraBuffer.h"

#include "FrameFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <thread>

namespace yoreva::core::module {
namespace {

using testing::max_difference;
using testing::random_frame;
using testing::reference_grey;

using Clock = std::chrono::steady_clock;

// A slot as the camera module builds it for a picture of `size`, filled with `fill`.
ColorFrame make_slot(cv::Size size, int flip_flags = 0, int fill = 7) {
  // The grey picture is 320 wide and keeps the aspect ratio: 640 x 480 gives 480 * 320 / 640 = 240
  // rows. The fill value lets tests recognise pixels that no frame has touched.
  ColorFrame slot;
  slot.flip_flags = flip_flags;
  slot.image.create(size, CV_8UC3);
  slot.image.setTo(cv::Scalar::all(fill));
  slot.grey.create(size.height * 320 / size.width, 320, CV_8UC1);
  slot.grey.setTo(fill);
  return slot;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(CameraBuffer, Yuy2FrameIntoATargetOfItsSize) {
  CameraBuffer buffer;
  ColorFrame slot = make_slot({640, 480}), next;
  buffer.set_target(&slot);
  const cv::Mat frame = random_frame(480, 640, CV_8UC2);
  buffer.write_packed_yuv(frame, cv::COLOR_YUV2RGB_YUY2, 0);

  cv::Mat rgb;
  cv::cvtColor(frame, rgb, cv::COLOR_YUV2RGB_YUY2);
  EXPECT_EQ(max_difference(slot.image, rgb), 0);
  EXPECT_EQ(slot.grey.size(), cv::Size(320, 240));
  EXPECT_EQ(max_difference(slot.grey, reference_grey(frame, cv::COLOR_YUV2GRAY_YUY2, {320, 240})), 0);

  const auto start = Clock::now();
  // Hands the empty slot `next` in as the new target, so the buffer no longer writes to `slot` and
  // its content stays as checked.
  EXPECT_TRUE(buffer.exchange_target(&next));  // already written: no wait
  EXPECT_LT(seconds_since(start), 0.1);
  // The slot handed in is the new target and holds nothing yet.
  EXPECT_FALSE(buffer.exchange_target(&slot));
}

TEST(CameraBuffer, FramesOfOtherSizesUseTheTopLeftRegion) {
  struct Case {
    cv::Size frame;
    cv::Rect picture;  // region of the 640 x 480 picture that is replaced
    cv::Rect grey;     // region of the 320 x 240 grey picture that is replaced
  };
  // Frames are cropped or placed at the top left, not scaled to the picture. The grey picture is
  // half the picture's size, so a 320 x 240 frame replaces 160 x 120 grey pixels.
  const Case cases[] = {
      {{1280, 720}, {0, 0, 640, 480}, {0, 0, 320, 240}},
      {{320, 240}, {0, 0, 320, 240}, {0, 0, 160, 120}},
      {{640, 480}, {0, 0, 640, 480}, {0, 0, 320, 240}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    CameraBuffer buffer;
    ColorFrame slot = make_slot({640, 480});
    buffer.set_target(&slot);
    const cv::Mat frame = random_frame(c.frame.height, c.frame.width, CV_8UC3);
    buffer.write_bgr24(frame);

    cv::Mat rgb;
    cv::cvtColor(frame(cv::Rect({0, 0}, c.picture.size())), rgb, cv::COLOR_BGR2RGB);
    EXPECT_EQ(max_difference(slot.image(c.picture), rgb), 0);
    // Outside the region the picture keeps its contents.
    EXPECT_EQ(cv::countNonZero(slot.image.reshape(1) != 7), c.picture.area() * 3 - cv::countNonZero(rgb.reshape(1) == 7));
    const cv::Mat grey = reference_grey(rgb, cv::COLOR_RGB2GRAY, c.grey.size());
    EXPECT_EQ(max_difference(slot.grey(c.grey), grey), 0);
    // Random frames can contain the fill value 7 themselves, so such pixels are subtracted: for
    // the small frame, 160 * 120 = 19200 less the sevens in the expected grey.
    EXPECT_EQ(cv::countNonZero(slot.grey != 7), c.grey.area() - cv::countNonZero(grey == 7));
  }
}

TEST(CameraBuffer, MjpgFramesAsLargeAsThePictureOrLarger) {
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720)}) {
    SCOPED_TRACE(size);
    CameraBuffer buffer;
    ColorFrame slot = make_slot({640, 480}), next;
    buffer.set_target(&slot);
    const auto jpeg = testing::encode_jpeg(testing::scene_picture(size.height, size.width));
    buffer.write_jpeg(jpeg.data(), jpeg.size());
    EXPECT_TRUE(buffer.exchange_target(&next));
    const cv::Mat rgb = testing::decode_jpeg_reference(jpeg)(cv::Rect(0, 0, 640, 480));
    // The picture must equal the reference decode exactly, while the grey values may be up to 2
    // levels off.
    EXPECT_EQ(max_difference(slot.image, rgb), 0);
    EXPECT_LE(max_difference(slot.grey, reference_grey(rgb, cv::COLOR_RGB2GRAY, {320, 240})), 2);
  }
}

TEST(CameraBuffer, FlipFlagsTurnTheGreyPictureOnly) {
  const cv::Mat frame = random_frame(480, 640, CV_8UC3);
  cv::Mat rgb;
  cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
  const cv::Mat grey = reference_grey(rgb, cv::COLOR_RGB2GRAY, {320, 240});
  struct Case {
    int flags;
    int flip_code;  // cv::flip's code, 2: none
  };
  // The flags are matched as whole values: 1 mirrors left to right, 2 turns upside down and 3 does
  // both. 4 and -1 leave the picture alone, although -1 has both low bits set.
  for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{3, -1}, Case{4, 2}, Case{-1, 2}}) {
    SCOPED_TRACE(c.flags);
    CameraBuffer buffer;
    ColorFrame slot = make_slot({640, 480}, c.flags);
    buffer.set_target(&slot);
    buffer.write_rgb24(rgb);
    // The clone gives cv::flip its own destination; a plain assignment would share the pixels and
    // flip `grey` for the later cases as well.
    cv::Mat expected = grey.clone();
    if (c.flip_code != 2) cv::flip(grey, expected, c.flip_code);
    EXPECT_EQ(max_difference(slot.grey, expected), 0);
    EXPECT_EQ(max_difference(slot.image, rgb), 0);
  }
}

TEST(CameraBuffer, WithoutATargetNothingIsWrittenAndTheExchangeFailsAtOnce) {
  CameraBuffer buffer;
  ColorFrame slot = make_slot({640, 480});
  buffer.write_bgr24(random_frame(480, 640, CV_8UC3));
  const auto start = Clock::now();
  EXPECT_FALSE(buffer.exchange_target(&slot));
  EXPECT_LT(seconds_since(start), 0.1);
  EXPECT_EQ(cv::countNonZero(slot.grey != 7), 0);

  // A target withdrawn before the frame arrives is not written either.
  buffer.set_target(&slot);
  buffer.set_target(nullptr);
  buffer.write_bgr24(random_frame(480, 640, CV_8UC3));
  EXPECT_EQ(cv::countNonZero(slot.grey != 7), 0);
}

TEST(CameraBuffer, ExchangeWaitsAboutASecondForAFrame) {
  CameraBuffer buffer;
  ColorFrame slot = make_slot({640, 480}), next;
  buffer.set_target(&slot);
  // This exchange times out and leaves `slot` as the target, which is why the frame written later
  // appears in `slot` and not in `next`.
  auto start = Clock::now();
  EXPECT_FALSE(buffer.exchange_target(&next));
  EXPECT_GE(seconds_since(start), 0.95);
  EXPECT_LT(seconds_since(start), 1.5);

  // A frame that arrives during the wait ends it.
  std::thread capture([&] {
    // The delay gives the main thread time to enter the wait. The limit of 0.9 seconds below lies
    // between this delay and the full wait, so only a wake-up by the write can meet it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    buffer.write_bgr24(random_frame(480, 640, CV_8UC3));
  });
  start = Clock::now();
  EXPECT_TRUE(buffer.exchange_target(&next));
  EXPECT_LT(seconds_since(start), 0.9);
  capture.join();
  EXPECT_NE(cv::countNonZero(slot.grey != 7), 0);
}

TEST(CameraBuffer, ARunThatWritesNothingEndsTheWaitWithoutAFrame) {
  testing::LogCapture log;
  const auto jpeg = testing::encode_jpeg(testing::scene_picture(480, 640));
  // The first 300 bytes keep the start of a real JPEG but not a complete image.
  const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + 300);
  for (const bool truncated : {false, true}) {
    SCOPED_TRACE(truncated);
    CameraBuffer buffer;
    // No picture to write into (an unmapped pixel buffer), or a frame that cannot be decoded.
    ColorFrame slot = truncated ? make_slot({640, 480}) : ColorFrame{}, next;
    buffer.set_target(&slot);
    std::thread capture([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (truncated)
        buffer.write_jpeg(cut.data(), cut.size());
      else
        buffer.write_bgr24(random_frame(480, 640, CV_8UC3));
    });
    const auto start = Clock::now();
    // False with a short wait means that the write woke the waiting side even though it produced
    // no picture.
    EXPECT_FALSE(buffer.exchange_target(&next));
    EXPECT_LT(seconds_since(start), 0.9);
    capture.join();
  }
  EXPECT_TRUE(log.has("[camera] error: "));
}

TEST(CameraBuffer, AFrameTheConversionCannotTakeIsDroppedAndLogged) {
  testing::LogCapture log;
  CameraBuffer buffer;
  ColorFrame slot = make_slot({640, 480});
  buffer.set_target(&slot);
  // 4:2:0 frames need an even width and whole chroma rows.
  buffer.write_planar_yuv(random_frame(720, 641, CV_8UC1), cv::COLOR_YUV2RGB_I420);
  // A planar 4:2:0 frame has one and a half times the picture's rows: 720 stand for 480 of luma
  // and 240 of chroma, and 721 cannot be divided that way.
  buffer.write_planar_yuv(random_frame(721, 640, CV_8UC1), cv::COLOR_YUV2RGB_NV12);
  EXPECT_TRUE(log.has("[camera] error: "));
  EXPECT_EQ(cv::countNonZero(slot.grey != 7), 0);
}

}  // namespace
}  // namespace yoreva::core::module
