// The grab ring and the hand skeleton as the stage's graphics context draws them.
#include "core/engine/HandPass.h"
#include "core/gesture/Gesture.h"
#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/graphics/gl/StageGeometry.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "support/GLTestContext.h"
#include "support/LogCapture.h"
#include "support/WorkUnderLocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace yoreva::core {
namespace {

constexpr float kPi = 3.14159f;

class HandOverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    yoreva::testing::LogCapture quiet;  // no "res:" pictures here
    context.initialize();
    context.width = gl.width();
    context.height = gl.height();
  }
  void TearDown() override {
    context.release_resources();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  int painted(const cv::Mat4b& frame) const {
    int n = 0;
    for (int y = 0; y < frame.rows; ++y)
      for (int x = 0; x < frame.cols; ++x) n += frame(y, x) != cv::Vec4b(0, 0, 0, 0);
    return n;
  }

  // A quarter of the 1920 x 1080 stage.
  yoreva::testing::GLTestContext gl{480, 270};
  GLGraphicsContext context;
};

// The red channel at a stage point of a frame of a quarter of the stage's size.
int red_at(const cv::Mat4b& frame, float x, float y) {
  return frame(static_cast<int>(y / 4), static_cast<int>(x / 4))[0];
}

// The red channel `d` stage pixels from (960, 540) down the diagonal to the right.
int red_along_diagonal(const cv::Mat4b& frame, float d) {
  const float step = d * std::cos(kPi / 4);
  return red_at(frame, 960 + step, 540 + step);
}

TEST_F(HandOverlaysTest, TheRingsOuterRadiusAndItsClosing) {
  ASSERT_TRUE(context.has_ring());
  auto grab = std::make_shared<GrabAction>(std::weak_ptr<Session>(), std::weak_ptr<Hand>());
  grab->state = GrabAction::Searching;
  grab->x = 960;
  grab->y = 540;
  grab->radius = 250;
  grab->alpha = 1;
  grab->rotation = kPi / 2;  // arcs on the diagonals, bars on the axes
  // Open: an arc spans 0.9 r - 19 px to 0.9 r; beyond it only a faint glow.
  context.draw_grab(grab);
  cv::Mat4b frame = gl.read_pixels();
  EXPECT_EQ(red_along_diagonal(frame, 215), 255);
  EXPECT_LT(red_along_diagonal(frame, 245), 60);
  EXPECT_LT(red_along_diagonal(frame, 120), 60);
  // A bar reaches from 42 px inside the outer radius to 20 px beyond it.
  EXPECT_EQ(red_at(frame, 960 + 235, 540), 255);
  EXPECT_LT(red_at(frame, 960 + 170, 540), 60);
  // Closed: the arc moves out to r, the bars from 36 px to 18 px inside it.
  gl.clear(0, 0, 0, 0);
  grab->grab = 1;
  context.draw_grab(grab);
  frame = gl.read_pixels();
  EXPECT_EQ(red_along_diagonal(frame, 245), 255);
  EXPECT_LT(red_along_diagonal(frame, 215), 80);
  EXPECT_GT(red_at(frame, 960 + 222, 540), 150);  // a thinner bar, sampled 2 px off its axis
  EXPECT_LT(red_at(frame, 960 + 250, 540), 80);
  // The ring's quad ends at 2 r.
  EXPECT_EQ(frame(135, 240 + 130), cv::Vec4b(0, 0, 0, 0));
}

// A green texture of 4 x 4 pixels.
std::shared_ptr<GLTexture> green_texture() {
  auto texture = std::make_shared<GLTexture>();
  glGenTextures(1, &texture->id);
  GLTexture::create_from_mat(*texture, cv::Mat4b(4, 4, cv::Vec4b(0, 255, 0, 255)), GLTexture::TextureParams());
  return texture;
}

// An icon on the stage rectangle (100, 100, 200, 200) whose picture has two frames of `texture`.
std::shared_ptr<Icon> icon_of(const std::shared_ptr<Model>& model, const std::shared_ptr<GLTexture>& texture) {
  auto icon = Icon::create(model);
  auto picture = std::make_shared<ImageResource::Wrapper>(ResourceEntry(nullptr, L"green.png"));
  picture->width = picture->height = 4;
  ImageResource::Frame green;
  green.texture = texture;
  green.image = std::make_shared<ImageResource::CompactImage>();
  green.image->image = cv::Mat4b(4, 4, cv::Vec4b(0, 255, 0, 255));
  picture->frames = {green, green};
  ItemLock lock(*icon);
  icon->set_image(lock, picture);
  icon->set_position(lock, {100, 100, 200, 200});
  return icon;
}

TEST_F(HandOverlaysTest, AnArmedActionDrawsNothingNotEvenItsIcon) {
  const std::shared_ptr<Model> model = Model::create(nullptr);
  const std::shared_ptr<GLTexture> texture = green_texture();
  const std::shared_ptr<Icon> icon = icon_of(model, texture);
  auto grab = std::make_shared<GrabAction>(std::weak_ptr<Session>(), std::weak_ptr<Hand>());
  grab->target = icon;
  grab->x = 1500;
  grab->y = 800;
  grab->radius = 250;
  grab->alpha = 1;
  context.draw_grab(grab);
  EXPECT_EQ(painted(gl.read_pixels()), 0);

  // Holding: the icon's picture at its place, moved by the offsets, then the ring.
  grab->state = GrabAction::Holding;
  grab->offset_x = 40;
  context.draw_grab(grab);
  const cv::Mat4b frame = gl.read_pixels();
  EXPECT_EQ(frame(50, 45), cv::Vec4b(0, 255, 0, 255));   // stage (180, 200)
  EXPECT_EQ(frame(50, 30), cv::Vec4b(0, 0, 0, 0));       // stage (120, 200): left of the moved picture
  EXPECT_EQ(red_at(frame, 1500 + 215, 800), 255);
  context.draw_grab(nullptr);
  glDeleteTextures(1, &texture->id);
}

// A context that notes its drawing of `watched`.
class WatchedContext : public GLGraphicsContext {
 public:
  void draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                    float alpha) const override {
    if (texture == watched) drawn = true;
    GLGraphicsContext::draw_texture(texture, matrix, texture_matrix, alpha);
  }

  const ITexture* watched = nullptr;
  std::shared_ptr<Icon> icon;
  mutable bool drawn = false;
};

// The held icon's picture is drawn with the icon free, so that the audio thread fires it
// meanwhile: nothing is drawn under its lock (each drawing call notes itself).
TEST_F(HandOverlaysTest, TheAudioThreadFiresTheHeldIconWhileItsPictureIsDrawn) {
  const std::shared_ptr<Model> model = Model::create(nullptr);
  const std::shared_ptr<GLTexture> texture = green_texture();
  WatchedContext watching;
  watching.initialize();
  watching.width = gl.width();
  watching.height = gl.height();
  watching.icon = icon_of(model, texture);
  watching.watched = texture.get();
  auto grab = std::make_shared<GrabAction>(std::weak_ptr<Session>(), std::weak_ptr<Hand>());
  grab->state = GrabAction::Holding;
  grab->target = watching.icon;
  grab->radius = 250;
  grab->alpha = 1;
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { watching.draw_grab(grab); }), "");
  EXPECT_TRUE(watching.drawn) << "the icon's picture was not drawn";
  watching.release_resources();
  glDeleteTextures(1, &texture->id);
}

TEST_F(HandOverlaysTest, TheSkeletonsPresentJointsAndFingers) {
  Hand hand(1);
  hand.colour_points.fill(cv::Point2f(-1, -1));  // absent, the wrist among them
  hand.colour_points[1] = {40, 160};              // the palm's centre
  hand.colour_points[10] = {200, 160};            // the middle finger's base
  hand.colour_points[6] = {100, 60};              // a lone index joint
  // Joint coordinates are pixels of a 480 x 270 camera picture, as the frame is.
  context.draw_hand(to_mat3(make_screen_matrix(480, 270)), hand);
  const cv::Mat4b frame = gl.read_pixels();
  const cv::Vec4b blue(204, 204, 255, 128);
  const auto near = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const cv::Vec4b p = frame(y + dy, x + dx);
        if (std::abs(p[0] - blue[0]) <= 1 && p[2] == 255 && std::abs(p[3] - blue[3]) <= 1) return true;
      }
    return false;
  };
  EXPECT_TRUE(near(100, 60));   // a point of 6 pixels
  EXPECT_TRUE(near(102, 62));
  EXPECT_TRUE(near(120, 160));  // the middle finger's strip starts at the palm
  EXPECT_FALSE(near(150, 60));  // the index finger has no second present joint
  EXPECT_EQ(frame(10, 10), cv::Vec4b(0, 0, 0, 0));

  // A core profile draws elements from a buffer object only (some drivers accept client-side
  // indices, others refuse them): the skeleton's vertex array holds the indices it drew, the
  // points first.
  std::vector<GLuint> drawn;
  for (GLuint name = 1; name < 256 && drawn.empty(); ++name) {
    if (!glIsVertexArray(name)) continue;
    glBindVertexArray(name);
    GLint buffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
    if (buffer != 0) {
      drawn.resize(3);
      glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 3 * sizeof(GLuint), drawn.data());
    }
    glBindVertexArray(0);
  }
  EXPECT_EQ(drawn, (std::vector<GLuint>{1, 6, 10}));

  gl.clear(0, 0, 0, 0);
  Hand nothing(2);
  nothing.colour_points.fill(cv::Point2f(-1, -1));
  context.draw_hand(to_mat3(make_screen_matrix(480, 270)), nothing);
  EXPECT_EQ(painted(gl.read_pixels()), 0);
}

}  // namespace
}  // namespace yoreva::core
