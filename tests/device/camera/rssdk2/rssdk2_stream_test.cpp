// The librealsense2 stream on the simulated camera: colour codes, depth in millimetres, the
// range mask, flip flags, and the capture thread's errors.
#include "device/camera/rssdk2/Rssdk2Stream.h"

#if !defined(YOREVA_HAVE_REALSENSE2)
#include "platform/rs2/Rs2Testing.h"
#include "support/CameraFrameRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace yoreva::device::camera::rssdk2 {
namespace {

namespace sim = platform::rs2::testing;
using testing::CameraFrameRecorder;

// The simulated camera's state is global, so it is reset on both sides of each test. Otherwise a
// depth source, an option spec or an unplug from one test would reach the next.
class Rssdk2StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::reset(); }
  void TearDown() override { sim::reset(); }

  static rs2::device camera() { return rs2::context().query_devices()[0]; }
  static Rssdk2ColorInfo color(int w, int h, rs2_format format) {
    Rssdk2ColorInfo c;
    c.width = w, c.height = h, c.format = format, c.fps = 30;
    return c;
  }
  static Rssdk2DepthInfo depth(int w, int h) {
    Rssdk2DepthInfo d;
    d.width = w, d.height = h, d.format = RS2_FORMAT_Z16, d.fps = 30;
    return d;
  }
  // Runs a stream until the recorder has `frames` depth frames.
  static std::shared_ptr<CameraFrameRecorder> record(Rssdk2Stream& stream, std::size_t frames) {
    auto recorder = std::make_shared<CameraFrameRecorder>();
    stream.SetCallback(recorder);
    // Waits on depth frames alone, since a format that passes no colour frame could never satisfy
    // a wait for colour. A time-out only marks the test as failed and the recorder is still
    // returned, possibly empty, so callers check before they index into it.
    EXPECT_TRUE(recorder->wait(0, frames));
    // Unregisters the recorder before the caller reads it, while the stream itself lives on and
    // can take another recorder.
    stream.SetCallback(nullptr);
    return recorder;
  }
};

// Raw depth 0, 1, 1000, 1001 in the first four pixels of row 0, 500 elsewhere.
std::uint16_t edge_depths(int x, int y, int, int, std::uint64_t) {
  static const std::uint16_t first[] = {0, 1, 1000, 1001};
  return y == 0 && x < 4 ? first[x] : 500;
}

TEST_F(Rssdk2StreamTest, RangeMaskKeepsDepthsAboveZeroUpToTheRange) {
  sim::set_depth_source(edge_depths);
  struct Case {
    std::uint16_t range;
    // Mask values for the raw depths 0, 1, 1000 and 1001. Range 1000 drops 0 and 1001 but keeps
    // 1000 itself, and range 1 keeps only depth 1. Range 0 switches the mask off, so even depth 0
    // gives 255.
    unsigned char expected[4];
  } cases[] = {{1000, {0, 255, 255, 0}}, {0, {255, 255, 255, 255}}, {1, {0, 255, 0, 0}}};
  Rssdk2Stream stream(camera(), color(640, 480, RS2_FORMAT_RGB8), depth(640, 480));
  EXPECT_FLOAT_EQ(stream.GetDepthScale(), 0.001f);
  for (const auto& c : cases) {
    stream.SetDepthRange(c.range);
    auto recorder = record(stream, 2);  // the first frame may predate the new range
    const cv::Mat_<unsigned char> mask = recorder->mask();
    const cv::Mat_<unsigned short> mm = recorder->depth();
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(mask(0, x), c.expected[x]) << "range " << c.range << " pixel " << x;
      EXPECT_EQ(mm(0, x), edge_depths(x, 0, 0, 0, 0));  // a scale of 0.001 keeps the raw values
    }
  }
}

TEST_F(Rssdk2StreamTest, DepthIsRawTimesTheScaleTruncatedAlsoOverPaddedRows) {
  // At 0.000125 m per unit a raw step is 0.125 mm. So 7 gives 0.875 and becomes 0, 8 gives exactly
  // 1, 15 gives 1.875 and becomes 1, and 16000 gives 2000. Rounding would turn the 7 into 1 and
  // the 15 into 2.
  sim::set_depth_source([](int x, int, int, int, std::uint64_t) { return static_cast<std::uint16_t>(x == 0 ? 7 : x == 1 ? 8 : x == 2 ? 15 : 16000); });
  sim::set_depth_row_padding(10);
  sim::set_option_spec("SIM0001", 0, RS2_OPTION_DEPTH_UNITS, {true, false, 0.000125f});
  Rssdk2Stream stream(camera(), color(640, 480, RS2_FORMAT_RGB8), depth(640, 480));
  auto recorder = record(stream, 1);
  const cv::Mat_<unsigned short> mm = recorder->depth();
  ASSERT_EQ(mm.size(), cv::Size(640, 480));
  // With padded rows, a copy that took the image as one unbroken block would drift a little
  // further on each row. Row 0 would still look right, and row 479 shows the error.
  for (int y : {0, 479}) {
    EXPECT_EQ(mm(y, 0), 0);
    EXPECT_EQ(mm(y, 1), 1);
    EXPECT_EQ(mm(y, 2), 1);
    EXPECT_EQ(mm(y, 3), 2000);
  }

  // A camera that reports no depth scale is read in millimetres.
  sim::set_option_spec("SIM0001", 0, RS2_OPTION_DEPTH_UNITS, {true, false, 0.0f});
  Rssdk2Stream unscaled(camera(), color(640, 480, RS2_FORMAT_RGB8), depth(640, 480));
  // A scale of 0 is replaced by 0.001, since multiplying by it would turn every depth into 0.
  EXPECT_FLOAT_EQ(unscaled.GetDepthScale(), 0.001f);
}

TEST_F(Rssdk2StreamTest, ColourFramesCarryTheirCodeAndDepthIsAlignedToThem) {
  struct Case {
    rs2_format format;
    int code;  // 0: no colour frame is passed
    int bytes_per_pixel;
  } cases[] = {{RS2_FORMAT_YUYV, 4, 2},  {RS2_FORMAT_RGB8, 2, 3},  {RS2_FORMAT_BGR8, 1, 3},
               {RS2_FORMAT_RGBA8, 11, 4}, {RS2_FORMAT_BGRA8, 10, 4}, {RS2_FORMAT_UYVY, 0, 2}};
  for (const auto& c : cases) {
    // Depth is requested at 640x480 but must arrive at the colour size, so the 1280x720 checks on
    // depth below hold only if it was aligned to colour.
    Rssdk2Stream stream(camera(), color(1280, 720, c.format), depth(640, 480));
    EXPECT_EQ(stream.GetSize(), cv::Size(1280, 720));
    auto recorder = record(stream, 3);
    ASSERT_FALSE(recorder->sizes().empty());
    EXPECT_EQ(recorder->sizes()[0].color, cv::Size(1280, 720));
    EXPECT_EQ(recorder->sizes()[0].depth, cv::Size(1280, 720));
    EXPECT_EQ(recorder->sizes()[0].flip, 3);
    EXPECT_EQ(recorder->depth().size(), cv::Size(1280, 720));
    const auto colors = recorder->colors();
    // For UYVY the size and depth callbacks still come and only colour is held back. The loop
    // moves on here because there is no first colour frame to look at.
    if (c.code == 0) {
      EXPECT_TRUE(colors.empty()) << rs2_format_to_string(c.format);
      continue;
    }
    ASSERT_FALSE(colors.empty()) << rs2_format_to_string(c.format);
    EXPECT_EQ(static_cast<int>(colors[0].format), c.code);
    // Rows are tightly packed: YUYV has 1280 * 2 = 2560 bytes a row and 720 * 2560 = 1843200 bytes
    // a frame.
    EXPECT_EQ(colors[0].stride, 1280u * c.bytes_per_pixel);
    EXPECT_EQ(colors[0].bytes, 720u * colors[0].stride);
  }
}

TEST_F(Rssdk2StreamTest, MirrorSetsTheFlipFlagsOfTheNextRegistrationAndOfDepth) {
  Rssdk2Stream stream(camera(), color(640, 480, RS2_FORMAT_RGB8), depth(640, 480));
  stream.SetMirror(false);
  auto recorder = record(stream, 2);
  // The mirror setting changes only the lowest bit of the flip value: 2 without it, 3 with it. It
  // is set before record() registers a new recorder, and the last size reported is the one for
  // that registration.
  EXPECT_EQ(recorder->sizes().back().flip, 2);
  EXPECT_EQ(recorder->depth_flip(), 2);
  EXPECT_EQ(recorder->mask_flip(), 2);
  stream.SetMirror(true);
  recorder = record(stream, 2);
  EXPECT_EQ(recorder->sizes().back().flip, 3);
  EXPECT_EQ(recorder->depth_flip(), 3);
}

// Polls because the capture thread writes the log at a time of its own. It tries 400 times with 5
// ms pauses, so it gives up after about 2 seconds and returns false.
bool logged_within(const testing::LogCapture& log, const std::string& text) {
  for (int i = 0; i < 400; ++i) {
    if (log.has(text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(Rssdk2StreamTest, ATimeOutIsLoggedAndTheThreadGoesOnWhileTheCameraIsListed) {
  // Declared before the stream and so destroyed after it, which keeps the capture in place for
  // whatever the stream logs while it shuts down.
  testing::LogCapture log;
  Rssdk2Stream stream(camera(), color(640, 480, RS2_FORMAT_RGB8), depth(640, 480));
  sim::time_out_waits(1);
  ASSERT_TRUE(logged_within(log, "Rssdk2 frame error: Frame didn't arrive within 5000"));
  // Read only after the time-out has been logged, so a higher count later shows that the same
  // thread went on delivering frames.
  const auto before = sim::frames_delivered();
  auto recorder = record(stream, 2);
  EXPECT_GT(sim::frames_delivered(), before);
  EXPECT_FALSE(log.has("Rssdk2 removed. exit"));
}

TEST_F(Rssdk2StreamTest, TheThreadEndsWhenTheCameraIsGoneOrUnrecoverable) {
  struct Case {
    bool throw_disconnected;
    const char* logged;
  } cases[] = {{false, "Rssdk2 removed. exit"}, {true, "Rssdk2 frame unrecoverable error: Camera disconnected"}};
  for (const auto& c : cases) {
    // The pass before unplugged the camera, and camera() takes the first listed device without
    // checking that there is one.
    sim::reset();
    testing::LogCapture log;
    Rssdk2Stream stream(camera(), color(640, 480, RS2_FORMAT_RGB8), depth(640, 480));
    sim::disconnect_on_unplug(c.throw_disconnected);
    // Without a disconnect error, a time-out is what makes the thread check whether the camera is
    // still listed. In the other case the error itself ends the thread.
    if (!c.throw_disconnected) sim::time_out_waits(1);
    sim::unplug("SIM0001");
    EXPECT_TRUE(logged_within(log, c.logged)) << log.text();
    // The stream stays in place, reporting what it reported, and is destroyed as usual.
    EXPECT_EQ(stream.GetStatus().status, 1);
  }
}

TEST_F(Rssdk2StreamTest, AFailingLookUpOfTheCameraEndsTheThreadInsteadOfTheProgram) {
  testing::LogCapture log;
  Rssdk2Stream stream(camera(), color(640, 480, RS2_FORMAT_RGB8), depth(640, 480));
  // Injected after the stream is built, because camera() queries the devices too and would run
  // into the error first. The camera stays plugged in here: a look-up that fails is treated like a
  // camera that is gone.
  sim::inject_error("query_devices", RS2_EXCEPTION_TYPE_BACKEND, 1, "no backend");
  sim::time_out_waits(1);
  EXPECT_TRUE(logged_within(log, "Rssdk2 removed. exit")) << log.text();
  EXPECT_TRUE(log.has("Rssdk2 frame error: no backend"));
}

TEST_F(Rssdk2StreamTest, ConstructionFailuresLeaveNothingRunning) {
  EXPECT_THROW(Rssdk2Stream(camera(), color(640, 480, RS2_FORMAT_Y16), depth(640, 480)), rs2::error);

  // A camera whose depth profiles are not on a depth sensor.
  sim::DeviceSpec odd = sim::simulated_camera("SIM0009");
  odd.sensors[0].depth = false;
  sim::plug(odd);
  rs2::device dev;
  const rs2::device_list list = rs2::context().query_devices();
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    // The serial number comes back as a C string, so it is wrapped in a std::string to compare
    // text and not pointers. If nothing matches, dev stays empty and the assertion below stops the
    // test.
    if (std::string(list[i].get_info(RS2_CAMERA_INFO_SERIAL_NUMBER)) == "SIM0009") dev = list[i];
  }
  ASSERT_TRUE(dev);
  try {
    Rssdk2Stream stream(dev, color(640, 480, RS2_FORMAT_RGB8), depth(640, 480));
    ADD_FAILURE() << "no error";
  } catch (const rs2::error& e) {
    EXPECT_STREQ(e.what(), "Could not find requested sensor type!");
  }
  const auto delivered = sim::frames_delivered();
  // At 30 frames a second a capture thread left running would deliver about three frames in 100
  // ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sim::frames_delivered(), delivered);
}

}  // namespace
}  // namespace yoreva::device::camera::rssdk2
#endif
