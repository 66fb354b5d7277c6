/*
 * Feeds synthetic depth images to the water simulation and inspects its near mask, height buffers
 * and warp field on the CPU, without drawing. Depth first becomes a mask of near pixels, the
 * masked cells lift the water, and the slopes of the water become displacements around a neutral
 * 0.5. Most cases go through a helper that resets the simulation and then runs one update.
 */
#include "core/module/wave/Wave.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace yoreva::core::module {
namespace {

cv::Mat depth(std::uint16_t value, cv::Size size = {320, 240}) { return cv::Mat(size, CV_16UC1, cv::Scalar(value)); }

// A still surface after one update with `d`.
struct Stirred {
  explicit Stirred(const cv::Mat& d) {
    wave.reset(d);
    wave.update(d);
  }
  Wave wave;
};

TEST(Wave, NearIsOneTo499Millimetres) {
  struct Case {
    std::uint16_t depth;
    bool near;
  };
  // A uniform image is near either everywhere or nowhere, so the mask count is 76800 or 0 and the
  // opening has no edges to alter.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{250, true}, Case{499, true}, Case{500, false},
                       Case{65535, false}}) {
    SCOPED_TRACE(c.depth);
    Stirred s(depth(c.depth));
    EXPECT_EQ(cv::countNonZero(s.wave.near_mask()), c.near ? 320 * 240 : 0);
  }
}

TEST(Wave, TheOpeningDropsSpecksAndGrowsSolidRegions) {
  cv::Mat d = depth(0);
  d.at<std::uint16_t>(20, 20) = 300;                    // one pixel
  d(cv::Rect(100, 80, 20, 20)).setTo(300);              // 20 x 20
  d(cv::Rect(200, 150, 10, 40)).setTo(300);             // too thin for an 11 x 11 square
  Stirred s(d);
  cv::Mat expected = cv::Mat::zeros(240, 320, CV_8UC1);
  // The 20 x 20 square at (100, 80) gains 3 pixels on each side: it starts at 97, 77 and measures
  // 20 + 6 = 26. The strip is 10 wide, so the 11 x 11 erosion removes it completely.
  expected(cv::Rect(97, 77, 26, 26)).setTo(255);
  EXPECT_EQ(cv::countNonZero(s.wave.near_mask() != expected), 0);
}

TEST(Wave, AStillSurfaceStaysStill) {
  Stirred s(depth(0));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cv::countNonZero(s.wave.heights(i)), 0);
  EXPECT_EQ(cv::countNonZero(s.wave.height_image() != 127), 0);
  std::vector<cv::Mat> warp;
  cv::split(s.wave.warp_field(), warp);
  EXPECT_EQ(cv::countNonZero(warp[0] != 0.5f), 0);
  EXPECT_EQ(cv::countNonZero(warp[1] != 0.5f), 0);
}

TEST(Wave, ANearCellRisesAndItsSlopeDisplaces) {
  cv::Mat d = depth(0);
  d(cv::Rect(100, 80, 40, 40)).setTo(300);
  Stirred s(d);
  // The first step (now the previous buffer) lifted the inner cells of the region by 255/256.
  EXPECT_FLOAT_EQ(s.wave.heights(2).at<float>(81 + 20, 101 + 20), 255.0f / 256.0f);
  // After one update the current buffer is 0 and the one before it is 2, since the three buffers
  // rotate.
  EXPECT_EQ(s.wave.current_index(), 0);
  EXPECT_EQ(s.wave.height_image().at<std::uint8_t>(100, 120), 255);
  EXPECT_EQ(s.wave.height_image().at<std::uint8_t>(10, 10), 127);
  // Left of the plateau the water rises to the right, above it downwards.
  const cv::Vec2f left = s.wave.warp_field().at<cv::Vec2f>(100, 96);
  // Both points lie one pixel outside the grown region, which starts at column 97 and row 77. Each
  // is far from the region's corners, so the slope along the edge is zero and that component stays
  // exactly 0.5.
  const cv::Vec2f above = s.wave.warp_field().at<cv::Vec2f>(76, 120);
  EXPECT_GT(left[0], 0.5f);
  EXPECT_FLOAT_EQ(left[1], 0.5f);
  EXPECT_GT(above[1], 0.5f);
  EXPECT_FLOAT_EQ(above[0], 0.5f);
}

TEST(Wave, OtherSizesAreResizedFirstAndEmptyDepthChangesNothing) {
  cv::Mat large = depth(0, {640, 480});
  large(cv::Rect(200, 160, 80, 80)).setTo(300);
  cv::Mat small;
  cv::resize(large, small, {320, 240}, 0, 0, cv::INTER_LINEAR);
  Stirred a(large), b(small);
  EXPECT_EQ(cv::countNonZero(a.wave.near_mask() != b.wave.near_mask()), 0);
  // Two empty masks would also be equal, so this makes sure there was something to compare.
  EXPECT_GT(cv::countNonZero(a.wave.near_mask()), 0);

  // Copying a cv::Mat shares its pixels, so a clone is needed to keep the old values.
  const cv::Mat before = a.wave.warp_field().clone();
  const int index = a.wave.current_index();
  a.wave.update(cv::Mat());
  EXPECT_EQ(cv::norm(a.wave.warp_field(), before, cv::NORM_INF), 0);
  EXPECT_EQ(a.wave.current_index(), index);
}

TEST(Wave, ResetStillsTheWaterAndKeepsTheRotation) {
  cv::Mat d = depth(0);
  d(cv::Rect(100, 80, 40, 40)).setTo(300);
  Stirred s(d);
  s.wave.update(d);
  const int index = s.wave.current_index();
  s.wave.reset(d);
  EXPECT_EQ(s.wave.current_index(), index);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cv::countNonZero(s.wave.heights(i)), 0);
  // The depth passed to reset contains a near region, yet the mask stays empty until an update.
  EXPECT_EQ(cv::countNonZero(s.wave.near_mask()), 0);
}

}  // namespace
}  // namespace yoreva::core::module
