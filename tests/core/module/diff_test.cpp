#include "core/module/DiffModule.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace yoreva::core {
namespace {

const cv::Size kFrame(320, 240);

cv::Mat grey(int value, cv::Size size = kFrame) { return cv::Mat(size, CV_8UC1, cv::Scalar(value)); }

// Seeds the module with a frame of `before`, then updates it with a frame of `after`, unsmoothed.
cv::Mat difference(DiffModule& diff, int before, int after, int mask_value = 255) {
  diff.reset(grey(before), 0);
  diff.update_diff(grey(after), grey(mask_value), 0);
  return diff.output();
}

TEST(DiffModuleUpdate, ThresholdGainAndMask) {
  struct Case {
    int before, after, mask;
    float gain;
    int expected;
  };
  const Case cases[] = {
      {0, 10, 255, 1.0f, 10},    // a difference equal to the threshold counts
      {0, 9, 255, 1.0f, 0},      // one below does not
      {0, 255, 255, 0.5f, 127},  // gain 0.5 truncates toward zero
      {0, 11, 255, 0.5f, 5},
      {20, 10, 255, 0.5f, 5},    // the difference is absolute
      {0, 200, 255, 2.0f, 255},  // the product is limited to 255
      {0, 100, 255, -1.0f, 255}, // so is a negative product
      {0, 200, 0, 1.0f, 0},      // a mask byte of 0 clears the difference
      {0, 0xF0, 0x0F, 1.0f, 0},  // the mask is applied bitwise before the threshold
  };
  for (const auto& c : cases) {
    DiffModule diff;
    diff.set_gain(c.gain);
    const cv::Mat out = difference(diff, c.before, c.after, c.mask);
    EXPECT_EQ(out.at<std::uint8_t>(0, 0), c.expected) << c.before << "->" << c.after << " gain " << c.gain;
    EXPECT_EQ(cv::countNonZero(out != c.expected), 0);
  }
}

TEST(DiffModuleUpdate, PreviousTakesTheNewFrameEvenWhereMasked) {
  DiffModule diff;
  diff.set_gain(1.0f);
  diff.reset(grey(0), 0);
  diff.update_diff(grey(100), grey(0), 0);  // masked out: no difference
  EXPECT_EQ(cv::countNonZero(diff.output()), 0);
  diff.update_diff(grey(100), grey(255), 0);  // compared with 100, not 0
  EXPECT_EQ(cv::countNonZero(diff.output()), 0);
}

TEST(DiffModuleSmooth, RadiusZeroCopiesAndALargerRadiusBlurs) {
  cv::Mat frame = grey(0);
  frame.at<std::uint8_t>(120, 160) = 255;
  DiffModule diff;
  diff.reset(frame, 0);
  EXPECT_EQ(cv::norm(diff.current(), frame, cv::NORM_INF), 0);

  diff.reset(frame, 10);
  const cv::Mat& c = diff.current();
  EXPECT_LT(c.at<std::uint8_t>(120, 160), 255);
  EXPECT_GT(c.at<std::uint8_t>(120, 160), 0);
  // A 21-tap kernel: the spot reaches 10 pixels out and no further.
  EXPECT_EQ(c.at<std::uint8_t>(120, 171), 0);
  EXPECT_EQ(c.at<std::uint8_t>(131, 160), 0);
  EXPECT_EQ(c.at<std::uint8_t>(120, 161), c.at<std::uint8_t>(120, 159));
}

TEST(DiffModuleReset, BlackOutputOneBufferAndEmptyFrames) {
  DiffModule diff;
  EXPECT_EQ(diff.hit_level({0, 0, 10, 10}, grey(255, {10, 10})), 0u);  // never seeded
  diff.update_diff(grey(0), grey(255), 0);  // an update before a reset seeds the module
  EXPECT_EQ(diff.size(), kFrame);

  diff.reset(grey(50), 10);
  EXPECT_EQ(diff.size(), kFrame);
  EXPECT_EQ(cv::countNonZero(diff.output()), 0);
  EXPECT_EQ(diff.debug_image().size(), kFrame);
  EXPECT_EQ(diff.debug_image().type(), CV_8UC3);
  // The three bands lie in one allocation, in order.
  EXPECT_EQ(diff.output().data - diff.current().data, 2 * 320 * 240);

  const std::uint8_t* bands = diff.current().data;
  diff.update_diff(grey(60), grey(255), 10);
  EXPECT_EQ(diff.current().data, bands) << "nothing is allocated while the size stays";

  diff.update_diff(cv::Mat(), grey(255), 10);  // an empty frame changes nothing
  EXPECT_EQ(diff.size(), kFrame);

  diff.reset(cv::Mat(), 10);
  EXPECT_EQ(diff.size(), cv::Size(0, 0));
  EXPECT_TRUE(diff.debug_image().empty());
}

TEST(DiffModuleUpdate, AFrameOfAnotherSizeReseedsAndAMaskOfAnotherSizeIsIgnored) {
  DiffModule diff;
  diff.set_gain(1.0f);
  diff.reset(grey(0), 0);
  diff.update_diff(grey(200), grey(255, {10, 10}), 0);
  EXPECT_EQ(cv::countNonZero(diff.output()), 0);

  diff.update_diff(grey(200, {160, 120}), grey(255, {160, 120}), 0);
  EXPECT_EQ(diff.size(), cv::Size(160, 120));
  EXPECT_EQ(cv::countNonZero(diff.output()), 0);
}

class DiffModuleHitLevel : public ::testing::Test {
 protected:
  // Writes values straight into the difference image through a seeded module.
  void SetUp() override { diff.reset(grey(0), 0); }
  cv::Mat& output() { return const_cast<cv::Mat&>(diff.output()); }
  DiffModule diff;
};

TEST_F(DiffModuleHitLevel, MeanTimes256UnderTheMask) {
  output().setTo(255);
  EXPECT_EQ(diff.hit_level({0, 0, 320, 240}, grey(255)), 65280u);
  EXPECT_EQ(diff.hit_level({0, 0, 320, 240}, grey(0)), 0u);
  EXPECT_EQ(diff.hit_level({0, 0, 320, 240}, cv::Mat()), 0u);
  EXPECT_EQ(diff.hit_level({400, 10, 20, 20}, grey(255, {20, 20})), 0u);
  EXPECT_EQ(diff.hit_level({-30, 10, 20, 20}, grey(255, {20, 20})), 0u);
}

TEST_F(DiffModuleHitLevel, RowsAreFlippedAndOneAbove) {
  // A rectangle at y = 0 of height 2 covers picture rows 237 and 238; its mask's top row is read
  // against row 238.
  output().at<std::uint8_t>(238, 0) = 10;
  output().at<std::uint8_t>(238, 1) = 20;
  cv::Mat mask = grey(255, {2, 2});
  EXPECT_EQ(diff.hit_level({0, 0, 2, 2}, mask), 30u * 256 / 4);  // 1920

  mask.at<std::uint8_t>(1, 0) = 0;
  mask.at<std::uint8_t>(1, 1) = 0;  // only the top mask row: row 238
  EXPECT_EQ(diff.hit_level({0, 0, 2, 2}, mask), 15u * 256);

  mask.setTo(0);
  mask.at<std::uint8_t>(1, 0) = 255;  // only the bottom mask row: row 237, all 0
  EXPECT_EQ(diff.hit_level({0, 0, 2, 2}, mask), 0u);
}

TEST_F(DiffModuleHitLevel, ClippedRectanglesUseTheMatchingPartOfTheMask) {
  // Over the left edge: mask columns 5.. pair with picture columns 0...
  cv::Mat mask = grey(0, {10, 4});
  mask.colRange(5, 10).setTo(255);
  output().setTo(40);
  output().colRange(0, 5).setTo(100);
  EXPECT_EQ(diff.hit_level({-5, 100, 10, 4}, mask), 100u * 256);

  // A wide rectangle whose right part lies outside, with a mask that has a long row: the SIMD
  // blocks and the tail agree.
  cv::Mat wide = grey(255, {300, 3});
  output().setTo(0);
  output().row(240 - 3 - 50 - 1).colRange(100, 320).setTo(7);
  output().at<std::uint8_t>(240 - 3 - 50 - 1, 319) = 7 + 220;
  const std::uint32_t expected = static_cast<std::uint32_t>((7u * 220 + 220) * 256 / (220 * 3));
  EXPECT_EQ(diff.hit_level({100, 50, 300, 3}, wide), expected);
}

}  // namespace
}  // namespace yoreva::core
