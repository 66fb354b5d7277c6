#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/graphics/gl/StageGeometry.h"
#include "core/media/PngFixtures.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceLocator.h"
#include "support/GLTestContext.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace yoreva::core {
namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;
const cv::Vec4b kClear(0, 0, 0, 0);
const cv::Vec4b kRed(255, 0, 0, 255);
const IGraphicsContext::Color kRedColour(1, 0, 0, 1);

// The unit quad on the pixel rectangle (x, y, w, h) of the frame buffer, quad y = 1 at the top.
Matrix3 pixels(float x, float y, float w, float h) {
  return to_mat3(make_screen_matrix(kWidth, kHeight).translate(x + w / 2, y + h / 2).scale(w / 2, -h / 2));
}

class GraphicsContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    testing::LogCapture quiet;  // no "res:" pictures here
    context.initialize();
    context.width = kWidth;
    context.height = kHeight;
  }
  void TearDown() override {
    context.release_resources();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The pixels that differ from the clear colour.
  int painted(const cv::Mat4b& frame) const {
    int n = 0;
    for (int y = 0; y < frame.rows; ++y)
      for (int x = 0; x < frame.cols; ++x) n += frame(y, x) != kClear;
    return n;
  }
  testing::GLTestContext gl{kWidth, kHeight};
  GLGraphicsContext context;
};

TEST_F(GraphicsContextTest, CheckerboardOfEightPixelCells) {
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror);
    context.draw_background(mirror);
    const cv::Mat4b frame = gl.read_pixels();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Counted from the left edge, or from the right one when mirrored; rows from the bottom.
        const int column = mirror ? kWidth - 1 - x : x;
        const int row = kHeight - 1 - y;
        const uchar grey = ((column / 8 + row / 8) % 2) ? 214 : 255;
        ASSERT_EQ(frame(y, x), cv::Vec4b(grey, grey, grey, 255)) << x << "," << y;
      }
  }
  // The image layer's form with an explicit size: a size of half the drawable gives cells of
  // 16 pixels.
  context.draw_window_quad(cv::Size(kWidth / 2, kHeight / 2), false);
  const cv::Mat4b frame = gl.read_pixels();
  EXPECT_EQ(frame(kHeight - 1, 15), cv::Vec4b(255, 255, 255, 255));
  EXPECT_EQ(frame(kHeight - 1, 16), cv::Vec4b(214, 214, 214, 255));
}

TEST_F(GraphicsContextTest, FillsAndOutlinesLandOnTheirPixels) {
  context.fill_rect(pixels(10, 5, 20, 10), kRedColour);
  cv::Mat4b frame = gl.read_pixels();
  EXPECT_EQ(painted(frame), 200);
  EXPECT_EQ(frame(5, 10), kRed);
  EXPECT_EQ(frame(14, 29), kRed);
  EXPECT_EQ(frame(4, 10), kClear);
  EXPECT_EQ(frame(15, 30), kClear);

  // Lines through pixel centres: the outline of columns 10 and 30, rows 5 and 25.
  gl.clear(0, 0, 0, 0);
  const Matrix3 outline = pixels(10.5f, 5.5f, 20, 20);
  context.draw_rect(outline, kRedColour, 1);
  frame = gl.read_pixels();
  for (int i = 7; i <= 23; ++i) {
    EXPECT_EQ(frame(5, i + 5), kRed) << i;   // top
    EXPECT_EQ(frame(25, i + 5), kRed) << i;  // bottom
    EXPECT_EQ(frame(i, 10), kRed) << i;      // left
    EXPECT_EQ(frame(i, 30), kRed) << i;      // right
  }
  EXPECT_EQ(frame(15, 20), kClear);

  // One edge each: 0 left, 1 top, 2 right, 3 bottom; any other value is the left one.
  struct Edge {
    int edge;
    cv::Point inside;
  };
  for (const Edge& e : {Edge{0, {10, 15}}, Edge{1, {20, 5}}, Edge{2, {30, 15}}, Edge{3, {20, 25}}, Edge{7, {10, 15}},
                        Edge{-1, {10, 15}}}) {
    SCOPED_TRACE(e.edge);
    gl.clear(0, 0, 0, 0);
    context.draw_edge(outline, kRedColour, 1, e.edge);
    frame = gl.read_pixels();
    EXPECT_EQ(frame(e.inside), kRed);
    EXPECT_GE(painted(frame), 19);
    EXPECT_LE(painted(frame), 21);
  }

  // Corner points of 5 pixels reach 2 pixels beyond the corners; the outline stays 1 wide.
  gl.clear(0, 0, 0, 0);
  context.draw_rect_points(outline, kRedColour, 5, 1);
  frame = gl.read_pixels();
  for (cv::Point corner : {cv::Point(10, 5), cv::Point(30, 5), cv::Point(10, 25), cv::Point(30, 25)}) {
    EXPECT_EQ(frame(corner + cv::Point(-2, -2)), kRed);
    EXPECT_EQ(frame(corner + cv::Point(2, 2)), kRed);
    const cv::Point outward(corner.x < 20 ? -3 : 3, corner.y < 15 ? -3 : 3);
    EXPECT_EQ(frame(corner + outward), kClear);
  }
  EXPECT_EQ(frame(15, 9), kClear);
  EXPECT_EQ(frame(15, 10), kRed);
}

TEST_F(GraphicsContextTest, TexturesLandWhereTheirPlacementSays) {
  // Four 4 x 4 quadrants, the first image row at the top: placed at (16, 8) on the frame
  // buffer's canvas and drawn with identity matrices, it covers exactly those 8 x 8 pixels.
  cv::Mat4b image(8, 8);
  const cv::Vec4b quadrant[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) image(y, x) = quadrant[(y / 4) * 2 + x / 4];
  GLTexture texture;
  glGenTextures(1, &texture.id);
  GLTexture::TextureParams params;
  params.flip = 2;
  texture.Create(cv::Size(kWidth, kHeight), image, cv::Point(16, 8), params);

  context.draw_texture(&texture, Matrix3(), Matrix3(), 1);
  cv::Mat4b frame = gl.read_pixels();
  EXPECT_EQ(painted(frame), 64);
  EXPECT_EQ(frame(8, 16), quadrant[0]);
  EXPECT_EQ(frame(8, 23), quadrant[1]);
  EXPECT_EQ(frame(15, 16), quadrant[2]);
  EXPECT_EQ(frame(15, 23), quadrant[3]);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture.id);
  GLint program = -1, vertex_array = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(vertex_array, 0);

  // The caller's matrix moves the placed quad (here 2 pixels right, in clip space), the texture
  // matrix picks part of the picture (its right half), alpha scales the picture's alpha.
  gl.clear(0, 0, 0, 0);
  Matrix3 right;
  right(0, 2) = 4.0f / kWidth;
  Matrix3 right_half;
  right_half(0, 0) = 0.5f;
  right_half(0, 2) = 0.5f;
  context.draw_texture(&texture, right, right_half, 0.5f);
  frame = gl.read_pixels();
  EXPECT_EQ(frame(8, 21), cv::Vec4b(0, 255, 0, 128));
  EXPECT_EQ(frame(15, 24), cv::Vec4b(255, 255, 0, 128));
  EXPECT_EQ(frame(8, 17), kClear);

  // Grey: the red channel in all three, alpha as given.
  gl.clear(0, 0, 0, 0);
  context.draw_gray_texture(&texture, Matrix3(), Matrix3(), 1);
  frame = gl.read_pixels();
  EXPECT_EQ(frame(8, 16), cv::Vec4b(255, 255, 255, 255));
  EXPECT_EQ(frame(8, 23), cv::Vec4b(0, 0, 0, 255));

  // Anything but a GLTexture draws nothing.
  struct Other : ITexture {
  } other;
  gl.clear(0, 0, 0, 0);
  context.draw_texture(&other, Matrix3(), Matrix3(), 1);
  context.draw_gray_texture(nullptr, Matrix3(), Matrix3(), 1);
  EXPECT_EQ(painted(gl.read_pixels()), 0);
  glDeleteTextures(1, &texture.id);
}

TEST_F(GraphicsContextTest, ReleaseDeletesEverythingOnce) {
  EXPECT_GT(testing::live_gl_objects(), 0);
  context.release_resources();
  EXPECT_EQ(testing::live_gl_objects(), 0);
  context.release_resources();
  // Drawing after a release shows nothing.
  context.fill_rect(pixels(0, 0, kWidth, kHeight), kRedColour);
  glGetError();  // program 0 with uniforms set is an error the caller never sees
  EXPECT_EQ(painted(gl.read_pixels()), 0);
  // And it may be set up again.
  context.initialize();
  context.fill_rect(pixels(0, 0, kWidth, kHeight), kRedColour);
  EXPECT_EQ(painted(gl.read_pixels()), kWidth * kHeight);
}

TEST_F(GraphicsContextTest, BuiltInPictures) {
  context.release_resources();
  testing::TempDir dir;
  boost::filesystem::create_directories(dir / "ui" / "bpm_num");
  const auto png = [](int w, int h) {
    return testing::encode_png(testing::rgba_picture(w, h, [](int, int) { return cv::Vec4b(1, 2, 3, 255); }));
  };
  testing::write_file(dir / "ui" / "sound_tip.png", png(20, 20));
  testing::write_file(dir / "ui" / "rec_microphone.png", png(5, 3));
  testing::write_file(dir / "ui" / "bpm_num" / "7.png", png(16, 30));
  const auto previous = ResourceLocator::instance().root();
  ResourceLocator::instance().set_root(std::make_shared<ResourceDir>(dir.path().wstring()));
  testing::LogCapture log;
  context.initialize();
  ResourceLocator::instance().set_root(previous);

  const auto* microphone = dynamic_cast<const GLTexture*>(context.texture(29));
  ASSERT_NE(microphone, nullptr);
  EXPECT_NE(microphone->id, 0u);
  EXPECT_EQ(testing::GLTestContext::read_texture(microphone->id, CV_8UC4).size(), cv::Size(8, 4));
  EXPECT_NE(dynamic_cast<const GLTexture*>(context.texture(14 + 7))->id, 0u);
  EXPECT_EQ(context.texture(30), nullptr);
  EXPECT_EQ(dynamic_cast<const GLTexture*>(context.texture(5))->id, 0u);
  // A missing picture leaves its texture empty, with a record that names it.
  EXPECT_EQ(dynamic_cast<const GLTexture*>(context.texture(10))->id, 0u);
  EXPECT_TRUE(log.has("res:ui/midi_tip.png"));
  EXPECT_TRUE(log.has("res:ui/bpm_num/3.png"));
  EXPECT_TRUE(log.has("res:ui/rec_action_5.png"));
  // The sound tip, padded from 20 to 32, samples its whole texture.
  EXPECT_EQ(dynamic_cast<const GLTexture*>(context.texture(9))->tex_mat, Transform2f());
  EXPECT_NE(microphone->tex_mat, Transform2f());
}

}  // namespace
}  // namespace yoreva::core
