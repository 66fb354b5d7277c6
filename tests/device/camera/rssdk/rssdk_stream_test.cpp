// The legacy-SDK stream on the simulated camera: colour codes, the 320-wide depth map and its
// range mask, hand data, and the start-up failures.
#include "device/camera/rssdk/RssdkStream.h"

#include "device/camera/rssdk/RssdkCameraRuntimeError.h"
#include "platform/rssdk/RssdkTesting.h"
#include "support/CameraFrameRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <thread>

namespace yoreva::device::camera::rssdk {
namespace {

namespace sim = platform::rssdk::testing;
using testing::CameraFrameRecorder;

// Drives RssdkStream over one simulated camera: a test describes a device, opens the stream on it,
// attaches a recorder or hand handler, releases frames with run_frames and compares what arrived.
// Because frames come only on request, the tests can expect exact counts. The simulator's settings
// are global, so they have to be in place before open() builds the stream, and the fixture resets
// them around each test. The stream borrows the fixture's session, so it must be gone before
// TearDown releases it. The tests of mirror, start-up failure and shutdown run no frames and look
// at what construction and destruction leave behind.
class RssdkStreamTest : public ::testing::Test {
 protected:
  // The reset comes first so that settings of an earlier test cannot reach this one; manual frames
  // are then switched on before any stream exists.
  void SetUp() override {
    sim::reset();
    sim::set_manual_frames(true);
    session_ = PXCSession_Create();
  }
  // Runs after the test body has ended, so a stream held in a local variable is already destroyed
  // when the session is released.
  void TearDown() override {
    session_->Release();
    sim::reset();
  }

  // The stream of the only camera, with its colour profile `color` and depth profile `depth`.
  std::unique_ptr<RssdkStream> open(const sim::SimDevice& device, std::size_t color = 0, std::size_t depth = 0,
                                    bool mirror = true) {
    // The module list is replaced before the stream is built, leaving the given device as the only
    // camera. An index beyond the profiles throws std::out_of_range from at().
    sim::SimModule module = sim::simulated_module();
    module.devices = {device};
    sim::set_modules({module});
    return std::make_unique<RssdkStream>(session_, info(device), device.color.at(color), device.depth.at(depth), mirror);
  }
  static PXCCapture::DeviceInfo info(const sim::SimDevice& device) {
    PXCCapture::DeviceInfo i{};
    // wcsncpy writes no terminator when it cuts a longer text, so the zeroes from `i{}` are what
    // end the strings.
    std::wcsncpy(i.did, device.did.c_str(), 255);
    std::wcsncpy(i.name, device.name.c_str(), 223);
    i.model = device.model;
    return i;
  }

  // Owned by the fixture from SetUp to TearDown; streams get the bare pointer.
  PXCSession* session_ = nullptr;
};

TEST_F(RssdkStreamTest, ColourIsPassedAsYuy2OrAs24BitColourWithItsPitch) {
  // The sense manager picks a mode by size and rate, so each format gets a camera of its own.
  struct Case {
    PXCImage::PixelFormat native;
    VideoFormat format;
    // Bytes per row at 640 pixels: YUY2 takes 2 bytes a pixel, 640 x 2 = 1280, and 24-bit colour
    // takes 3, 640 x 3 = 1920. Times 480 rows that makes 614400 and 921600 bytes.
    std::uint64_t pitch;
  } cases[] = {{PXCImage::PIXEL_FORMAT_YUY2, VideoFormat::YUY2, 1280},
               {PXCImage::PIXEL_FORMAT_RGB32, VideoFormat::BGR24, 1920},
               {PXCImage::PIXEL_FORMAT_NV12, VideoFormat::BGR24, 1920}};
  for (const auto& c : cases) {
    sim::SimDevice device = sim::simulated_camera();
    device.color = {sim::profile(640, 480, c.native, 30)};
    auto stream = open(device);
    auto recorder = std::make_shared<CameraFrameRecorder>();
    stream->SetCallback(recorder);
    ASSERT_TRUE(sim::run_frames(1));
    const auto colors = recorder->colors();
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors[0].format, c.format);
    EXPECT_EQ(colors[0].stride, c.pitch);
    EXPECT_EQ(colors[0].bytes, c.pitch * 480);
    // A null receiver detaches the recorder while the stream stays open, so the next frame still
    // runs but must not be counted.
    stream->SetCallback(nullptr);
    ASSERT_TRUE(sim::run_frames(1));
    EXPECT_EQ(recorder->colors().size(), 1u);  // no frame after the receiver left
  }
}

TEST_F(RssdkStreamTest, TheMapIs320WideWithTheColourPicturesShape) {
  struct Case {
    // Index into the simulated camera's colour profiles. The map height follows from the colour
    // shape: 320 x 480 / 640 = 240, and 320 x 1080 / 1920 = 180.
    std::size_t profile;
    cv::Size color, map;
  } cases[] = {{0, {640, 480}, {320, 240}}, {1, {1920, 1080}, {320, 180}}};
  for (const auto& c : cases) {
    auto stream = open(sim::simulated_camera(), c.profile);
    EXPECT_EQ(stream->GetSize(), c.color);
    EXPECT_EQ(stream->GetMapSize(), c.map);
    auto recorder = std::make_shared<CameraFrameRecorder>();
    stream->SetCallback(recorder);
    ASSERT_TRUE(sim::run_frames(1));
    ASSERT_EQ(recorder->sizes().size(), 1u);
    EXPECT_EQ(recorder->sizes()[0].color, c.color);
    EXPECT_EQ(recorder->sizes()[0].depth, c.map);
    // The flip announced with the sizes is 2, while the depth and mask pictures themselves carry
    // 0.
    EXPECT_EQ(recorder->sizes()[0].flip, 2);
    EXPECT_EQ(recorder->depth().size(), c.map);
    EXPECT_EQ(recorder->mask().size(), c.map);
    EXPECT_EQ(recorder->depth_flip(), 0);
    EXPECT_EQ(recorder->mask_flip(), 0);
    stream->SetCallback(nullptr);
  }
}

TEST_F(RssdkStreamTest, DepthPixelsLandUpsideDownKeepingTheNearestAndSkippingTheInvalidValue) {
  // Eight depth pixels in one row, each sent to a chosen cell of the 320 x 240 map.
  sim::SimDevice device = sim::simulated_camera();
  device.depth = {sim::profile(8, 1, PXCImage::PIXEL_FORMAT_DEPTH, 30)};
  device.low_confidence = 555;
  // Static, so the capture-less depth source below can read it. The index is the pixel's x, and
  // 555 equals the low-confidence value set above.
  static const pxcU16 depths[8] = {900, 700, 800, 0, 555, 600, 650, 650};
  const int H = 240;
  // Texture coordinates count rows from the bottom, and the added half aims at the middle of a
  // cell. For cell(5, 10), v = 230.5 / 240, so the whole part of v x 240 is 230 and the row is 240
  // - 230 = 10. By the same sum v = 0 gives row 240, one past the last.
  auto cell = [H](int x, int y) { return PXCPointF32{(x + 0.5f) / 320, (H - y + 0.5f) / H}; };
  sim::set_depth_source([](int x, int, int, int, std::uint64_t) { return depths[x]; });
  sim::set_uv_source([cell](int x, int, int, int, pxcU16) {
    switch (x) {
      case 0: case 1: return cell(5, 10);  // 900 then 700: the nearer stays
      case 2: case 3: return cell(6, 10);  // 800 then 0: the 0 clears it
      case 4: case 5: return cell(7, 10);  // the invalid value is skipped, 600 stays
      case 6: return PXCPointF32{0.5f, 0.0f};  // v = 0 falls outside
      // Pixel 7 has a negative u, left of the map, so its 650 must appear nowhere.
      default: return PXCPointF32{-0.5f, 0.5f};
    }
  });
  auto stream = open(device);
  EXPECT_EQ(stream->GetInvalidDepthValue(), 555);
  auto recorder = std::make_shared<CameraFrameRecorder>();
  stream->SetCallback(recorder);
  stream->SetDepthRange(800);
  ASSERT_TRUE(sim::run_frames(1));
  cv::Mat_<unsigned short> map = recorder->depth();
  cv::Mat_<unsigned char> mask = recorder->mask();
  // Indexed as (row, column), so this is cell(5, 10).
  EXPECT_EQ(map(10, 5), 700);
  EXPECT_EQ(map(10, 6), 0);
  EXPECT_EQ(map(10, 7), 600);
  // Only the 700 and the 600 remain: the 800 was cleared, and pixels 6 and 7 missed the map.
  EXPECT_EQ(cv::countNonZero(map), 2);
  EXPECT_EQ(mask(10, 5), 255);
  EXPECT_EQ(mask(10, 6), 0);
  EXPECT_EQ(mask(10, 7), 255);
  EXPECT_EQ(cv::countNonZero(mask), 2);  // cells no pixel reached are 0 under a range

  // The range can change while the stream runs and shows in the next frame's mask.
  stream->SetDepthRange(650);
  ASSERT_TRUE(sim::run_frames(1));
  EXPECT_EQ(recorder->mask()(10, 5), 0);  // 700 is beyond the range
  // A range of 0 means no limit: all 320 x 240 = 76800 mask cells are set, including those no
  // pixel reached.
  stream->SetDepthRange(0);
  ASSERT_TRUE(sim::run_frames(1));
  EXPECT_EQ(cv::countNonZero(recorder->mask()), 320 * 240);
  stream->SetCallback(nullptr);
}

TEST_F(RssdkStreamTest, WithoutProjectionColourStillFlowsButNoDepth) {
  sim::SimDevice device = sim::simulated_camera();
  // Depth can't be mapped onto the colour picture without a projection, so the depth count must
  // stay 0 while both colour frames arrive.
  device.projection = false;
  device.answers_low_confidence = false;
  auto stream = open(device);
  EXPECT_EQ(stream->GetProjection(), nullptr);
  // The value used when the camera does not answer the low-confidence query.
  EXPECT_EQ(stream->GetInvalidDepthValue(), 32767);
  auto recorder = std::make_shared<CameraFrameRecorder>();
  stream->SetCallback(recorder);
  ASSERT_TRUE(sim::run_frames(2));
  EXPECT_EQ(recorder->colors().size(), 2u);
  EXPECT_EQ(recorder->depth_frames(), 0u);
  stream->SetCallback(nullptr);
}

TEST_F(RssdkStreamTest, AColourWidthOfZeroGivesAnEmptyMapInsteadOfADivisionByZero) {
  sim::SimDevice device = sim::simulated_camera();
  device.color = {sim::profile(0, 0, PXCImage::PIXEL_FORMAT_YUY2, 30)};
  auto stream = open(device);
  // The width stays 320 and only the height becomes 0; a picture without rows then counts as
  // empty.
  EXPECT_EQ(stream->GetMapSize(), cv::Size(320, 0));
  auto recorder = std::make_shared<CameraFrameRecorder>();
  stream->SetCallback(recorder);
  ASSERT_TRUE(sim::run_frames(1));
  EXPECT_TRUE(recorder->depth().empty());
  stream->SetCallback(nullptr);
}

// Keeps the gestures that fired in each hand frame.
struct GestureRecorder : HandTrackingStream::HandHandler {
  // Atomic and raised before the mutex is taken, so it counts frames even when no gesture fired in
  // them.
  std::atomic<int> calls{0};
  std::mutex mutex;
  std::vector<std::wstring> fired;
  // Walks the hands in order of time and asks each for both thumbs. An ended gesture is kept with
  // " end" after its name, any other state under the bare name; a hand whose data can't be read is
  // skipped.
  void OnModuleProcessedFrame(PXCHandData* data) override {
    ++calls;
    std::lock_guard<std::mutex> lock(mutex);
    for (pxcI32 i = 0; i < data->QueryNumberOfHands(); ++i) {
      PXCHandData::IHand* hand = nullptr;
      if (data->QueryHandData(PXCHandData::ACCESS_ORDER_BY_TIME, i, hand) != PXC_STATUS_NO_ERROR) continue;
      for (const wchar_t* name : {L"thumb_up", L"thumb_down"}) {
        PXCHandData::GestureData g{};
        if (data->IsGestureFiredByHand(name, hand->QueryUniqueId(), g)) {
          fired.push_back(std::wstring(name) + (g.state == PXCHandData::GESTURE_STATE_END ? L" end" : L""));
        }
      }
    }
  }
};

TEST_F(RssdkStreamTest, TheHandHandlerReceivesTheScriptedThumbGestures) {
  sim::SimHand hand;
  sim::SimHand up = hand, end = hand, down = hand;
  up.gestures = {{L"thumb_up", PXCHandData::GESTURE_STATE_START}};
  end.gestures = {{L"thumb_up", PXCHandData::GESTURE_STATE_END}};
  down.gestures = {{L"thumb_down", PXCHandData::GESTURE_STATE_START}};
  // One inner list per frame: start, a frame with no report, end, then the other thumb. Four calls
  // therefore leave three entries in `fired`.
  sim::set_hand_script({{up}, {hand}, {end}, {down}}, false);
  auto stream = open(sim::simulated_camera());
  // Both gestures are already enabled by opening the stream, before a handler is set.
  EXPECT_EQ(sim::enabled_gestures(), (std::vector<std::pair<std::wstring, bool>>{{L"thumb_up", false}, {L"thumb_down", false}}));
  GestureRecorder gestures;
  stream->SetHandHandler(&gestures);
  ASSERT_TRUE(sim::run_frames(4));
  stream->SetHandHandler(nullptr);
  // Two more frames without a handler; the count must stay at 4.
  ASSERT_TRUE(sim::run_frames(2));
  EXPECT_EQ(gestures.calls, 4);
  EXPECT_EQ(gestures.fired, (std::vector<std::wstring>{L"thumb_up", L"thumb_up end", L"thumb_down"}));
}

TEST_F(RssdkStreamTest, StereoModelsStreamWithoutHandTracking) {
  for (auto model : {PXCCapture::DEVICE_MODEL_STEREO, PXCCapture::DEVICE_MODEL_STEREO_ENHANCED}) {
    sim::SimDevice device = sim::simulated_camera();
    device.model = model;
    auto stream = open(device);
    GestureRecorder gestures;
    // The handler is accepted on these models but never called, while colour and depth run as
    // usual.
    stream->SetHandHandler(&gestures);
    auto recorder = std::make_shared<CameraFrameRecorder>();
    stream->SetCallback(recorder);
    ASSERT_TRUE(sim::run_frames(2));
    stream->SetCallback(nullptr);
    stream->SetHandHandler(nullptr);
    EXPECT_EQ(gestures.calls, 0);
    EXPECT_EQ(recorder->colors().size(), 2u);
    EXPECT_EQ(recorder->depth_frames(), 2u);
  }
}

TEST_F(RssdkStreamTest, TheMirrorSettingIsWrittenToTheCamera) {
  // The stream is closed at once, so the property is read after its end: 1 for mirrored, 0 for
  // not.
  open(sim::simulated_camera(), 0, 0, true).reset();
  EXPECT_FLOAT_EQ(sim::written_property(L"SIM0001", PXCCapture::Device::PROPERTY_DEVICE_MIRROR), 1.0f);
  open(sim::simulated_camera(), 0, 0, false).reset();
  EXPECT_FLOAT_EQ(sim::written_property(L"SIM0001", PXCCapture::Device::PROPERTY_DEVICE_MIRROR), 0.0f);
}

TEST_F(RssdkStreamTest, StartUpFailuresThrowTheirMessageAndCloseWhatWasOpened) {
  struct Case {
    const char* step;
    pxcStatus status;
    const char* message;
  } cases[] = {{"CreateImpl:sense_manager", PXC_STATUS_ITEM_UNAVAILABLE, "Failed to create sense manager"},
               {"QueryCaptureManager", PXC_STATUS_ITEM_UNAVAILABLE, "Failed to create capture manager"},
               {"Init", PXC_STATUS_DEVICE_BUSY, "Failed to init sense manager: sts=-203"},
               {"StreamFrames", PXC_STATUS_DEVICE_FAILED, "Failed to start stream: sts=-201"}};
  const sim::SimDevice device = sim::simulated_camera();
  for (const auto& c : cases) {
    // Set before open(), because all four steps run inside the constructor.
    sim::inject_failure(c.step, c.status);
    try {
      open(device);
      ADD_FAILURE() << c.step;
    } catch (const RssdkCameraRuntimeError& e) {
      EXPECT_STREQ(e.what(), c.message);
      // The status is kept only where the message shows it: a busy device gives -203, while the
      // two creation failures give 0.
      EXPECT_EQ(e.sts, std::string(c.message).find("sts=") == std::string::npos ? 0 : c.status);
      EXPECT_EQ(e.kind, 0);
    }
    // A constructor that throws gets no destructor call, so it has to close the sense manager
    // itself.
    EXPECT_EQ(sim::open_sense_managers(), 0) << c.step;
  }
  try {
    // Built directly, since open() passes the fixture's session.
    RssdkStream(nullptr, info(device), device.color[0], device.depth[0], true);
    ADD_FAILURE();
  } catch (const RssdkCameraRuntimeError& e) {
    EXPECT_STREQ(e.what(), "invalid session");
  }
}

TEST_F(RssdkStreamTest, ShutDownLogsEachStep) {
  auto stream = open(sim::simulated_camera());
  // Capturing starts after the stream is open, so the text holds the shutdown lines alone. The
  // comparison is exact, which also fixes the order: projection and hand data go before the sense
  // manager.
  testing::LogCapture log;
  stream.reset();
  EXPECT_EQ(log.text(),
            "[rssdk] Close stream\n[rssdk] Release projection\n[rssdk] Release hand_data\n"
            "[rssdk] Release sense_manager\n[rssdk] Shutdown session OK\n");
  EXPECT_EQ(sim::open_sense_managers(), 0);
}

}  // namespace
}  // namespace yoreva::device::camera::rssdk
