// The simulated camera of the legacy-SDK layer, through the SDK's own interfaces.
#include "platform/rssdk/RssdkApi.h"
#include "platform/rssdk/RssdkTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

namespace sim = platform::rssdk::testing;

namespace {

class RssdkSim : public ::testing::Test {
 protected:
  // Modules, scripts, injected failures and the installed flag are set through free functions and
  // shared by the tests, so they are put back before and after each one.
  void SetUp() override { sim::reset(); }
  void TearDown() override { sim::reset(); }
};

// What the handler saw, frame by frame.
struct Recorder : PXCSenseManager::Handler {
  // Guards the recorded values, since the handler's methods can run on the streaming thread while
  // the test reads them.
  std::mutex mutex;
  int samples = 0;
  PXCImage::ImageInfo color{}, depth{};
  std::vector<std::vector<std::pair<pxcUID, std::wstring>>> gestures;  // per processed frame
  std::vector<pxcI32> openness;
  // Set by the test after Init and before streaming starts; while it is null, processed frames are
  // ignored. The recorder does not own it: the test releases it once the manager is closed and no
  // callback can use it.
  PXCHandData* data = nullptr;

  pxcStatus OnNewSample(pxcUID, PXCCapture::Sample* sample) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++samples;
    // A sample may lack one of the pictures, so each is checked, and the last description seen is
    // kept.
    if (sample->color) color = sample->color->QueryInfo();
    if (sample->depth) depth = sample->depth->QueryInfo();
    return PXC_STATUS_NO_ERROR;
  }
  pxcStatus OnModuleProcessedFrame(pxcUID mid, PXCBase*, PXCCapture::Sample*) override {
    // The callback is told which module finished, and only the hand module's frames are of
    // interest here.
    if (mid != PXCHandModule::CUID || data == nullptr) return PXC_STATUS_NO_ERROR;
    // Brings the output object up to the frame just processed; the queries below read from that
    // state, so it has to come first.
    data->Update();
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::pair<pxcUID, std::wstring>> fired;
    for (pxcI32 i = 0; i < data->QueryNumberOfHands(); ++i) {
      PXCHandData::IHand* hand = nullptr;
      if (data->QueryHandData(PXCHandData::ACCESS_ORDER_BY_TIME, i, hand) != PXC_STATUS_NO_ERROR) continue;
      openness.push_back(hand->QueryOpenness());
      // Only these three names are looked up, so a gesture with another name would go unnoticed by
      // this recorder.
      for (const wchar_t* name : {L"thumb_up", L"thumb_down", L"wave"}) {
        PXCHandData::GestureData g{};
        if (data->IsGestureFiredByHand(name, hand->QueryUniqueId(), g)) fired.emplace_back(g.handId, g.name);
      }
    }
    // Added even when nothing fired, so that the index in gestures is the frame number. openness
    // grows per hand instead: one hand in each of two frames and none in the third give two
    // entries.
    gestures.push_back(fired);
    return PXC_STATUS_NO_ERROR;
  }
};

TEST_F(RssdkSim, TheSessionListsTheSimulatedCaptureModuleAndItsCamera) {
  PXCSession* session = PXCSession_Create();
  ASSERT_NE(session, nullptr);
  // Only group and subgroup are filled in; the zeroed rest leaves the search open to any module of
  // that kind.
  PXCSession::ImplDesc templat{};
  templat.group = PXCSession::IMPL_GROUP_SENSOR;
  templat.subgroup = PXCSession::IMPL_SUBGROUP_VIDEO_CAPTURE;
  PXCSession::ImplDesc desc{};
  ASSERT_EQ(session->QueryImpl(&templat, 0, &desc), PXC_STATUS_NO_ERROR);
  EXPECT_EQ(std::wstring(desc.friendlyName), L"Simulated Depth Camera Capture");
  // Listing ends with a failure at the first index past the last module. SDK errors are negative
  // and warnings positive, so the test asks for less than PXC_STATUS_NO_ERROR and not for a
  // certain code.
  EXPECT_LT(session->QueryImpl(&templat, 1, &desc), PXC_STATUS_NO_ERROR);

  PXCCapture* capture = nullptr;
  // desc was also passed to the failing query above, so this relies on that call not spoiling the
  // description found at index 0.
  ASSERT_EQ(session->CreateImpl(&desc, PXCCapture::CUID, reinterpret_cast<void**>(&capture)), PXC_STATUS_NO_ERROR);
  PXCCapture::DeviceInfo info{};
  ASSERT_EQ(capture->QueryDeviceInfo(0, &info), PXC_STATUS_NO_ERROR);
  EXPECT_EQ(std::wstring(info.did), L"SIM0001");
  EXPECT_EQ(info.model, PXCCapture::DEVICE_MODEL_SHORT_RANGE);
  EXPECT_LT(capture->QueryDeviceInfo(1, &info), PXC_STATUS_NO_ERROR);

  PXCCapture::Device* device = capture->CreateDevice(0);
  ASSERT_NE(device, nullptr);
  PXCCapture::Device::StreamProfileSet set{};
  // One set serves both queries, but each fills the member of its own stream type, so color is
  // read after the first call and depth after the second.
  ASSERT_EQ(device->QueryStreamProfileSet(PXCCapture::STREAM_TYPE_COLOR, 1, &set), PXC_STATUS_NO_ERROR);
  EXPECT_EQ(set.color.imageInfo.width, 1920);
  ASSERT_EQ(device->QueryStreamProfileSet(PXCCapture::STREAM_TYPE_DEPTH, 2, &set), PXC_STATUS_NO_ERROR);
  EXPECT_EQ(set.depth.options, PXCCapture::Device::STREAM_OPTION_DEPTH_CONFIDENCE);
  // Objects obtained from a Create call belong to the caller. They are released from the inside
  // out: device, capture, and the session last.
  device->Release();
  capture->Release();

  PXCPowerState* power = nullptr;
  ASSERT_EQ(session->CreateImpl<PXCPowerState>(PXCPowerState::IUID, &power), PXC_STATUS_NO_ERROR);
  power->SetState(PXCPowerState::STATE_PERFORMANCE);
  EXPECT_EQ(sim::power_state(), PXCPowerState::STATE_PERFORMANCE);
  power->Release();
  session->Release();

  // Without the SDK the session comes back null rather than as a status, so callers have to check
  // the pointer before using it. TearDown restores the installed state.
  sim::set_sdk_installed(false);
  EXPECT_EQ(PXCSession_Create(), nullptr);
}

TEST_F(RssdkSim, TheSenseManagerStreamsPicturesAndScriptedHands) {
  // Frames come only when run_frames asks for them, which makes the counts below exact instead of
  // dependent on timing.
  sim::set_manual_frames(true);
  sim::SimHand hand;
  hand.id = 3;
  hand.openness = 90;
  // Copies the id 3 and the openness 90, so the hand stays the same one and only its gestures
  // change between the frames.
  sim::SimHand up = hand;
  up.gestures = {{L"thumb_up", PXCHandData::GESTURE_STATE_START}, {L"wave", PXCHandData::GESTURE_STATE_START}};
  // Frame one shows the hand without a gesture, frame two shows it with both gestures, and frame
  // three has no hand.
  sim::set_hand_script({{hand}, {up}, {}}, false);

  PXCSession* session = PXCSession_Create();
  PXCSenseManager* sm = session->CreateSenseManager();
  ASSERT_NE(sm, nullptr);
  PXCCaptureManager* cm = sm->QueryCaptureManager();
  PXCCapture::DeviceInfo filter{};
  // The id is the only criterion set; the remaining fields stay zero.
  std::wcscpy(filter.did, L"SIM0001");
  cm->FilterByDeviceInfo(&filter);
  sm->EnableStream(PXCCapture::STREAM_TYPE_COLOR, 1920, 1080, 30);
  sm->EnableStream(PXCCapture::STREAM_TYPE_DEPTH, 640, 480, 30);
  sm->EnableHand();
  Recorder recorder;
  // Streams and the hand module have to be enabled before Init, which opens them. The image size,
  // the device and the hand module's objects are asked for only after it has succeeded.
  ASSERT_EQ(sm->Init(&recorder), PXC_STATUS_NO_ERROR);
  EXPECT_EQ(cm->QueryImageSize(PXCCapture::STREAM_TYPE_COLOR).height, 1080);

  PXCHandConfiguration* config = sm->QueryHand()->CreateActiveConfiguration();
  config->EnableGesture(L"thumb_up", false);
  // Enabling a gesture only edits the configuration; applying it makes the change count. Wave is
  // scripted too but not enabled, so it must not show up.
  config->ApplyChanges();
  config->Release();
  recorder.data = sm->QueryHand()->CreateOutput();

  // The projection maps depth pixels onto the colour picture.
  PXCProjection* projection = cm->QueryDevice()->CreateProjection();
  ASSERT_NE(projection, nullptr);
  // The first point is the centre of the 640x480 depth picture and lands on the centre of
  // 1920x1080, a factor of 3 across and 2.25 down: 320 becomes 960 and 240 becomes 540. The second
  // has depth 0 and therefore no counterpart, which is reported as -1.
  PXCPoint3DF32 points[2] = {{320, 240, 600}, {10, 10, 0}};
  PXCPointF32 mapped[2];
  projection->MapDepthToColor(2, points, mapped);
  EXPECT_FLOAT_EQ(mapped[0].x, 960);
  EXPECT_FLOAT_EQ(mapped[0].y, 540);
  EXPECT_FLOAT_EQ(mapped[1].x, -1);
  projection->Release();

  // With false the call returns at once instead of streaming until the end, so the test can drive
  // the three frames itself.
  ASSERT_EQ(sm->StreamFrames(false), PXC_STATUS_NO_ERROR);
  ASSERT_TRUE(sim::run_frames(3));
  // Closing ends the streaming before the results are read and before the hand data that the
  // handler uses is released.
  sm->Close();
  EXPECT_EQ(sim::open_sense_managers(), 0);
  {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    EXPECT_EQ(recorder.samples, 3);
    EXPECT_EQ(recorder.color.width, 1920);
    EXPECT_EQ(recorder.color.format, PXCImage::PIXEL_FORMAT_YUY2);
    EXPECT_EQ(recorder.depth.format, PXCImage::PIXEL_FORMAT_DEPTH);
    ASSERT_EQ(recorder.gestures.size(), 3u);
    EXPECT_TRUE(recorder.gestures[0].empty());
    // Only the enabled gesture fires.
    ASSERT_EQ(recorder.gestures[1].size(), 1u);
    EXPECT_EQ(recorder.gestures[1][0], (std::pair<pxcUID, std::wstring>(3, L"thumb_up")));
    EXPECT_EQ(recorder.openness, (std::vector<pxcI32>{90, 90}));
  }
  recorder.data->Release();
  sm->Release();
  session->Release();
}

TEST_F(RssdkSim, ImagesGiveTheirOwnFormatOr24BitColourAndTheirUvMap) {
  sim::set_manual_frames(true);
  struct Access : PXCSenseManager::Handler {
    // Each status starts as the opposite of what is expected, so a callback that never runs fails
    // the test rather than passing by its defaults.
    pxcStatus yuy2 = PXC_STATUS_DEVICE_FAILED, rgb = PXC_STATUS_DEVICE_FAILED, nv12 = PXC_STATUS_NO_ERROR;
    pxcI32 yuy2_pitch = 0, rgb_pitch = 0;
    PXCProjection* projection = nullptr;
    PXCPointF32 uv_centre{}, uv_edge{};
    pxcStatus OnNewSample(pxcUID, PXCCapture::Sample* s) override {
      PXCImage::ImageData d{};
      yuy2 = s->color->AcquireAccess(PXCImage::ACCESS_READ, PXCImage::PIXEL_FORMAT_YUY2, &d);
      // YUY2 packs two bytes per pixel, so 640 pixels give a pitch of 1280; the conversion to
      // RGB24 below needs three, which gives 1920.
      yuy2_pitch = d.pitches[0];
      s->color->ReleaseAccess(&d);
      rgb = s->color->AcquireAccess(PXCImage::ACCESS_READ, PXCImage::PIXEL_FORMAT_RGB24, &d);
      rgb_pitch = d.pitches[0];
      s->color->ReleaseAccess(&d);
      // This format is neither the picture's own nor the offered conversion, so the access is
      // refused and there is nothing to release.
      nv12 = s->color->AcquireAccess(PXCImage::ACCESS_READ, PXCImage::PIXEL_FORMAT_NV12, &d);
      // The map holds one entry per depth pixel, row by row, so (x, y) is found at y * 640 + x.
      std::vector<PXCPointF32> uv(640 * 480);
      projection->QueryUVMap(s->depth, uv.data());
      uv_centre = uv[240 * 640 + 320];
      uv_edge = uv[240 * 640 + 0];  // the band without depth
      return PXC_STATUS_NO_ERROR;
    }
  } handler;
  PXCSession* session = PXCSession_Create();
  PXCSenseManager* sm = session->CreateSenseManager();
  sm->EnableStream(PXCCapture::STREAM_TYPE_COLOR, 640, 480, 30);
  sm->EnableStream(PXCCapture::STREAM_TYPE_DEPTH, 640, 480, 30);
  ASSERT_EQ(sm->Init(&handler), PXC_STATUS_NO_ERROR);
  // The device is available only after Init, and the handler uses the projection without a check,
  // so it has to be set before streaming starts.
  handler.projection = sm->QueryCaptureManager()->QueryDevice()->CreateProjection();
  sm->StreamFrames(false);
  ASSERT_TRUE(sim::run_frames(1));
  sm->Close();
  EXPECT_EQ(handler.yuy2, PXC_STATUS_NO_ERROR);
  EXPECT_EQ(handler.yuy2_pitch, 1280);
  EXPECT_EQ(handler.rgb, PXC_STATUS_NO_ERROR);
  EXPECT_EQ(handler.rgb_pitch, 1920);
  EXPECT_LT(handler.nv12, PXC_STATUS_NO_ERROR);
  // Column 320 of 640 maps to 0.5. The tolerance of 0.002 is a little over one pixel at this
  // width.
  EXPECT_NEAR(handler.uv_centre.x, 0.5, 0.002);
  EXPECT_FLOAT_EQ(handler.uv_edge.x, -1);
  handler.projection->Release();
  sm->Release();
  session->Release();
}

TEST_F(RssdkSim, InitFailsForUnknownModesInjectedStatusesAndHandsOnStereoModels) {
  PXCSession* session = PXCSession_Create();
  // Installs a module with the given camera model before creating the manager, then returns Init's
  // status. The manager is released on failure as on success, and before the recorder it was given
  // goes out of scope.
  auto init = [&](int width, pxcI32 model, bool hands) {
    sim::SimModule module = sim::simulated_module();
    module.devices[0].model = static_cast<PXCCapture::DeviceModel>(model);
    sim::set_modules({module});
    PXCSenseManager* sm = session->CreateSenseManager();
    sm->EnableStream(PXCCapture::STREAM_TYPE_COLOR, width, 480, 30);
    if (hands) sm->EnableHand();
    Recorder recorder;
    const pxcStatus status = sm->Init(&recorder);
    sm->Release();
    return status;
  };
  EXPECT_EQ(init(640, PXCCapture::DEVICE_MODEL_SHORT_RANGE, true), PXC_STATUS_NO_ERROR);
  // Only the width differs from the call above, so the status comes from the unknown 800x480
  // colour mode and not from the hands or the model.
  EXPECT_EQ(init(800, PXCCapture::DEVICE_MODEL_SHORT_RANGE, true), PXC_STATUS_PARAM_UNSUPPORTED);
  EXPECT_EQ(init(640, PXCCapture::DEVICE_MODEL_STEREO, true), PXC_STATUS_FEATURE_UNSUPPORTED);
  // A stereo model by itself is accepted; it is the combination with hand tracking that is
  // refused.
  EXPECT_EQ(init(640, PXCCapture::DEVICE_MODEL_STEREO_ENHANCED, false), PXC_STATUS_NO_ERROR);
  sim::inject_failure("Init", PXC_STATUS_DEVICE_BUSY);
  EXPECT_EQ(init(640, PXCCapture::DEVICE_MODEL_SHORT_RANGE, false), PXC_STATUS_DEVICE_BUSY);
  // Failed initializations must not leave a manager counted as open either.
  EXPECT_EQ(sim::open_sense_managers(), 0);
  session->Release();
}

}  // namespace
