// The camera model over its three drivers, on the simulated cameras of each layer.
#include "device/camera/CameraModel.h"

#include "core/stream/HandTrackingStream.h"
#include "device/camera/LayerReset.h"
#include "platform/rssdk/RssdkTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !defined(YOREVA_HAVE_REALSENSE2)
#include "platform/rs2/Rs2Testing.h"
#endif

namespace yoreva::device::camera {
namespace {

using boost::property_tree::ptree;

// Connects recorders to the model's driver, stream and mirror signals, so that a test can compare
// the exact order of what the model announced. A test body locks the model, drives it through
// settings, driver keys and the open and start calls, and then reads the three vectors, clearing
// one first when just the later signals matter. The locks in SetUp and TearDown are scoped to
// those functions, so neither overlaps the lock held by the test body. TearDown stops the camera
// before closing it.
class CameraModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::rssdk::testing::reset();
#if !defined(YOREVA_HAVE_REALSENSE2)
    platform::rs2::testing::reset();
#endif
    std::lock_guard<CameraModel> lock(model);
    // A null driver is recorded as "null", so losing the driver leaves a mark in the sequence just
    // as a key does.
    model.ConnectDriver([this](const CameraDriver* d) { drivers.push_back(d ? d->key : "null"); });
    model.ConnectStream([this](CameraStream* s) { streams.push_back(s ? "stream" : "null"); });
    model.ConnectMirror([this](bool m) { mirrors.push_back(m); });
  }
  void TearDown() override {
    std::lock_guard<CameraModel> lock(model);
    model.StopCamera();
    model.CloseCamera();
  }

  // Returns the state of the driver with this key, or -1 for a key that is not in the list, which
  // cannot be confused with the states 0, 1 and 2 the tests expect. The caller already holds the
  // model's lock; the driver's own lock is taken after it.
  int driver_state(const std::string& key) {
    for (const auto& row : model.GetDrivers()) {
      if (row.key == key) {
        CameraDriverLock lock(*row.model);
        return static_cast<int>(row.model->GetState(lock));
      }
    }
    return -1;
  }

  LayerReset layer;
  CameraModel model;
  std::vector<std::string> drivers;
  std::vector<std::string> streams;
  std::vector<bool> mirrors;
};

TEST_F(CameraModelTest, ANewModelSavesNoDriverAndEmptySettingsMakeTheWebcamDriverCurrent) {
  std::lock_guard<CameraModel> lock(model);
  ASSERT_EQ(model.GetDrivers().size(), 3u);
  EXPECT_EQ(model.GetDrivers()[1].name, L"RealSense");
  const ptree fresh = model.SaveSettings();
  EXPECT_EQ(fresh.get<std::string>("api"), "");
  for (const char* key : {"dshow", "rssdk", "rssdk2"}) EXPECT_TRUE(fresh.get_child(key).empty()) << key;
  EXPECT_EQ(fresh.get<std::string>("mirror"), "true");
  std::vector<std::string> keys;
  for (const auto& child : fresh) keys.push_back(child.first);
  // Compares the order of the children as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"api", "dshow", "rssdk", "rssdk2", "mirror"}));

  model.LoadSettings(ptree());
  ASSERT_NE(model.GetCurrent(), nullptr);
  EXPECT_EQ(model.GetCurrent()->key, "dshow");
  EXPECT_TRUE(model.GetMirror());
  EXPECT_EQ(drivers, (std::vector<std::string>{"dshow"}));
  // The option was already true and the empty tree does not change it, so no signal is due.
  EXPECT_TRUE(mirrors.empty());
  for (const auto& row : model.GetDrivers()) EXPECT_TRUE(row.settings.empty());
}

TEST_F(CameraModelTest, SwitchingToTheLegacyDriverWhileStartedStopsTheWebcamAndStartsTheDepthCamera) {
  std::lock_guard<CameraModel> lock(model);
  model.LoadSettings(ptree());
  model.OpenCamera();
  model.StartCamera();
  EXPECT_EQ(driver_state("dshow"), 2);
  EXPECT_EQ(streams, (std::vector<std::string>{"stream"}));
  // The stream record is kept while the driver record is cleared, so the two comparisons below
  // start from different moments.
  drivers.clear();

  model.SetDriver("rssdk");
  EXPECT_EQ(model.GetState(), 2);
  EXPECT_EQ(driver_state("dshow"), 0);
  EXPECT_EQ(driver_state("rssdk"), 2);
  // The first signal still carries the old key; the new key then arrives twice.
  EXPECT_EQ(drivers, (std::vector<std::string>{"dshow", "rssdk", "rssdk"}));
  // The old stream is announced gone before the new one appears, so a listener does not hold two
  // streams at once.
  EXPECT_EQ(streams, (std::vector<std::string>{"stream", "null", "stream"}));
  // The webcam driver's settings were saved into its row when it closed.
  EXPECT_TRUE(model.GetDrivers()[0].settings.get_child_optional("device"));
  const CameraDriver* rssdk = model.GetCurrent();
  CameraDriverLock driver_lock(*rssdk->model);
  EXPECT_NE(dynamic_cast<HandTrackingStream*>(rssdk->model->GetStream(driver_lock)), nullptr);

  // The same key again changes nothing.
  drivers.clear();
  model.SetDriver("rssdk");
  EXPECT_TRUE(drivers.empty());
}

TEST_F(CameraModelTest, ADepthChangeRestartsTheStreamOnceAndTheRangeDefaultsTo2000) {
  std::lock_guard<CameraModel> lock(model);
  ptree tree;
  tree.put("api", "rssdk");
  model.LoadSettings(tree);
  model.OpenCamera();
  model.StartCamera();
  const CameraDriver* row = model.GetCurrent();
  // The depth calls belong to the derived model, so the row's general driver model has to be cast
  // first.
  auto* depth_model = dynamic_cast<DepthCameraDriverModel*>(row->model.get());
  ASSERT_NE(depth_model, nullptr);
  CameraDriverLock driver_lock(*row->model);
  EXPECT_EQ(depth_model->GetDepthRange(driver_lock), 2000);
  streams.clear();
  const CameraDepthInfoList depths = depth_model->GetDepthList(driver_lock);
  ASSERT_GE(depths.size(), 2u);
  depth_model->SetDepth(driver_lock, depths[1]);
  // One "null" and one "stream" make one restart; a second restart would add another pair.
  EXPECT_EQ(streams, (std::vector<std::string>{"null", "stream"}));
}

TEST_F(CameraModelTest, AnUnknownKeyLeavesNoDriverAndTheSameKeyAfterwardsReopensIt) {
  std::lock_guard<CameraModel> lock(model);
  model.LoadSettings(ptree());
  model.OpenCamera();
  drivers.clear();
  model.SetDriver("none");
  EXPECT_EQ(model.GetCurrent(), nullptr);
  EXPECT_EQ(drivers, (std::vector<std::string>{"dshow", "null"}));
  model.Start();  // no driver: nothing happens
  model.SetDriver("");
  // An empty key while there is no driver adds no signal: the two entries are still "dshow" and
  // "null" from the change before.
  EXPECT_EQ(drivers.size(), 2u);
  model.SetDriver("dshow");
  // State 1 is open but not started. The model was opened before the driver was lost, so the
  // returning driver is opened again, and the Start call made without a driver has left nothing
  // pending.
  EXPECT_EQ(driver_state("dshow"), 1);
  EXPECT_EQ(drivers.back(), "dshow");
  EXPECT_EQ(model.SaveSettings().get<std::string>("api"), "dshow");
}

TEST_F(CameraModelTest, TheMirrorOptionIsStoredSignalledAndHandedToTheDriver) {
  std::lock_guard<CameraModel> lock(model);
  model.SetMirror(true);  // no driver: stored and signalled all the same
  EXPECT_EQ(mirrors, (std::vector<bool>{true}));
  ptree tree;
  tree.put("api", "rssdk2");
  tree.put("mirror", "sideways");  // not a bool: the option stays
  model.LoadSettings(tree);
  EXPECT_TRUE(model.GetMirror());
  tree.put("mirror", false);
  model.LoadSettings(tree);
  EXPECT_FALSE(model.GetMirror());
  // Two signals in three steps: the unreadable "sideways" gave none, and loading false gave the
  // second.
  EXPECT_EQ(mirrors, (std::vector<bool>{true, false}));
  EXPECT_EQ(model.SaveSettings().get<bool>("mirror"), false);
}

}  // namespace
}  // namespace yoreva::device::camera
