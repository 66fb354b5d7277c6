// The Virtual Camera's frames through the webcam stream into the engine's camera module, in
// every format the camera offers.
#include "core/module/camera/Camera.h"
#include "common/util/Utf.h"
#include "device/camera/LayerReset.h"
#include "device/camera/WrittenFrame.h"
#include "device/camera/dshow/DshowDevice.h"
#include "device/camera/dshow/DshowStream.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace yoreva::device::camera::dshow {
namespace {

TEST(DshowStreamToCameraModule, EveryOfferedFormatArrivesAsThePicture) {
  LayerReset reset;
  DshowDevice device(platform::dshow::kVirtualCameraPath, nullptr);
  ASSERT_EQ(device.GetColorInfoList().size(), 8u);
  for (const auto& entry : device.GetColorInfoList()) {
    const auto& info = static_cast<const DshowColorInfo&>(*entry);
    SCOPED_TRACE(info.index);
    DshowStream stream(device.filter, static_cast<unsigned>(info.index));
    auto module = std::make_shared<core::module::Camera>();
    module->set_stream(&stream);
    bool changed = false;
    ASSERT_TRUE(module->update_textures(changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(module->frame_size(), cv::Size(info.width, info.height));
    // The slots exist now: the next frame lands in one.
    changed = false;
    ASSERT_TRUE(module->update_textures(changed));
    const cv::Mat& picture = module->picture();
    ASSERT_EQ(picture.size(), cv::Size(info.width, info.height));
    ASSERT_EQ(picture.type(), CV_8UC3);
    // The still background near the top-left corner: blue 90 + 100 y / h, green 60 + 60 x / w,
    // red 40. RGB frames arrive bottom row first (the texture's flip flags turn them).
    const int x = 12;
    const int y = stream.GetFormat() == VideoFormat::BGR24 ? info.height - 1 - 12 : 12;
    const cv::Vec3b rgb = picture.at<cv::Vec3b>(y, x);
    const int tolerance = stream.GetFormat() == VideoFormat::MJPG ? 12 : 6;
    EXPECT_LE(std::abs(rgb[0] - 40), tolerance);
    EXPECT_LE(std::abs(rgb[1] - (60 + 60 * 12 / info.width)), tolerance);
    EXPECT_LE(std::abs(rgb[2] - (90 + 100 * 12 / info.height)), tolerance);
    module->set_stream(nullptr);
  }
}

// The module's picture after the stream's next frame.
cv::Vec3b centre_after_next_frame(DshowStream& stream) {
  auto module = std::make_shared<core::module::Camera>();
  module->set_stream(&stream);
  bool changed = false;
  module->update_textures(changed);
  EXPECT_TRUE(module->update_textures(changed));
  const cv::Mat& picture = module->picture();
  const cv::Vec3b centre = picture.empty() ? cv::Vec3b() : picture.at<cv::Vec3b>(picture.rows / 2, 8);
  module->set_stream(nullptr);
  return centre;
}

TEST(DshowStreamToCameraModule, VirtualCameraPlaysThePicturesOfAFolder) {
  LayerReset reset;
  yoreva::testing::TempDir folder;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 4;
  image.height = 4;
  image.format = PNG_FORMAT_RGB;
  const std::vector<std::uint8_t> red = [] {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {230, 20, 20});
    return pixels;
  }();
  ASSERT_TRUE(png_image_write_to_file(&image, (folder.path() / "a.png").c_str(), 0, red.data(), 0, nullptr));
  platform::dshow::testing::set_picture_folder(folder.path().string());
  DshowDevice device(platform::dshow::kVirtualCameraPath, nullptr);
  DshowStream stream(device.filter, 0);  // 640 x 480 YUY2
  const cv::Vec3b rgb = centre_after_next_frame(stream);
  EXPECT_NEAR(rgb[0], 230, 8);
  EXPECT_NEAR(rgb[1], 20, 8);
  EXPECT_NEAR(rgb[2], 20, 8);
}

}  // namespace
}  // namespace yoreva::device::camera::dshow

namespace yoreva::device::camera::dshow {
namespace {

// Only on a machine with a webcam: its V4L2 formats are listed and its frames reach the module.
TEST(DshowStreamToCameraModule, RealWebcamsWhenPresent) {
  LayerReset reset;
  platform::dshow::testing::set_device_folder("/dev");
  platform::dshow::testing::unplug(platform::dshow::kVirtualCameraPath);
  const auto list = EnumDeviceList();
  if (list.empty()) GTEST_SKIP() << "no V4L2 capture device here";
  for (const auto& info : list) {
    SCOPED_TRACE(to_utf8(info->friendly_name));
    DshowDevice device(info->device_path, nullptr);
    ASSERT_FALSE(device.GetColorInfoList().empty());
    const auto& first = static_cast<const DshowColorInfo&>(*device.GetColorInfoList().front());
    DshowStream stream(device.filter, static_cast<unsigned>(first.index));
    auto module = std::make_shared<core::module::Camera>();
    module->set_stream(&stream);
    ASSERT_TRUE(wait_for_written_frame(*module)) << "no frame reached the module";
    // A camera's picture is never black to the last pixel.
    EXPECT_GT(cv::countNonZero(module->picture().reshape(1)), 0);
    EXPECT_EQ(module->picture().size(), cv::Size(first.width, first.height));
    module->set_stream(nullptr);
  }
}

}  // namespace
}  // namespace yoreva::device::camera::dshow
