// The librealsense2 driver model on the simulated cameras: listing, device changes, opening,
// the stream, mirror, and the settings with the remembered sensor options.
#include "device/camera/rssdk2/Rssdk2DriverModel.h"

#if !defined(YOREVA_HAVE_REALSENSE2)
#include "device/camera/rssdk2/Rssdk2Stream.h"
#include "platform/rs2/Rs2Testing.h"
#include "support/CameraFrameRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace yoreva::device::camera::rssdk2 {
namespace {

namespace sim = platform::rs2::testing;
using boost::property_tree::ptree;

// Takes Rssdk2DriverModel through its life on simulated cameras: load settings, initialize, start,
// stop, finalize. Nearly all calls take a CameraDriverLock as proof that the caller holds the
// model's lock. Plugging and unplugging are handled in the background, so those tests give the
// lock back and poll with eventually() until the model has caught up. Errors are injected into the
// simulator, whose global state is reset around each test.
class Rssdk2DriverModelTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::reset(); }
  void TearDown() override { sim::reset(); }

  // Waits until `done` holds under the model's lock.
  template <class F>
  bool eventually(Rssdk2DriverModel& model, F done) {
    // Up to 400 tries with 5 ms between them, so about two seconds before giving up.
    for (int i = 0; i < 400; ++i) {
      {
        // Held only for the check. Keeping it through the sleep would shut out the very change
        // being waited for.
        CameraDriverLock lock(model);
        if (done(lock)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A time-out is reported as false, so the calling test fails instead of hanging.
    return false;
  }
};

TEST_F(Rssdk2DriverModelTest, PlatformCamerasAreNeverListedAndSerialsNameTheCamera) {
  sim::DeviceSpec platform = sim::simulated_camera("PLAT01");
  // The name is what sets this camera apart from the others.
  platform.name = "Platform Camera";
  sim::plug(platform);
  sim::plug(sim::simulated_camera("SIM0002"));
  testing::LogCapture log;
  rs2::context context;
  const auto list = enum_devices(context);
  // Three cameras are plugged in and two are listed. The platform camera still takes index 1 in
  // the log, while in the list SIM0002 moves up to that place.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->serial, "SIM0001");
  EXPECT_EQ(list[1]->serial, "SIM0002");
  EXPECT_EQ(list[0]->GetName(), L"Simulated Depth Camera");
  EXPECT_TRUE(log.has("[1] Platform Camera PLAT01"));
  EXPECT_TRUE(log.has("Ignoring platform cameras"));

  // Only the serial is filled in, which is enough for IsSame.
  Rssdk2DeviceInfo same;
  same.serial = "SIM0002";
  EXPECT_TRUE(list[1]->IsSame(&same));
  EXPECT_FALSE(list[0]->IsSame(&same));
}

TEST_F(Rssdk2DriverModelTest, TheDefaultCameraOpensAndItsStreamDeliversAlignedFrames) {
  Rssdk2DriverModel model;
  CameraDriverLock lock(model);
  std::vector<CameraStream*> announced;
  // Connected before Initialize, so that every announcement of the stream is kept in order.
  model.ConnectStream(lock, [&](CameraStream* s) { announced.push_back(s); });
  model.Initialize(lock);
  EXPECT_EQ(model.GetStatus(lock).status, 1);
  ASSERT_NE(model.GetCameraDevice(lock), nullptr);
  EXPECT_EQ(model.GetColorList(lock).size(), 16u);
  model.SetDepthRange(lock, 2000);
  model.Start(lock);
  auto* stream = dynamic_cast<Rssdk2Stream*>(model.GetStream(lock));
  ASSERT_NE(stream, nullptr);
  auto recorder = std::make_shared<testing::CameraFrameRecorder>();
  // Manual frames are not switched on here, so the camera delivers by itself and the test waits
  // for the frames.
  stream->SetCallback(recorder);
  ASSERT_TRUE(recorder->wait(2, 2));
  // With the mirror on the flags are 3; switching it off below takes away 1 and leaves 2.
  EXPECT_EQ(recorder->sizes()[0].flip, 3);

  // Mirror off: the same stream, announced again, now with flip flags 2.
  model.SetMirror(lock, false);
  // One entry comes from Start and one from the mirror change; both hold the same pointer, so the
  // stream was not replaced.
  EXPECT_EQ(announced, (std::vector<CameraStream*>{stream, stream}));
  stream->SetCallback(recorder);
  EXPECT_EQ(recorder->sizes().back().flip, 2);
  stream->SetCallback(nullptr);
  // The mirror is already off, so setting it again announces nothing and the count stays at 2.
  model.SetMirror(lock, false);
  EXPECT_EQ(announced.size(), 2u);

  model.Stop(lock);
  // Stop announces null, which tells listeners to let go of the stream pointer.
  EXPECT_EQ(announced.back(), nullptr);
  model.Finalize(lock);
}

TEST_F(Rssdk2DriverModelTest, AnAbsentRememberedCameraIsAnInvalidDeviceUntilItIsPluggedIn) {
  Rssdk2DriverModel model;
  {
    CameraDriverLock lock(model);
    ptree tree;
    // The settings name a camera that is not plugged in. The model keeps a device entry with the
    // remembered name so the choice isn't lost.
    tree.put("device.id", "SIM0042");
    tree.put("device.name", "Remembered camera");
    model.LoadSettings(lock, tree);
    model.Initialize(lock);
    EXPECT_EQ(model.GetDevice(lock)->GetName(), L"Remembered camera");
    EXPECT_EQ(model.GetStatus(lock).error, 2);
    EXPECT_EQ(CameraDeviceStatusText(model.GetStatus(lock)), L"Invalid device.");
    // Start opens nothing yet, but the request is remembered: once the camera is plugged in, the
    // stream appears without a second call.
    model.Start(lock);
    EXPECT_EQ(model.GetStream(lock), nullptr);
  }
  sim::plug(sim::simulated_camera("SIM0042"));
  EXPECT_TRUE(eventually(model, [&](const CameraDriverLock& lock) { return model.GetStream(lock) != nullptr; }));
  CameraDriverLock lock(model);
  EXPECT_EQ(model.GetStatus(lock).status, 1);
  // SIM0001, present from the beginning, and the new SIM0042.
  EXPECT_EQ(model.GetDeviceList(lock).size(), 2u);
  model.Stop(lock);
  model.Finalize(lock);
}

TEST_F(Rssdk2DriverModelTest, UnpluggingTheChosenCameraClosesItAndKeepsTheChoice) {
  Rssdk2DriverModel model;
  {
    CameraDriverLock lock(model);
    model.Initialize(lock);
    model.Start(lock);
    ASSERT_NE(model.GetStream(lock), nullptr);
  }
  // Has to be set before the unplug to affect it.
  sim::disconnect_on_unplug(true);  // the capture thread ends at once instead of waiting out its time-out
  sim::unplug("SIM0001");
  EXPECT_TRUE(eventually(model, [&](const CameraDriverLock& lock) { return model.GetCameraDevice(lock) == nullptr; }));
  CameraDriverLock lock(model);
  // The open device, its stream and its colour list are gone, but GetDevice still returns the
  // chosen camera. Choice and open device are separate states.
  EXPECT_EQ(model.GetStream(lock), nullptr);
  EXPECT_TRUE(model.GetColorList(lock).empty());
  ASSERT_NE(model.GetDevice(lock), nullptr);
  EXPECT_EQ(model.GetStatus(lock).status, 2);
  model.Stop(lock);
  model.Finalize(lock);
}

TEST_F(Rssdk2DriverModelTest, ALibraryErrorWhileListingKeepsTheOldList) {
  testing::LogCapture log;
  Rssdk2DriverModel model;
  CameraDriverLock lock(model);
  // Fails one listing only, so the second Initialize further down finds the camera.
  sim::inject_error("query_devices", RS2_EXCEPTION_TYPE_BACKEND, 1, "usb gone");
  model.Initialize(lock);  // the start-up goes on without cameras
  // The model counts as initialized even though the listing failed, so it is finalized before it
  // is initialized again.
  EXPECT_EQ(model.GetState(lock), 1u);
  EXPECT_TRUE(model.GetDeviceList(lock).empty());
  EXPECT_EQ(model.GetStatus(lock).error, 1);
  EXPECT_TRUE(log.has("Rssdk2 enumerate error: usb gone"));
  model.Finalize(lock);

  model.Initialize(lock);
  ASSERT_EQ(model.GetDeviceList(lock).size(), 1u);
  // Kept to compare pointers later: after the failed listing the list must hold this same entry,
  // not an equal new one.
  const CameraDeviceInfoPtr listed = model.GetDeviceList(lock)[0];
  sim::inject_error("query_devices", RS2_EXCEPTION_TYPE_IO, 1, "bus error");
  // Reports a change directly, with empty lists. The model asks the library again, meets the
  // injected error and leaves its list alone.
  model.OnDevicesChanged(rs2::event_information(rs2::device_list(), rs2::device_list()));
  EXPECT_EQ(model.GetDeviceList(lock), (CameraDeviceInfoList{listed}));
  EXPECT_TRUE(log.has("Rssdk2 enumerate error: bus error"));
  model.Finalize(lock);
}

TEST_F(Rssdk2DriverModelTest, SettingsKeepTheChoicesTheRangeAndTheSensorOptions) {
  Rssdk2DriverModel model;
  CameraDriverLock lock(model);
  model.LoadSettings(lock, ptree());
  // An empty tree gives the default range of 2000.
  EXPECT_EQ(model.GetDepthRange(lock), 2000);

  ptree tree;
  tree.put("device.id", "SIM0001");
  tree.put("device.name", "Simulated Depth Camera");
  tree.put("color.width", 1280);
  tree.put("color.height", 720);
  tree.put("color.type", static_cast<int>(RS2_FORMAT_YUYV));
  tree.put("color.fps", 30);
  tree.put("depth.width", 848);
  tree.put("depth.height", 480);
  tree.put("depth.type", static_cast<int>(RS2_FORMAT_Z16));
  tree.put("depth.fps", 30);
  tree.put("depthRange", 900);
  tree.put("option.product_id", "0SIM");
  ptree colour_options;
  // push_back takes the option name as one literal key, whereas the put calls above split their
  // paths at each dot.
  colour_options.push_back({"Enable Auto Exposure", ptree("0")});
  colour_options.push_back({"Exposure", ptree("250")});
  colour_options.push_back({"Brightness", ptree("not a number")});
  tree.put_child("option.sensor_options.1", colour_options);
  // Loaded before Initialize, which opens the camera and writes the saved options to it.
  model.LoadSettings(lock, tree);
  model.Initialize(lock);

  const auto* color = dynamic_cast<const Rssdk2ColorInfo*>(model.GetColor(lock).get());
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->GetText(), L"1280x720 | YUYV (30)");
  EXPECT_EQ(model.GetDepth(lock)->GetText(), L"848x480 | (30)");
  // Auto exposure was saved as 0, so the manual 250 is written as well.
  EXPECT_FLOAT_EQ(sim::option_value("SIM0001", 1, RS2_OPTION_EXPOSURE), 250);
  EXPECT_FLOAT_EQ(sim::option_value("SIM0001", 1, RS2_OPTION_BRIGHTNESS), 0);  // unreadable text reads as 0

  // Changed on the camera after it was opened. Saving reads the options from the camera, so Gain
  // appears as 99 although the loaded tree never named it.
  sim::set_option_spec("SIM0001", 1, RS2_OPTION_GAIN, {true, false, 99});
  const ptree saved = model.SaveSettings(lock);
  EXPECT_EQ(saved.get<std::string>("device.id"), "SIM0001");
  EXPECT_EQ(saved.get<int>("color.type"), RS2_FORMAT_YUYV);
  EXPECT_EQ(saved.get<int>("depth.width"), 848);
  EXPECT_EQ(saved.get<int>("depthRange"), 900);
  EXPECT_EQ(saved.get<std::string>("option.product_id"), "0SIM");
  const ptree& sensors = saved.get_child("option.sensor_options");
  // Both sensors are saved, though the loaded tree had options for sensor 1 only.
  EXPECT_EQ(sensors.size(), 2u);
  // With '/' as the separator, a dot in an option name would not split the key.
  EXPECT_FLOAT_EQ(sensors.get_child("1").get<float>(ptree::path_type("Gain", '/')), 99);
  EXPECT_FLOAT_EQ(sensors.get_child("0").get<float>(ptree::path_type("Depth Units", '/')), 0.001f);
  model.Finalize(lock);

  // Saving with nothing chosen writes the range alone.
  Rssdk2DriverModel empty;
  CameraDriverLock empty_lock(empty);
  const ptree bare = empty.SaveSettings(empty_lock);
  EXPECT_EQ(bare.size(), 1u);
  // The range is 0 because LoadSettings, which supplies the 2000, was never called on this model.
  EXPECT_EQ(bare.get<int>("depthRange"), 0);
}

}  // namespace
}  // namespace yoreva::device::camera::rssdk2
#endif
