/*
 * Checks stage geometry and the drawing of the tempo bar and tip icons without a GL context.
 * RecordingContext stands in for the real one: it hands out its own textures by id and notes each
 * textured draw with its matrices and alpha. The tests then push corners of the unit quad, which
 * runs from -1 to 1 with y up, through the recorded matrices and compare where they land.
 */
#include "core/graphics/gl/CoreRenderer.h"
#include "core/graphics/gl/StageGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace yoreva::core {
namespace {

struct Point2 {
  float x, y;
};
// Takes the first two rows and ignores the third, so it holds for affine matrices only, with no
// division by w.
Point2 apply(const Matrix3& m, float x, float y) {
  return {m(0, 0) * x + m(0, 1) * y + m(0, 2), m(1, 0) * x + m(1, 1) * y + m(1, 2)};
}
Point2 apply(const Transform2f& t, float x, float y) { return apply(to_mat3(t), x, y); }

// Records the textured draws by built-in texture id.
class RecordingContext : public IGraphicsContext {
 public:
  struct Draw {
    unsigned id;
    Matrix3 matrix;
    Matrix3 texture_matrix;
    float alpha;
  };
  explicit RecordingContext(int width = 1920) : width_(width) {}
  cv::Size size() const override { return {width_, 1080}; }
  void draw_texture(ITexture* texture, const Matrix3& m, const Matrix3& tm, float alpha) const override {
    // The id is the texture's position in textures_, found by pointer subtraction. That works only
    // for pointers that this same context's texture() returned; the casts check nothing.
    draws.push_back({static_cast<unsigned>(static_cast<Fake*>(texture) - textures_), m, tm, alpha});
  }
  void draw_gray_texture(ITexture*, const Matrix3&, const Matrix3&, float) const override { other = true; }
  void draw_edge(const Matrix3&, const Color&, float, int) const override { other = true; }
  void draw_rect(const Matrix3&, const Color&, float) const override { other = true; }
  void draw_rect_points(const Matrix3&, const Color&, float, float) const override { other = true; }
  void fill_rect(const Matrix3&, const Color&) const override { other = true; }
  void draw_background(bool) const override { other = true; }
  void draw_grab(std::shared_ptr<GrabAction>) const override { other = true; }
  void draw_hand(const Matrix3&, const Hand&) const override { other = true; }
  ITexture* texture(unsigned id) const override { return id < 30 ? &textures_[id] : nullptr; }

  std::vector<unsigned> ids() const {
    std::vector<unsigned> out;
    for (const Draw& d : draws) out.push_back(d.id);
    return out;
  }
  // Mutable because the drawing interface is const, yet the calls have to be recorded.
  mutable std::vector<Draw> draws;
  mutable bool other = false;

 private:
  struct Fake : ITexture {};
  int width_;
  mutable Fake textures_[30];
};

TEST(StageGeometry, ScreenAndItemMatrices) {
  const Point2 centre = apply(make_screen_matrix(1920, 1080), 960, 540);
  EXPECT_FLOAT_EQ(centre.x, 0);
  EXPECT_FLOAT_EQ(centre.y, 0);
  const Point2 origin = apply(make_screen_matrix(1920, 1080), 0, 0);
  EXPECT_FLOAT_EQ(origin.x, -1);
  EXPECT_FLOAT_EQ(origin.y, 1);

  // The whole canvas as an item: the unit quad onto clip space, quad (-1, 1) at pixel (0, 0).
  const Transform2f whole = make_item_rect_matrix(Rect2f{0, 0, 1920, 1080});
  const Point2 top_left = apply(whole, -1, 1);
  const Point2 bottom_right = apply(whole, 1, -1);
  EXPECT_FLOAT_EQ(top_left.x, -1);
  EXPECT_FLOAT_EQ(top_left.y, 1);
  EXPECT_FLOAT_EQ(bottom_right.x, 1);
  EXPECT_FLOAT_EQ(bottom_right.y, -1);
  // A rectangle by corner and size equals one by centre and half size: 10 + 30 / 2 = 25, 20 + 40 /
  // 2 = 40, then 15 and 20.
  EXPECT_EQ(make_item_rect_matrix(Rect2f{10, 20, 30, 40}), make_rect_matrix(25, 40, 15, 20));
}

TEST(CoreRendererColourTable, RampsThroughBlueCyanGreenYellowRed) {
  const CoreRenderer renderer;
  ASSERT_EQ(renderer.color_table.size(), cv::Size(256, 1));
  // Entries are in red, green, blue order, not OpenCV's usual blue first. The ramp is uneven: cyan
  // comes at 32, green at 64, yellow at 128, and the last entry stops one step short of pure red.
  const std::vector<std::pair<int, cv::Vec3b>> cases = {
      {0, {0, 0, 255}},  {31, {0, 254, 255}}, {32, {0, 255, 255}},
      {64, {0, 255, 0}}, {128, {255, 255, 0}}, {255, {255, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(renderer.color_table(0, c.first), c.second) << "entry " << c.first;
  // Construction fills the colour table but creates no GL objects, which is why this test needs no
  // context.
  EXPECT_EQ(renderer.depth_texture.id, 0u);
  EXPECT_EQ(renderer.quad, 0u);
}

TEST(BpmBar, DrawsTheDigitsOfTempos0To999) {
  // Bar 11, gauge 12, box 13, then the ones, tens and hundreds digits as 14 + digit.
  const std::vector<std::pair<int, std::vector<unsigned>>> cases = {
      {120, {11, 12, 13, 14 + 0, 14 + 2, 14 + 1}},
      {100, {11, 12, 13, 14 + 0, 14 + 0, 14 + 1}},
      {7, {11, 12, 13, 14 + 7}},
      {0, {11, 12, 13, 14 + 0}},
      {999, {11, 12, 13, 14 + 9, 14 + 9, 14 + 9}},
      {1000, {11, 12, 13}},
      {-1, {11, 12, 13}},
  };
  // Digits are drawn from the ones upwards, without leading zeros: 7 draws one digit, and 0 still
  // draws its single zero. A tempo outside 0 to 999 loses its digits but keeps bar, gauge and box.
  for (const auto& c : cases) {
    RecordingContext context;
    draw_bpm_bar(context, Matrix3(), c.first, 0.5f, 0.25f);
    EXPECT_EQ(context.ids(), c.second) << "tempo " << c.first;
    for (const auto& d : context.draws) EXPECT_EQ(d.alpha, 0.25f);
    EXPECT_FALSE(context.other);
  }
}

TEST(BpmBar, TheGaugeFillsAndTheNumberBoxFollowsItsTop) {
  const Matrix3 anchor = to_mat3(Transform2f().translate(500, 600));
  RecordingContext empty, full;
  // The same tempo in both gives the same list of draws, so entries can be compared index by
  // index: 0 is the bar, 1 the gauge, 2 the box, then the digits.
  draw_bpm_bar(empty, anchor, 120, 0, 1);
  draw_bpm_bar(full, anchor, 120, 1, 1);

  // The gauge keeps its bottom edge (y = -177 + 355 below the anchor) and grows to its full
  // height of 355 pixels.
  for (auto* context : {&empty, &full}) {
    // The matrices stay in pixels with y downwards, so the quad's lower edge, y = -1, lands at the
    // larger value, 778.
    const Point2 bottom = apply(context->draws[1].matrix, 0, -1);
    EXPECT_FLOAT_EQ(bottom.y, 600 + 178);
  }
  EXPECT_FLOAT_EQ(apply(empty.draws[1].matrix, 0, 1).y, 600 + 178);
  EXPECT_FLOAT_EQ(apply(full.draws[1].matrix, 0, 1).y, 600 - 177);
  // The texture's vertical scale goes from 0 to 1 along with the gauge's height.
  EXPECT_FLOAT_EQ(empty.draws[1].texture_matrix(1, 1), 0);
  EXPECT_EQ(full.draws[1].texture_matrix, Matrix3());

  // The box and the digits sit 354 pixels lower on an empty gauge; the bar stays.
  EXPECT_EQ(empty.draws[0].matrix, full.draws[0].matrix);
  for (std::size_t i = 2; i < full.draws.size(); ++i) {
    const Point2 low = apply(empty.draws[i].matrix, 0, 0);
    const Point2 high = apply(full.draws[i].matrix, 0, 0);
    EXPECT_FLOAT_EQ(low.x, high.x);
    EXPECT_FLOAT_EQ(low.y - high.y, 354);
  }
  // The number box: 120 x 96 pixels from (-104, -226) relative to the anchor.
  const Point2 box_top_left = apply(full.draws[2].matrix, -1, 1);
  EXPECT_FLOAT_EQ(box_top_left.x, 500 - 104);
  EXPECT_FLOAT_EQ(box_top_left.y, 600 - 226);
  // The far corner is the near one plus the size: -104 + 120 = 16 and -226 + 96 = -130.
  const Point2 box_bottom_right = apply(full.draws[2].matrix, 1, -1);
  EXPECT_FLOAT_EQ(box_bottom_right.x, 500 + 16);
  EXPECT_FLOAT_EQ(box_bottom_right.y, 600 - 130);
}

TEST(TipIcon, ASquareOf32CanvasPixelsPerKind) {
  const Transform2f item = make_item_rect_matrix(Rect2f{100, 100, 200, 100});
  struct Case {
    int kind;
    int width;  // of the drawable
    bool mirror;
    int texture;  // -1: nothing drawn
    float side;   // canvas pixels
  };
  // On a drawable half as wide the icon takes 48 canvas pixels, which is 24 real ones rather than
  // 16, so it shrinks less than the stage does. Kinds 0 and 3 draw nothing.
  for (const Case& c : {Case{1, 1920, false, 9, 32}, Case{2, 1920, false, 10, 32}, Case{1, 960, false, 9, 48},
                        Case{2, 1920, true, 10, 32}, Case{0, 1920, false, -1, 0}, Case{3, 1920, false, -1, 0}}) {
    SCOPED_TRACE(c.kind);
    RecordingContext context(c.width);
    // 200 and 100 repeat the item's size. The item's matrix scales x and y differently, and the
    // icon has to come out square all the same.
    draw_tip_icon(context, c.kind, item, 200, 100, c.mirror);
    if (c.texture < 0) {
      EXPECT_TRUE(context.draws.empty());
      continue;
    }
    // Guards the access to draws[0] below.
    ASSERT_EQ(context.draws.size(), 1u);
    const auto& d = context.draws[0];
    EXPECT_EQ(d.id, static_cast<unsigned>(c.texture));
    EXPECT_EQ(d.alpha, 1.0f);
    // Centred on the item, `side` canvas pixels across (NDC: 2 / 1920 per pixel in x).
    const Point2 centre = apply(d.matrix, 0, 0);
    const Point2 right = apply(d.matrix, 1, 0);
    const Point2 top = apply(d.matrix, 0, 1);
    EXPECT_FLOAT_EQ(centre.x, apply(item, 0, 0).x);
    // The quad's edge is half a side from the centre, 16 pixels for a side of 32. Mirroring flips
    // x alone, so the right edge then lies to the left while the top stays up.
    EXPECT_NEAR((right.x - centre.x) * 1920 / 2, (c.mirror ? -1 : 1) * c.side / 2, 1e-3);
    EXPECT_NEAR((top.y - centre.y) * 1080 / 2, c.side / 2, 1e-3);
  }
}

}  // namespace
}  // namespace yoreva::core
