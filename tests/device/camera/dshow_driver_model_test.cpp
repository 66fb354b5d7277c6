// The webcam driver model on the capture layer's virtual devices, with its device watcher.
#include "device/camera/dshow/DshowDriverModel.h"
#include "device/camera/dshow/DshowStream.h"
#include "device/camera/LayerReset.h"
#include "platform/dshow/Testing.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace yoreva::device::camera::dshow {
namespace {

namespace layer = platform::dshow;
namespace pt = boost::property_tree;


const std::wstring kSecond = L"\\\\?\\virtual#test#second";

struct Flips : CameraCallbackInterface {
  void SizeCallback(const cv::Size&, const cv::Size&, int flip) override { flips.push_back(flip); }
  void ColorCallback(VideoFormat, const std::uint8_t*, std::uint64_t, std::uint64_t) override { ++frames; }
  void DepthCallback(const cv::Mat_<unsigned short>&, int, const cv::Mat_<unsigned char>&, int) override {}
  std::vector<int> flips;
  std::atomic<int> frames{0};
};

using yoreva::testing::eventually;

TEST(DshowDriverModel, OpensStreamsAndMirrors) {
  LayerReset reset;
  DshowDriverModel model;
  CameraDriverLock lock(model);
  std::vector<CameraStream*> announced;
  model.ConnectStream(lock, [&](CameraStream* s) { announced.push_back(s); });
  model.SetMirror(lock, true);  // a new model is mirrored already
  model.Initialize(lock);
  ASSERT_EQ(model.GetDeviceList(lock).size(), 1u);
  EXPECT_EQ(model.GetStatus(lock).status, 1);
  ASSERT_TRUE(model.GetColor(lock));
  EXPECT_EQ(model.GetColor(lock)->GetText(), L"640x480 | YUY2 (30)");

  model.Start(lock);
  auto* stream = dynamic_cast<DshowStream*>(model.GetStream(lock));
  ASSERT_NE(stream, nullptr);
  auto receiver = std::make_shared<Flips>();
  stream->SetCallback(receiver);
  model.SetMirror(lock, false);
  EXPECT_EQ(announced, (std::vector<CameraStream*>{stream, stream}));
  stream->SetCallback(receiver);  // as the camera module does when the stream is announced again
  EXPECT_EQ(receiver->flips, (std::vector<int>{3, 2}));
  EXPECT_TRUE(eventually([&] { return receiver->frames > 0; }));
  model.Stop(lock);
  EXPECT_EQ(announced.back(), nullptr);
  model.Finalize(lock);
}

TEST(DshowDriverModel, SettingsRoundTripAndRemembersPictureSettingsPerDevice) {
  LayerReset reset;
  layer::testing::plug({kSecond, L"Second", {}, true, true});
  {
    DshowDriverModel model;
    CameraDriverLock lock(model);
    EXPECT_TRUE(model.SaveSettings(lock).empty());  // nothing chosen: no "device", "color" or "option"
  }
  pt::ptree saved;
  {
    DshowDriverModel model;
    CameraDriverLock lock(model);
    model.Initialize(lock);
    model.SetColor(lock, model.GetColorList(lock)[3]);  // 1280 x 720 MJPG
    saved = model.SaveSettings(lock);
    model.Finalize(lock);
  }
  EXPECT_EQ(saved.get<std::string>("device.name"), "Virtual Camera");
  EXPECT_EQ(saved.get<std::string>("color.type"), "{47504A4D-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(saved.get<std::int64_t>("color.tpf"), 333333);
  EXPECT_EQ(saved.get<int>("color.width"), 1280);
  EXPECT_EQ(saved.get<std::string>("option.camera_control.zoom"), "100");
  EXPECT_EQ(saved.get<std::string>("option.camera_control.focus"), "auto");

  // Settings for the second camera with a changed zoom: applied to it, not to the other camera.
  pt::ptree second = saved;
  second.put("device.id", to_utf8(kSecond));
  second.put("option.camera_control.zoom", "300");
  {
    DshowDriverModel model;
    CameraDriverLock lock(model);
    model.LoadSettings(lock, second);
    model.Initialize(lock);
    EXPECT_EQ(model.GetColor(lock)->GetText(), L"1280x720 | MJPG (30)");
    long value = 0, flags = 0;
    layer::testing::virtual_control(kSecond, true, layer::CameraControl_Zoom, &value, &flags);
    EXPECT_EQ(value, 300);
    model.SetDevice(lock, model.GetDeviceList(lock)[0]);
    layer::testing::virtual_control(layer::kVirtualCameraPath, true, layer::CameraControl_Zoom, &value, &flags);
    EXPECT_EQ(value, 100);
    model.Finalize(lock);
  }
  // A colour entry without "tpf" is dropped: the first format is chosen when the camera opens.
  // A device path in other letter case is not the camera: "Not connected.".
  pt::ptree odd = saved;
  odd.get_child("color").erase("tpf");
  std::wstring upper = layer::kVirtualCameraPath;
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  odd.put("device.id", to_utf8(upper));
  DshowDriverModel model;
  CameraDriverLock lock(model);
  model.LoadSettings(lock, odd);
  EXPECT_FALSE(model.GetColor(lock));
  model.Initialize(lock);
  EXPECT_EQ(CameraDeviceStatusText(model.GetStatus(lock)), L"Not connected.");
  model.SetDevice(lock, model.GetDeviceList(lock)[0]);
  EXPECT_EQ(model.GetColor(lock)->GetText(), L"640x480 | YUY2 (30)");
  model.Finalize(lock);
}

TEST(DshowDriverModel, PluggingWhileStreamingUpdatesTheListOnceEach) {
  LayerReset reset;
  DshowDriverModel model;
  std::atomic<int> lists{0};
  std::atomic<int> streams{0};
  auto receiver = std::make_shared<Flips>();
  {
    CameraDriverLock lock(model);
    model.ConnectDeviceList(lock, [&](const CameraDeviceInfoList&, CameraDeviceInfoPtr) { ++lists; });
    model.ConnectStream(lock, [&](CameraStream* s) {
      if (s) {
        ++streams;
        s->SetCallback(receiver);
      }
    });
    model.Initialize(lock);
    model.Start(lock);
  }
  EXPECT_EQ(lists, 1);
  layer::testing::plug({kSecond, L"Second", {}, true, true});
  ASSERT_TRUE(eventually([&] { return lists == 2; }));
  {
    CameraDriverLock lock(model);
    EXPECT_EQ(model.GetDeviceList(lock).size(), 2u);
    EXPECT_EQ(streams, 2);  // a new camera restarts the chosen one's stream
  }
  layer::testing::unplug(kSecond);
  ASSERT_TRUE(eventually([&] { return lists == 3; }));
  const int before = receiver->frames;
  EXPECT_TRUE(eventually([&] { return receiver->frames > before + 2; }));  // still running
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(lists, 3);

  // The chosen camera goes: its stream is announced gone and the status tells why.
  layer::testing::unplug(layer::kVirtualCameraPath);
  ASSERT_TRUE(eventually([&] { return lists == 4; }));
  CameraDriverLock lock(model);
  EXPECT_EQ(model.GetStream(lock), nullptr);
  EXPECT_EQ(CameraDeviceStatusText(model.GetStatus(lock)), L"Not connected.");
  model.Stop(lock);
  model.Finalize(lock);
}

// Finalising joins the watcher's thread with the model locked, while that thread is waiting for
// the same lock to hand in a list (its record says so).
TEST(DshowDriverModel, StoppingTheWatchDoesNotWaitForAPendingNotification) {
  LayerReset reset;
  auto model = std::make_shared<DshowDriverModel>();
  testing::LogCapture log;
  auto finalized = std::make_shared<std::promise<bool>>();
  auto done = finalized->get_future();
  std::thread([model, finalized, &log] {
    CameraDriverLock lock(*model);
    model->Initialize(lock);
    layer::testing::plug({kSecond, L"Second", {}, true, true});
    const bool waiting = eventually([&] { return log.has("[dshow] The device list waits for the camera model"); },
                                    std::chrono::seconds(20));
    model->Finalize(lock);
    finalized->set_value(waiting);
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the watch never stopped";
  EXPECT_TRUE(done.get()) << "the notification never waited for the model";
  CameraDriverLock lock(*model);
  EXPECT_EQ(model->GetState(lock), 0u);
  EXPECT_TRUE(model->GetDeviceList(lock).empty());
}

}  // namespace
}  // namespace yoreva::device::camera::dshow
