#include "core/module/camera/Camera.h"

#include "support/FakeCameraStream.h"
#include "FrameFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace yoreva::core::module {
namespace {

using device::camera::VideoFormat;
using testing::bytes_of;
using testing::FakeCameraStream;
using testing::max_difference;
using testing::random_frame;
using testing::reference_grey;

using Clock = std::chrono::steady_clock;

// A module attached to a stream whose slots are built (the first update waits its second for a
// frame that cannot come: no slot was there to take it).
struct Attached {
  explicit Attached(cv::Size color, cv::Size depth = {}, int flip = 0) : stream(color, depth, flip) {
    camera->set_stream(&stream);
    bool changed = false;
    EXPECT_TRUE(camera->update_textures(changed));
    EXPECT_TRUE(changed);
  }
  ~Attached() { camera->set_stream(nullptr); }
  // The next update; true when it took a new colour frame.
  bool update() {
    const cv::Mat* before = &camera->picture();
    bool changed = false;
    return camera->update_textures(changed) && !changed && &camera->picture() != before;
  }

  FakeCameraStream stream;
  std::shared_ptr<Camera> camera = std::make_shared<Camera>();
};

TEST(CameraModule, EveryFormatConvertsAsOpenCVDoes) {
  const cv::Size size(640, 480);
  const cv::Mat rgb_frame = random_frame(480, 640, CV_8UC3, 3);
  const cv::Mat four = random_frame(480, 640, CV_8UC4, 4);
  const cv::Mat packed = random_frame(480, 640, CV_8UC2, 5);
  const cv::Mat planar = random_frame(720, 640, CV_8UC1, 6);
  const std::vector<std::uint8_t> jpeg = testing::encode_jpeg(testing::scene_picture(480, 640));
  cv::Mat jpeg_rgb = testing::decode_jpeg_reference(jpeg);
  struct Case {
    VideoFormat format;
    cv::Mat source;
    int rgb_code;   // -1: the source is RGB already
    int grey_code;  // the source's grey conversion
  };
  const Case cases[] = {
      {VideoFormat::BGR24, rgb_frame, cv::COLOR_BGR2RGB, cv::COLOR_BGR2GRAY},
      {VideoFormat::RGB24, rgb_frame, -1, cv::COLOR_RGB2GRAY},
      {VideoFormat::UYVY, packed, cv::COLOR_YUV2RGB_UYVY, cv::COLOR_YUV2GRAY_UYVY},
      {VideoFormat::YUY2, packed, cv::COLOR_YUV2RGB_YUY2, cv::COLOR_YUV2GRAY_YUY2},
      {VideoFormat::I420, planar, cv::COLOR_YUV2RGB_I420, cv::COLOR_YUV2GRAY_420},
      {VideoFormat::YV12, planar, cv::COLOR_YUV2RGB_YV12, cv::COLOR_YUV2GRAY_420},
      {VideoFormat::NV12, planar, cv::COLOR_YUV2RGB_NV12, cv::COLOR_YUV2GRAY_420},
      {VideoFormat::NV21, planar, cv::COLOR_YUV2RGB_NV21, cv::COLOR_YUV2GRAY_420},
      {VideoFormat::MJPG, jpeg_rgb, -1, cv::COLOR_RGB2GRAY},
      {VideoFormat::BGRA32, four, cv::COLOR_BGRA2RGB, cv::COLOR_BGRA2GRAY},
      {VideoFormat::RGBA32, four, cv::COLOR_RGBA2RGB, cv::COLOR_RGBA2GRAY},
  };
  Attached a(size);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    if (c.format == VideoFormat::MJPG)
      a.stream.color(c.format, jpeg);
    else
      a.stream.color(c.format, bytes_of(c.source));
    ASSERT_TRUE(a.update());
    cv::Mat rgb;
    if (c.rgb_code >= 0)
      cv::cvtColor(c.source, rgb, c.rgb_code);
    else
      rgb = c.source;
    EXPECT_LE(max_difference(a.camera->picture(), rgb), 2);
    EXPECT_LE(max_difference(a.camera->grey(), reference_grey(c.source, c.grey_code, {320, 240})), 2);
  }
}

TEST(CameraModule, RowsWithAStrideAndFramesTooShortForTheirPicture) {
  testing::LogCapture log;
  Attached a({640, 480});
  const cv::Mat frame = random_frame(480, 640, CV_8UC3);
  // Rows 2048 bytes apart.
  cv::Mat padded(480, 2048, CV_8UC1, cv::Scalar(0));
  frame.reshape(1).copyTo(padded(cv::Rect(0, 0, 640 * 3, 480)));
  a.stream.color(VideoFormat::RGB24, bytes_of(padded), 2048);
  ASSERT_TRUE(a.update());
  EXPECT_EQ(max_difference(a.camera->picture(), frame), 0);

  // The bytes are there, but the frame says it has fewer than its picture needs.
  const cv::Mat grey_before = a.camera->grey().clone();
  const std::vector<std::uint8_t> next = bytes_of(random_frame(480, 640, CV_8UC3, 9));
  a.stream.color(VideoFormat::RGB24, next.data(), next.size() - 1);
  a.stream.color(VideoFormat::RGB24, next.data(), next.size(), 640 * 3 - 1);  // rows overlap
  EXPECT_FALSE(a.update());
  EXPECT_EQ(max_difference(a.camera->grey(), grey_before), 0);
  EXPECT_TRUE(log.has("[camera] frame dropped: 921599 bytes with a stride of 0 for a 640x480 picture"));
}

TEST(CameraModule, SlotsFollowTheAnnouncedSizes) {
  struct Case {
    cv::Size color, depth;
    cv::Size grey;
  };
  const Case cases[] = {
      {{640, 480}, {}, {320, 240}},
      {{1280, 720}, {}, {320, 180}},
      {{1920, 1080}, {640, 480}, {320, 180}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    Attached a(c.color, c.depth);
    EXPECT_EQ(a.camera->frame_size(), c.color);
    EXPECT_EQ(a.camera->picture().size(), c.color);
    EXPECT_EQ(a.camera->grey().size(), c.grey);
    EXPECT_EQ(cv::countNonZero(a.camera->grey()), 0);
    EXPECT_EQ(a.camera->has_depth(), c.depth.area() > 0);
    EXPECT_EQ(a.camera->depth().size(), c.depth);
    EXPECT_EQ(a.camera->mask().size(), c.grey);
    // Without depth every pixel counts; with depth none until the first depth frame.
    EXPECT_EQ(cv::countNonZero(a.camera->mask()), c.depth.area() > 0 ? 0 : c.grey.area());
  }
}

TEST(CameraModule, TheTextureMatrixMirrorsAndTurnsAsTheStreamAsks) {
  struct Case {
    int flags;
    float u, v;  // where (0.25, 0.5) lands
  };
  for (const Case c : {Case{0, 0.25f, 0.5f}, Case{1, 0.75f, 0.5f}, Case{2, 0.25f, 0.5f}, Case{3, 0.75f, 0.5f}}) {
    SCOPED_TRACE(c.flags);
    Attached a({640, 480}, {}, c.flags);
    const Transform2f& m = a.camera->camera_texture().tex_mat;
    EXPECT_FLOAT_EQ(m.a * 0.25f + m.c * 0.5f + m.tx, c.u);
    EXPECT_FLOAT_EQ(m.b * 0.25f + m.d * 0.5f + m.ty, c.v);
    EXPECT_FLOAT_EQ(m.b * 0.25f + m.d * 0.2f + m.ty, (c.flags & 2) ? 0.8f : 0.2f);
  }
}

TEST(CameraModule, UpdatesWithoutAStreamOrSizeAndRepeatedAnnouncements) {
  auto camera = std::make_shared<Camera>();
  bool changed = true;
  EXPECT_FALSE(camera->update_textures(changed));
  EXPECT_TRUE(changed);  // left alone

  FakeCameraStream stream({0, 0});
  camera->set_stream(&stream);
  EXPECT_FALSE(camera->update_textures(changed));

  // Two announcements before one update: one rebuild, with the last sizes.
  stream.announce({640, 480});
  stream.announce({1280, 720});
  changed = false;
  EXPECT_TRUE(camera->update_textures(changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(camera->grey().size(), cv::Size(320, 180));
  const auto start = Clock::now();
  EXPECT_TRUE(camera->update_textures(changed));  // no frame: waits its second
  EXPECT_FALSE(changed);
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.95);
  camera->set_stream(nullptr);
}

TEST(CameraModule, FramesOfNoKnownFormatChangeNothing) {
  Attached a({640, 480});
  const std::vector<std::uint8_t> bytes = bytes_of(random_frame(480, 640, CV_8UC4));
  for (int format : {0, 12, -1}) a.stream.color(static_cast<VideoFormat>(format), bytes);
  const auto start = Clock::now();
  EXPECT_FALSE(a.update());  // nothing converted, nobody woken: the full wait
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.95);
  EXPECT_EQ(cv::countNonZero(a.camera->grey()), 0);
}

TEST(CameraModule, DepthFramesAreFlippedResizedAndTakenWithoutWaiting) {
  Attached a({640, 480}, {640, 480});
  cv::Mat_<unsigned short> depth(480, 640, static_cast<unsigned short>(0));
  depth(0, 0) = 1234;
  cv::Mat_<unsigned char> mask(480, 640, static_cast<unsigned char>(0));
  mask(cv::Rect(0, 0, 320, 480)).setTo(255);  // the left half
  a.stream.depth(depth, 1, mask, 3);
  a.stream.color(VideoFormat::RGB24, bytes_of(random_frame(480, 640, CV_8UC3)));
  ASSERT_TRUE(a.update());
  EXPECT_EQ(a.camera->depth()(cv::Rect(639, 0, 1, 1)).at<unsigned short>(0, 0), 1234);  // mirrored
  ASSERT_EQ(a.camera->mask().size(), cv::Size(320, 240));
  EXPECT_EQ(cv::countNonZero(a.camera->mask()(cv::Rect(160, 0, 160, 240))), 160 * 240);  // turned both ways
  EXPECT_EQ(cv::countNonZero(a.camera->mask()(cv::Rect(0, 0, 160, 240))), 0);

  // No new depth frame: the next update keeps the slot.
  a.stream.color(VideoFormat::RGB24, bytes_of(random_frame(480, 640, CV_8UC3)));
  ASSERT_TRUE(a.update());
  EXPECT_EQ(a.camera->depth()(cv::Rect(639, 0, 1, 1)).at<unsigned short>(0, 0), 1234);

  // Empty pictures are ignored.
  a.stream.depth(cv::Mat_<unsigned short>(), 0, mask, 0);
  a.stream.color(VideoFormat::RGB24, bytes_of(random_frame(480, 640, CV_8UC3)));
  ASSERT_TRUE(a.update());
  EXPECT_EQ(a.camera->depth()(cv::Rect(639, 0, 1, 1)).at<unsigned short>(0, 0), 1234);
}

TEST(CameraModule, StreamsAreAttachedAndDetached) {
  auto camera = std::make_shared<Camera>();
  FakeCameraStream first({640, 480}), second({320, 240});
  camera->set_stream(&first);
  EXPECT_TRUE(first.attached());
  camera->set_stream(&second);
  EXPECT_FALSE(first.attached());
  EXPECT_TRUE(second.attached());
  EXPECT_EQ(camera->frame_size(), cv::Size(320, 240));
  camera->set_stream(nullptr);
  EXPECT_FALSE(second.attached());

  // A module that no shared pointer owns cannot hand itself to a stream.
  Camera loose;
  EXPECT_THROW(loose.set_stream(&first), std::bad_weak_ptr);
  EXPECT_FALSE(first.attached());
}

TEST(CameraModule, FramesFromACaptureThreadReachTheEngineWhole) {
  Attached a({640, 480});
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    std::uint8_t value = 0;
    while (!stop) {
      const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(++value));
      a.stream.color(VideoFormat::BGR24, bytes_of(frame));
      // Now and then the stream announces itself again, with depth or without.
      if (value % 16 == 0) a.stream.announce({640, 480}, value % 32 == 0 ? cv::Size(320, 240) : cv::Size());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int frames = 0;
  for (int i = 0; i < 60; ++i) {
    bool changed = false;
    ASSERT_TRUE(a.camera->update_textures(changed));
    // The depth pictures always match what the slots were built for.
    EXPECT_EQ(a.camera->has_depth(), !a.camera->depth().empty());
    if (changed) continue;
    ++frames;
    // One frame's value throughout: never a slot written while the engine reads it.
    double low = 0, high = 0;
    cv::minMaxLoc(a.camera->grey(), &low, &high);
    EXPECT_EQ(low, high);
    cv::minMaxLoc(a.camera->picture().reshape(1), &low, &high);
    EXPECT_EQ(low, high);
  }
  stop = true;
  capture.join();
  EXPECT_GT(frames, 30);
}

// The camera is stopped with a performance and started with the next: a new stream, whose slots
// are built anew, after the old one wrote a frame that the engine never took. The engine's first
// picture is then one that the new stream delivered, not the black of a slot that no frame was
// written into (the movement measured against it would hit every item over the picture).
TEST(CameraModule, TheFirstPictureOfANewStreamIsOneItDelivered) {
  Attached a({640, 480});
  a.stream.color(VideoFormat::BGR24, bytes_of(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(40))));
  FakeCameraStream started({640, 480});
  a.camera->set_stream(&started);
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    const std::vector<std::uint8_t> frame = bytes_of(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(90)));
    while (!stop) {
      started.color(VideoFormat::BGR24, frame);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  bool changed = false;
  const bool updated = a.camera->update_textures(changed);
  stop = true;
  capture.join();
  a.camera->set_stream(nullptr);
  EXPECT_TRUE(updated);
  EXPECT_TRUE(changed);
  EXPECT_EQ(cv::countNonZero(a.camera->grey()), a.camera->grey().size().area()) << "a picture no frame was written into";
}

}  // namespace
}  // namespace yoreva::core::module
