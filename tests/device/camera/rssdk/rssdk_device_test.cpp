// The legacy-SDK device list and device on the simulated camera, and the match scores and
// display texts of its modes.
#include "device/camera/rssdk/RssdkDevice.h"

#include "device/camera/rssdk/RssdkCameraRuntimeError.h"
#include "platform/rssdk/RssdkTesting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace yoreva::device::camera::rssdk {
namespace {

namespace sim = platform::rssdk::testing;

// Every test runs on a freshly reset simulation with one session of its own, which is what
// device_list and RssdkDevice are given. A test that needs other modules or a failure sets them up
// in its body, after SetUp.
class RssdkDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::reset();
    session_ = PXCSession_Create();
  }
  void TearDown() override {
    // The session is released while the simulation it came from is still in place; the reset
    // follows so that injected failures and module lists do not reach the next test.
    session_->Release();
    sim::reset();
  }
  PXCSession* session_ = nullptr;
};

TEST_F(RssdkDeviceTest, TheListSkipsModelZeroAndModulesThatCannotBeCreated) {
  sim::SimModule broken = sim::simulated_module();
  broken.name = L"Broken Capture";
  broken.iuid = PXC_UID('B', 'R', 'K', 'N');
  // This module goes first in set_modules, so it is the module 0 of the log line below. The camera
  // must still be found in the module after it.
  broken.fails = true;
  sim::SimModule module = sim::simulated_module();
  sim::SimDevice generic = sim::simulated_camera();
  generic.name = L"Generic Camera";
  generic.did = L"GEN0001";
  // The generic model has the value 0, shown as model=0 in the log. Being appended after the
  // built-in camera, this device has index 1 there.
  generic.model = PXCCapture::DEVICE_MODEL_GENERIC;
  module.devices.push_back(generic);
  sim::set_modules({broken, module});

  testing::LogCapture log;
  const CameraDeviceInfoList list = device_list(session_);
  ASSERT_EQ(list.size(), 1u);
  const auto& info = dynamic_cast<const RssdkDeviceInfo&>(*list[0]);
  EXPECT_EQ(info.GetName(), L"Simulated Depth Camera");
  EXPECT_EQ(info.desc.iuid, PXC_UID('S', 'I', 'M', 'C'));
  EXPECT_TRUE(log.has("[rssdk] Failed to create the module 0"));
  EXPECT_TRUE(log.has("[rsssdk] Enumerate Devices"));
  EXPECT_TRUE(log.has("\t\t[1] didx=1 model=0 did=GEN0001 Generic Camera skip")) << log.text();
  EXPECT_TRUE(log.has("did=SIM0001 Simulated Depth Camera\n"));
}

TEST_F(RssdkDeviceTest, EntriesAreTheSameCameraWhenTheirIdTextsAreEqual) {
  RssdkDeviceInfo a, b, c;
  // Two entries share the id text but not the name, so the id alone has to decide.
  std::wcscpy(a.info.did, L"SIM0001");
  std::wcscpy(a.info.name, L"One");
  std::wcscpy(b.info.did, L"SIM0001");
  std::wcscpy(b.info.name, L"Other name");
  std::wcscpy(c.info.did, L"SIM0002");
  EXPECT_TRUE(a.IsSame(&b));
  EXPECT_FALSE(a.IsSame(&c));
  EXPECT_FALSE(a.IsSame(nullptr));
}

TEST_F(RssdkDeviceTest, TheDeviceListsItsModesUntilTheConfidenceProfile) {
  const auto entry = std::dynamic_pointer_cast<const RssdkDeviceInfo>(device_list(session_).at(0));
  // A device is addressed by its module's iuid together with its index inside that module, both
  // taken from the list entry.
  RssdkDevice device(session_, entry->desc.iuid, entry->info.didx);
  EXPECT_EQ(std::wstring(device.GetDeviceInfo().did), L"SIM0001");
  ASSERT_EQ(device.GetColorInfoList().size(), 3u);
  EXPECT_EQ(device.GetColorInfoList()[0]->GetText(), L"640x480 | YUY2 (30)");
  EXPECT_EQ(device.GetColorInfoList()[2]->GetText(), L"640x480 | RGB32 (30)");
  // 640 x 480, 320 x 240, then the profile with depth confidence ends the list.
  ASSERT_EQ(device.GetDepthInfos().size(), 2u);
  EXPECT_EQ(device.GetDepthInfos()[1]->GetText(), L"320x240 | (60)");
  EXPECT_EQ(device.GetCameraDeviceProperty(), nullptr);
}

TEST_F(RssdkDeviceTest, OpeningFailuresCarryTheirMessage) {
  try {
    RssdkDevice(nullptr, 0, 0);
    // Reached only if the constructor returns without throwing, which would otherwise let the test
    // pass unnoticed.
    ADD_FAILURE();
  } catch (const RssdkCameraRuntimeError& e) {
    EXPECT_STREQ(e.what(), "invalid session");
  }
  try {
    RssdkDevice(session_, PXC_UID('N', 'O', 'N', 'E'), 0);
    ADD_FAILURE();
  } catch (const RssdkCameraRuntimeError& e) {
    // The status appears twice, as -3 in the text and as the constant in sts. The device failure
    // below has neither: its message is bare and sts stays 0, although a status was injected.
    EXPECT_STREQ(e.what(), "Failed to create capture: sts=-3");
    EXPECT_EQ(e.sts, PXC_STATUS_ITEM_UNAVAILABLE);
  }
  sim::inject_failure("CreateDevice", PXC_STATUS_DEVICE_FAILED);
  try {
    RssdkDevice(session_, PXC_UID('S', 'I', 'M', 'C'), 0);
    ADD_FAILURE();
  } catch (const RssdkCameraRuntimeError& e) {
    EXPECT_STREQ(e.what(), "Failed to create device");
    EXPECT_EQ(e.sts, 0);
  }
}

RssdkColorInfo mode(int w, int h, PXCImage::PixelFormat format, float fps) {
  RssdkColorInfo c;
  c.profile = sim::profile(w, h, format, fps);
  return c;
}

// The score has one hexadecimal digit per property: F00 for the size, 0F0 for the format, 00F for
// the rate. Against 640x480 YUY2 at 30, RGB32 at 30 gives F00 + 00F = F0F, while 1920x1080 YUY2 at
// 30 gives 0FF, below any mode of the right size. 29.97 counts as 30, but 29 does not.
TEST(RssdkInfo, SizeOutranksFormatWhichOutranksTheRate) {
  const RssdkColorInfo wanted = mode(640, 480, PXCImage::PIXEL_FORMAT_YUY2, 30);
  struct Case {
    RssdkColorInfo info;
    int score;
  } cases[] = {{mode(640, 480, PXCImage::PIXEL_FORMAT_RGB32, 15), 0xF00},
               {mode(640, 480, PXCImage::PIXEL_FORMAT_RGB32, 30), 0xF0F},
               {mode(640, 480, PXCImage::PIXEL_FORMAT_YUY2, 29.97f), 0xFFF},
               {mode(640, 480, PXCImage::PIXEL_FORMAT_YUY2, 29), 0xFF0},
               {mode(1920, 1080, PXCImage::PIXEL_FORMAT_YUY2, 30), 0x0FF}};
  for (const auto& c : cases) EXPECT_EQ(c.info.Match(&wanted), c.score) << c.info.GetText();
  EXPECT_EQ(cases[0].info.Match(nullptr), 0);
  EXPECT_EQ(cases[2].info.GetText(), L"640x480 | YUY2 (29.97)");
  RssdkDepthInfo depth;
  depth.profile = sim::profile(640, 480, PXCImage::PIXEL_FORMAT_DEPTH, 30);
  EXPECT_EQ(depth.GetText(), L"640x480 | (30)");
  // A format value without a name still yields a text instead of failing.
  RssdkColorInfo unknown = mode(8, 8, static_cast<PXCImage::PixelFormat>(0x123), 5);
  EXPECT_EQ(unknown.GetText(), L"8x8 | Unknown (5)");
}

}  // namespace
}  // namespace yoreva::device::camera::rssdk
