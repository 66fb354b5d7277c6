// The legacy-SDK driver model on the simulated camera, and through it the depth driver model
// template: life cycle, choices of colour and depth modes, depth range, mirror and settings.
#include "device/camera/rssdk/RssdkDriverModel.h"

#include "device/camera/rssdk/RssdkStream.h"
#include "platform/rssdk/RssdkTesting.h"
#include "support/AtScopeEnd.h"
#include "support/CameraFrameRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yoreva::device::camera::rssdk {
namespace {

namespace sim = platform::rssdk::testing;
using boost::property_tree::ptree;

// Records what the model signals, in order, as short texts in events, so a test can compare a
// whole sequence at once. The signals are connected before Initialize, which means that those sent
// while opening are recorded too.
class RssdkDriverModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::reset();
    // Frames come only when a test calls run_frames, which makes frame counts exact: run_frames(2)
    // gives two depth frames.
    sim::set_manual_frames(true);
    CameraDriverLock lock(model);
    // The model signals a null stream when the current one goes away, hence the two texts. The
    // pointer is kept as well, so that a test can check which stream was announced.
    model.ConnectStream(lock, [this](CameraStream* s) { events.push_back(s ? "stream" : "null"); streams.push_back(s); });
    model.ConnectColor(lock, [this](CameraColorInfoPtr) { events.push_back("color"); });
    model.ConnectDepth(lock, [this](CameraDepthInfoPtr) { events.push_back("depth"); });
    model.ConnectColorList(lock, [this](const CameraColorInfoList& l, CameraColorInfoPtr) {
      events.push_back("color list " + std::to_string(l.size()));
    });
    model.ConnectDepthList(lock, [this](const CameraDepthInfoList& l, CameraDepthInfoPtr) {
      events.push_back("depth list " + std::to_string(l.size()));
    });
    model.ConnectDepthRange(lock, [this](std::uint16_t r) { events.push_back("range " + std::to_string(r)); });
  }
  // Stop and Finalize run here while events and streams still exist: members are destroyed in
  // reverse order, so both vectors go before the model whose callbacks write to them. Some tests
  // have already stopped or finalised the model, or never started it, so both calls must accept
  // that. The inner block drops the lock before the simulation is reset.
  void TearDown() override {
    {
      CameraDriverLock lock(model);
      model.Stop(lock);
      model.Finalize(lock);
    }
    sim::reset();
  }

  // Brings the model to the started state, then forgets the signals this caused, so that a test
  // sees only those of its own steps. It holds a lock of its own until it returns, and the tests
  // take theirs afterwards.
  void start() {
    CameraDriverLock lock(model);
    model.Initialize(lock);
    model.Start(lock);
    events.clear();
    streams.clear();
  }

  RssdkDriverModel model;
  std::vector<std::string> events;
  std::vector<CameraStream*> streams;
};

TEST_F(RssdkDriverModelTest, InitialisingOpensTheSimulatedCameraAndStartingRunsItsStream) {
  testing::LogCapture log;
  CameraDriverLock lock(model);
  model.Initialize(lock);
  // The states seen in these tests are 0 after Finalize, 1 after Initialize and 2 after Start.
  EXPECT_EQ(model.GetState(lock), 1u);
  EXPECT_EQ(sim::power_state(), PXCPowerState::STATE_PERFORMANCE);
  ASSERT_EQ(model.GetDeviceList(lock).size(), 1u);
  EXPECT_EQ(model.GetDevice(lock)->GetName(), L"Simulated Depth Camera");
  EXPECT_EQ(model.GetStatus(lock).status, 1);
  // With no settings loaded, the first listed colour and depth modes are chosen.
  EXPECT_EQ(model.GetColor(lock), model.GetColorList(lock)[0]);
  EXPECT_EQ(model.GetDepth(lock), model.GetDepthList(lock)[0]);
  for (const char* line : {"[rssdk] Creating PXCSession...", "[rssdk] Creating PXCSession OK version=1.0",
                           "[rssdk] Creating PowerManager OK", "[rssdk] Set PowerState to STATE_PERFORMANCE OK",
                           "[rssdk] Created RSRssdkManager successfully"}) {
    EXPECT_TRUE(log.has(line)) << line;
  }

  // Set before there is a stream, so the model has to keep the range and hand it over on Start. In
  // millimetres, 1400 lies between the performer at 1300 and the wall at 2500.
  model.SetDepthRange(lock, 1400);
  model.Start(lock);
  auto* stream = dynamic_cast<RssdkStream*>(model.GetStream(lock));
  ASSERT_NE(stream, nullptr);
  // A first start announces the new stream alone, with no null before it.
  EXPECT_EQ(streams, (std::vector<CameraStream*>{stream}));
  auto recorder = std::make_shared<testing::CameraFrameRecorder>();
  stream->SetCallback(recorder);
  ASSERT_TRUE(sim::run_frames(2));
  stream->SetCallback(nullptr);
  EXPECT_EQ(recorder->depth_frames(), 2u);
  // The range reached the stream: the wall at 2.5 m is outside, the performer at 1.3 m inside (the map is upside down).
  const cv::Mat_<unsigned char> mask = recorder->mask();
  // The indices are row, then column: row 20, column 300 is on the wall, and row 30, column 160 is
  // on the performer.
  EXPECT_EQ(mask(20, 300), 0);
  EXPECT_EQ(mask(30, 160), 255);

  model.Stop(lock);
  EXPECT_EQ(model.GetStream(lock), nullptr);
  EXPECT_EQ(events.back(), "null");
}

TEST_F(RssdkDriverModelTest, WithoutTheSdkTheModelIsInitialisedWithNoCamera) {
  sim::set_sdk_installed(false);
  testing::LogCapture log;
  CameraDriverLock lock(model);
  model.Initialize(lock);
  EXPECT_EQ(model.GetState(lock), 1u);
  EXPECT_TRUE(model.GetDeviceList(lock).empty());
  // Status 2 stands for both kinds of failure. Here error 1 leads to the text "Not connected.",
  // whereas a failing stream fills code and is shown as a number.
  EXPECT_EQ(model.GetStatus(lock).status, 2);
  EXPECT_EQ(model.GetStatus(lock).error, 1);
  EXPECT_EQ(CameraDeviceStatusText(model.GetStatus(lock)), L"Not connected.");
  EXPECT_TRUE(log.has("[rssdk] PXCSession_Create error"));
  EXPECT_EQ(model.GetSession(lock), nullptr);
}

TEST_F(RssdkDriverModelTest, AMissingPowerStateIsToleratedAndFinalisingReleasesTheSession) {
  sim::set_power_state_available(false);
  testing::LogCapture log;
  CameraDriverLock lock(model);
  model.Initialize(lock);
  // The log line for the power manager is absent, yet the camera opens with status 1 as usual.
  EXPECT_FALSE(log.has("[rssdk] Creating PowerManager OK"));
  EXPECT_EQ(model.GetStatus(lock).status, 1);
  EXPECT_NE(model.GetSession(lock), nullptr);
  events.clear();
  model.Finalize(lock);
  EXPECT_EQ(model.GetSession(lock), nullptr);
  EXPECT_EQ(model.GetState(lock), 0u);
  // Closing names the colour list before the depth list; finalising clears both again.
  EXPECT_EQ(events, (std::vector<std::string>{"color list 0", "depth list 0", "color list 0", "depth list 0"}));
  EXPECT_EQ(model.GetDepth(lock), nullptr);
}

TEST_F(RssdkDriverModelTest, ADeviceOrStreamErrorBecomesAnErrorStatusWithTheSdkStatus) {
  CameraDriverLock lock(model);
  sim::inject_failure("CreateDevice", PXC_STATUS_DEVICE_FAILED);
  model.Initialize(lock);
  EXPECT_EQ(model.GetCameraDevice(lock), nullptr);
  EXPECT_EQ(model.GetStatus(lock).status, 2);
  EXPECT_EQ(model.GetStatus(lock).code, 0u);  // "Failed to create device" carries no status
  model.Finalize(lock);

  // This second attempt has to open the camera, or Start would never get as far as the Init
  // failure. The CreateDevice failure therefore affects only the first attempt.
  model.Initialize(lock);
  sim::inject_failure("Init", PXC_STATUS_DEVICE_BUSY);
  model.Start(lock);
  // The state tells that a start was requested, not that a stream runs: it is 2 although GetStream
  // gives null.
  EXPECT_EQ(model.GetState(lock), 2u);
  EXPECT_EQ(model.GetStream(lock), nullptr);
  EXPECT_EQ(model.GetStatus(lock).status, 2);
  EXPECT_EQ(model.GetStatus(lock).code, static_cast<std::uint32_t>(PXC_STATUS_DEVICE_BUSY));
  // The text shows the status as unsigned hexadecimal: -203 stored in 32 bits is ffffff35.
  EXPECT_EQ(CameraDeviceStatusText(model.GetStatus(lock)), L"Error ffffff35");
}

TEST_F(RssdkDriverModelTest, ANewDepthModeWhileStartedRestartsTheStreamOnce) {
  start();
  CameraDriverLock lock(model);
  CameraColorInfoPtr color = model.GetColor(lock);
  model.SetDepth(lock, model.GetDepthList(lock)[1]);
  // The old stream is withdrawn before the new mode is announced, and the new stream comes last,
  // so a listener never holds a stream of the previous mode when "depth" arrives.
  EXPECT_EQ(events, (std::vector<std::string>{"null", "depth", "stream"}));
  EXPECT_EQ(model.GetColor(lock), color);
  // The second depth mode is 320x240, but the stream keeps the 640x480 of the unchanged colour
  // mode.
  EXPECT_EQ(dynamic_cast<RssdkStream*>(model.GetStream(lock))->GetSize(), cv::Size(640, 480));

  // The current colour with the current depth: nothing.
  events.clear();
  model.SetColor(lock, color);
  model.SetProfiles(lock, color, model.GetDepth(lock));
  EXPECT_TRUE(events.empty());

  // A mode that is not listed picks the closest listed one.
  RssdkColorInfo wanted;
  // The second listed colour mode is 1920x1080, so its size alone scores at least F00. The listed
  // 640x480 RGB32 at 30 agrees in format and rate, which gives only 0FF.
  wanted.profile = sim::profile(1920, 1080, PXCImage::PIXEL_FORMAT_RGB32, 29.97f);
  model.SetColor(lock, std::make_shared<RssdkColorInfo>(wanted));
  EXPECT_EQ(model.GetColor(lock), model.GetColorList(lock)[1]);
  EXPECT_EQ(events, (std::vector<std::string>{"null", "color", "stream"}));
}

TEST_F(RssdkDriverModelTest, TheSameDepthRangeIsResentButNotSignalled) {
  start();
  CameraDriverLock lock(model);
  model.SetDepthRange(lock, 800);
  model.SetDepthRange(lock, 800);
  // One signal for two calls, and no "null" or "stream": a range change reaches the running stream
  // without a restart.
  EXPECT_EQ(events, (std::vector<std::string>{"range 800"}));
  EXPECT_EQ(model.GetDepthRange(lock), 800);
  auto* stream = dynamic_cast<RssdkStream*>(model.GetStream(lock));
  auto recorder = std::make_shared<testing::CameraFrameRecorder>();
  stream->SetCallback(recorder);
  ASSERT_TRUE(sim::run_frames(1));
  stream->SetCallback(nullptr);
  const cv::Mat_<unsigned char> mask = recorder->mask();
  EXPECT_EQ(mask(30, 160), 0);  // the performer at 1.3 m is now beyond the range
}

TEST_F(RssdkDriverModelTest, AMirrorChangeWhileStartedMakesANewStreamWithTheFlag) {
  start();
  CameraDriverLock lock(model);
  model.SetMirror(lock, true);  // unchanged
  EXPECT_TRUE(events.empty());
  model.SetMirror(lock, false);
  // The mirror has no signal of its own; listeners notice the change only through the replaced
  // stream.
  EXPECT_EQ(events, (std::vector<std::string>{"null", "stream"}));
  EXPECT_NE(model.GetStream(lock), nullptr);
  EXPECT_FLOAT_EQ(sim::written_property(L"SIM0001", PXCCapture::Device::PROPERTY_DEVICE_MIRROR), 0.0f);
}

TEST_F(RssdkDriverModelTest, CamerasWithoutDepthModesAreNotKeptOpenAndNoDepthChoiceMeansNoStream) {
  sim::SimModule module = sim::simulated_module();
  // Without depth modes the device is closed again, and its colour modes disappear with it, even
  // though the simulated camera still has some.
  module.devices[0].depth.clear();
  sim::set_modules({module});
  CameraDriverLock lock(model);
  model.Initialize(lock);
  EXPECT_EQ(model.GetCameraDevice(lock), nullptr);
  EXPECT_TRUE(model.GetColorList(lock).empty());
  model.Finalize(lock);

  // A camera whose depth modes all carry confidence lists none either.
  module = sim::simulated_module();
  // The list of depth modes ends at the first one with confidence. Here that is the very first
  // mode, so the result is the same as having none.
  module.devices[0].depth = {sim::profile(640, 480, PXCImage::PIXEL_FORMAT_DEPTH, 30, PXCCapture::Device::STREAM_OPTION_DEPTH_CONFIDENCE)};
  sim::set_modules({module});
  model.Initialize(lock);
  EXPECT_EQ(model.GetCameraDevice(lock), nullptr);
  // Taken before Start to show that starting without a camera leaves the earlier status untouched.
  const CameraDeviceStatus status = model.GetStatus(lock);
  model.Start(lock);
  EXPECT_EQ(model.GetStream(lock), nullptr);
  EXPECT_EQ(model.GetStatus(lock).status, status.status);
}

TEST_F(RssdkDriverModelTest, SettingsRoundTripAndTheDepthRangeDefaultsTo2000) {
  CameraDriverLock lock(model);
  model.LoadSettings(lock, ptree());
  EXPECT_EQ(model.GetDepthRange(lock), 2000);
  EXPECT_EQ(model.GetDevice(lock), nullptr);

  ptree tree;
  tree.put("device.id", "SIM0001");
  // Differs from the camera's real name on purpose: the id finds the listed device, and the saved
  // name below must be the listed one.
  tree.put("device.name", "Remembered name");
  // The remembered modes match the second entries of both lists, since the first ones would be
  // chosen even without settings.
  tree.put("color.width", 1920);
  tree.put("color.height", 1080);
  tree.put("color.type", static_cast<int>(PXCImage::PIXEL_FORMAT_YUY2));
  tree.put("color.fps", 30);
  tree.put("depth.width", 320);
  tree.put("depth.height", 240);
  tree.put("depth.type", static_cast<int>(PXCImage::PIXEL_FORMAT_DEPTH));
  tree.put("depth.fps", 60);
  tree.put("depthRange", 1500);
  // Loading happens before any camera is listed, so the choices are only remembered here;
  // Initialize then matches them against the lists.
  model.LoadSettings(lock, tree);
  EXPECT_EQ(model.GetDepthRange(lock), 1500);
  model.Initialize(lock);
  // The listed entries replace the remembered ones.
  EXPECT_EQ(model.GetDevice(lock), model.GetDeviceList(lock)[0]);
  EXPECT_EQ(model.GetColor(lock), model.GetColorList(lock)[1]);
  EXPECT_EQ(model.GetDepth(lock), model.GetDepthList(lock)[1]);

  const ptree saved = model.SaveSettings(lock);
  EXPECT_EQ(saved.get<std::string>("device.id"), "SIM0001");
  EXPECT_EQ(saved.get<std::string>("device.name"), "Simulated Depth Camera");
  EXPECT_EQ(saved.get<int>("color.width"), 1920);
  EXPECT_EQ(saved.get<int>("depth.fps"), 60);
  EXPECT_EQ(saved.get<int>("depthRange"), 1500);

  // An entry with a missing key is dropped alone.
  ptree partial = tree;
  partial.get_child("color").erase("fps");
  // This model is never initialised, so its getters return the remembered entries themselves.
  // Colour is null because its rate is missing, while depth and device survive.
  RssdkDriverModel other;
  CameraDriverLock other_lock(other);
  other.LoadSettings(other_lock, partial);
  EXPECT_EQ(other.GetColor(other_lock), nullptr);
  EXPECT_NE(other.GetDepth(other_lock), nullptr);
  EXPECT_NE(other.GetDevice(other_lock), nullptr);
}

// Counts the thumb gestures that reach a hand handler.
struct Thumbs : HandTrackingStream::HandHandler {
  std::atomic<int> up{0}, down{0};
  // Goes through the hands of one frame and asks for both gestures by the hand's unique id. A hand
  // whose data cannot be read is skipped, and the others still count. The two checks are
  // independent, so one hand could raise both counters.
  void OnModuleProcessedFrame(PXCHandData* data) override {
    PXCHandData::IHand* hand = nullptr;
    for (pxcI32 i = 0; i < data->QueryNumberOfHands(); ++i) {
      if (data->QueryHandData(PXCHandData::ACCESS_ORDER_BY_TIME, i, hand) != PXC_STATUS_NO_ERROR) continue;
      PXCHandData::GestureData g{};
      if (data->IsGestureFiredByHand(L"thumb_up", hand->QueryUniqueId(), g)) ++up;
      if (data->IsGestureFiredByHand(L"thumb_down", hand->QueryUniqueId(), g)) ++down;
    }
  }
};

TEST_F(RssdkDriverModelTest, TheStreamOfTheModelDeliversTheSimulatedHandsThumbs) {
  sim::SimHand hand;
  hand.gestures = {{L"thumb_up", PXCHandData::GESTURE_STATE_START}};
  sim::SimHand down = hand;
  down.gestures = {{L"thumb_down", PXCHandData::GESTURE_STATE_START}};
  // One inner list is one frame with a single hand: thumb up in the first two and thumb down in
  // the third. Three frames therefore count up to 2 and down to 1.
  sim::set_hand_script({{hand}, {hand}, {down}}, false);
  start();
  CameraDriverLock lock(model);
  auto* stream = dynamic_cast<HandTrackingStream*>(model.GetStream(lock));
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(stream->GetProjection(), nullptr);
  Thumbs thumbs;
  stream->SetHandHandler(&thumbs);
  // Declared after thumbs, so it runs before thumbs is destroyed, also when an ASSERT leaves the
  // test early. Otherwise the stream would keep a pointer to a dead handler.
  const yoreva::testing::AtScopeEnd unset([stream] { stream->SetHandHandler(nullptr); });
  ASSERT_TRUE(sim::run_frames(3));
  EXPECT_EQ(thumbs.up, 2);
  EXPECT_EQ(thumbs.down, 1);
}

}  // namespace
}  // namespace yoreva::device::camera::rssdk
