#include "core/model/BlockLayout.h"

#include <gtest/gtest.h>

namespace yoreva::core {
namespace {

TEST(BlockLayout, CellsOfAVerticalBlockStackEvenly) {
  const Rect2f block{10, 40, 90, 300};
  for (std::size_t i = 0; i < 3; ++i) {
    const Rect2f cell = block_cell_rect(block, true, i, 3);
    EXPECT_EQ(cell, (Rect2f{10, 40 + 100.0f * static_cast<float>(i), 90, 100})) << i;
  }
  EXPECT_EQ(block_cell_rect(Rect2f{0, 0, 200, 50}, false, 1, 2), (Rect2f{100, 0, 100, 50}));
}

TEST(BlockLayout, PictureFitKeepsTheCentre) {
  struct Case {
    Rect2f rect;
    int width, height;
    Rect2f expected;
  };
  const Case cases[] = {
      {{0, 0, 200, 100}, 100, 100, {50, 0, 100, 100}},
      {{0, 0, 200, 100}, 300, 100, {0, 17, 200, 67}},  // 16.67 and 66.67 rounded
      // The same ratio leaves the rectangle as it is, unrounded.
      {{0.25f, 0.5f, 200, 100}, 400, 200, {0.25f, 0.5f, 200, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_rect_to_picture(c.rect, c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

TEST(BlockLayout, CameraRectanglesTruncate) {
  // 1 x 1 canvas pixels on a 640 x 480 picture is less than a camera pixel.
  EXPECT_EQ(canvas_to_camera(Rect2f{0, 0, 1, 1}, cv::Size(640, 480)), cv::Rect(0, 0, 0, 0));
  // Each value is truncated first: 959.9 -> 959 -> 959 * 640 / 1920 = 319.
  EXPECT_EQ(canvas_to_camera(Rect2f{959.9f, 540, 960, 540}, cv::Size(640, 480)), cv::Rect(319, 240, 320, 240));
}

TEST(BlockLayout, CellsClipToTheirBlock) {
  const cv::Rect block(10, 10, 100, 50);
  EXPECT_EQ(clip_cell_to_block(cv::Rect(80, 0, 100, 100), block), cv::Rect(80, 10, 30, 50));
  EXPECT_EQ(clip_cell_to_block(cv::Rect(200, 0, 10, 10), block), cv::Rect(0, 0, 0, 0));
}

}  // namespace
}  // namespace yoreva::core
