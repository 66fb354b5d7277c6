// The webcam driver on the capture layer's V4L2 code, against a scripted USB webcam standing in
// for the kernel's calls: listing, streaming into the camera module, a late arrival and an unplug.
#include "common/util/Utf.h"
#include "core/module/camera/Camera.h"
#include "device/camera/LayerReset.h"
#include "device/camera/WrittenFrame.h"
#include "device/camera/dshow/DshowDevice.h"
#include "device/camera/dshow/DshowDriverModel.h"
#include "device/camera/dshow/DshowStream.h"

#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ScriptedWebcam.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace yoreva::device::camera::dshow {
namespace {

namespace layer = platform::dshow;
using namespace std::chrono_literals;
using yoreva::testing::ScriptedWebcam;

using yoreva::testing::eventually;

struct Receiver : CameraCallbackInterface {
  void SizeCallback(const cv::Size&, const cv::Size&, int) override {}
  void ColorCallback(VideoFormat, const std::uint8_t*, std::uint64_t, std::uint64_t) override { ++frames; }
  void DepthCallback(const cv::Mat_<unsigned short>&, int, const cv::Mat_<unsigned char>&, int) override {}
  std::atomic<int> frames{0};
};

class ScriptedWebcamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layer::testing::set_device_folder(dev.path().string());
    layer::testing::unplug(layer::kVirtualCameraPath);
  }
  LayerReset reset;
  yoreva::testing::TempDir dev;
  ScriptedWebcam webcam{dev.path().string()};
};

TEST_F(ScriptedWebcamTest, ListedUnderItsCardNameAndByIdPathWithItsFormats) {
  webcam.plug();
  const auto list = EnumDeviceList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->friendly_name, from_utf8(ScriptedWebcam::kCard));
  EXPECT_EQ(list[0]->device_path, from_utf8(webcam.link()));
  DshowDevice device(list[0]->device_path, nullptr);
  std::vector<std::wstring> texts;
  for (const auto& info : device.GetColorInfoList()) texts.push_back(info->GetText());
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"640x480 | YUY2 (30)", L"1920x1080 | YUY2 (5)", L"1280x720 | MJPG (30)"}));
}

TEST_F(ScriptedWebcamTest, MjpgFramesReachTheCameraModuleWithTheScriptedPixels) {
  webcam.plug();
  DshowDevice device(from_utf8(webcam.link()), nullptr);
  ASSERT_EQ(device.GetColorInfoList().size(), 3u);
  const auto& mjpg = static_cast<const DshowColorInfo&>(*device.GetColorInfoList()[2]);
  ASSERT_EQ(mjpg.width, 1280);
  DshowStream stream(device.filter, static_cast<unsigned>(mjpg.index));
  auto module = std::make_shared<core::module::Camera>();
  module->set_stream(&stream);
  ASSERT_TRUE(wait_for_written_frame(*module));
  const cv::Mat& picture = module->picture();
  ASSERT_EQ(picture.size(), cv::Size(1280, 720));
  for (const auto& [y, rgb] : {std::make_pair(100, ScriptedWebcam::kTop), std::make_pair(620, ScriptedWebcam::kBottom)}) {
    const cv::Vec3b got = picture.at<cv::Vec3b>(y, 640);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], rgb[c], 10) << "row " << y << " channel " << c;
  }
  module->set_stream(nullptr);
}

class ScriptedWebcamModelTest : public ScriptedWebcamTest {
 protected:
  void TearDown() override {
    CameraDriverLock lock(model);
    model.Stop(lock);
    model.Finalize(lock);
  }
  // Starts the model on the saved camera (its by-id path), whether or not it is there.
  void start_saved() {
    CameraDriverLock lock(model);
    model.ConnectStream(lock, [this](CameraStream* s) {
      if (s) s->SetCallback(receiver);
    });
    boost::property_tree::ptree saved;
    saved.put("device.id", webcam.link());
    saved.put("device.name", ScriptedWebcam::kCard);
    model.LoadSettings(lock, saved);
    model.Initialize(lock);
    model.Start(lock);
  }
  bool streaming() {
    CameraDriverLock lock(model);
    return model.GetStream(lock) != nullptr;
  }
  DshowDriverModel model;
  std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
};

TEST_F(ScriptedWebcamModelTest, ANodeThatOpensLateIsAnnouncedUnderItsByIdLinkAndTheSavedCameraReopens) {
  yoreva::testing::LogCapture log;
  start_saved();
  EXPECT_FALSE(streaming());
  webcam.plug(false, false);  // udev made the node; access and the link come later
  std::this_thread::sleep_for(1s);
  webcam.make_readable();
  std::this_thread::sleep_for(1500ms);
  webcam.add_link();
  ASSERT_TRUE(eventually([&] { return streaming() && receiver->frames > 2; }));
  EXPECT_TRUE(log.has("OnDeviceChange arrival\n" + webcam.link() + "\n"));
}

// Plugged as the watch starts, before the layer's monitor has looked at the folder (its thread
// held back, as on a loaded machine): the model listed the cameras before the plug, so the camera
// must be announced all the same rather than taken as one already there.
TEST_F(ScriptedWebcamModelTest, ACameraPluggedWhileTheWatchStartsIsAnnouncedAndTheSavedCameraOpens) {
  layer::testing::set_monitor_start_delay(300);
  start_saved();
  webcam.plug();
  ASSERT_TRUE(eventually([&] { return streaming() && receiver->frames > 2; }));
}

TEST_F(ScriptedWebcamModelTest, UnpluggingMidStreamEndsTheCaptureAndTheWatcherClosesTheCamera) {
  webcam.plug();
  start_saved();
  ASSERT_TRUE(eventually([&] { return streaming() && receiver->frames > 2; }));
  webcam.unplug();
  ASSERT_TRUE(eventually([&] { return !streaming(); }));
  EXPECT_FALSE(webcam.streaming());
  const int frames = receiver->frames;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(receiver->frames, frames);
  CameraDriverLock lock(model);
  EXPECT_EQ(CameraDeviceStatusText(model.GetStatus(lock)), L"Not connected.");
}

}  // namespace
}  // namespace yoreva::device::camera::dshow
