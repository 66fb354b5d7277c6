/*
 * Checks how GLTexture and GLDynamicTexture turn cv::Mat pictures into GL textures and into the
 * two transforms that place and sample them. Most tests upload a random picture, read level 0 back
 * and compare it byte for byte, while apply evaluates mat and tex_mat at the corners of the quad.
 * The fixture generates the texture names itself, since the upload calls fill a name that already
 * exists, and it ends by looking for a pending GL error. The last test goes the whole way from a
 * PNG in a resource folder to a loaded texture.
 */
#include "core/graphics/gl/GLTexture.h"
#include "core/media/PngFixtures.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceLocator.h"
#include "support/GLTestContext.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace yoreva::core {
namespace {

using testing::GLTestContext;

struct Point2 {
  float x, y;
};
// Treats t as a 2 x 3 matrix stored column by column: (a, b) is the image of the x axis, (c, d)
// that of the y axis, and (tx, ty) is added last.
Point2 apply(const Transform2f& t, float x, float y) { return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty}; }

// Quad texture coordinates 0 and 1 land on the centres of the first and the last image texel.
void expect_texel_centres(const Transform2f& tex_mat, int cols, int rows, int tex_w, int tex_h) {
  // For 100 columns in a texture 128 wide, x runs from 0.5/128 to 99.5/128. Linear filtering
  // inside that range never mixes in a padding texel.
  const Point2 first = apply(tex_mat, 0, 0);
  const Point2 last = apply(tex_mat, 1, 1);
  EXPECT_FLOAT_EQ(first.x, 0.5f / static_cast<float>(tex_w));
  EXPECT_FLOAT_EQ(first.y, 0.5f / static_cast<float>(tex_h));
  EXPECT_FLOAT_EQ(last.x, (static_cast<float>(cols) - 0.5f) / static_cast<float>(tex_w));
  EXPECT_FLOAT_EQ(last.y, (static_cast<float>(rows) - 0.5f) / static_cast<float>(tex_h));
}

cv::Mat pattern(int rows, int cols, int type) {
  cv::Mat m(rows, cols, type);
  // The upper bound is exclusive, so values lie in 1 to 249 and none is zero. A zero found in a
  // readback therefore can't come from a picture.
  cv::randu(m, cv::Scalar::all(1), cv::Scalar::all(250));
  return m;
}

// The texture's level 0 with its rows in upload order.
cv::Mat texels(const GLTexture& texture, int type) { return GLTestContext::read_texture(texture.id, type); }

bool same(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because cv::norm throws on matrices that don't match. A
  // maximum difference of 0 means that every element is equal.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

GLint parameter(GLuint id, GLenum name) {
  // The texture stays bound afterwards, and callers may query its level 0 without binding it
  // again.
  glBindTexture(GL_TEXTURE_2D, id);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    glGenTextures(1, &texture.id);
    glGenTextures(1, &dynamic.id);
  }
  void TearDown() override {
    glDeleteTextures(1, &texture.id);
    glDeleteTextures(1, &dynamic.id);
    // GL keeps an error flag until it is read, so an error raised earlier in a test and not yet
    // fetched fails that test here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  GLTestContext gl;
  GLTexture texture;
  GLDynamicTexture dynamic;
};

TEST(UnpackAlignment, FollowsTheLowBitsOfTheStride) {
  // The expected value is the lowest set bit of the stride, capped at 8, the largest alignment GL
  // accepts. 300 is 4 * 75 and gives 4, 304 is 16 * 19 and is capped to 8, and 0 has no set bit
  // and gives 8 as well.
  const std::vector<std::pair<std::size_t, int>> cases = {{300, 4}, {301, 1}, {302, 2}, {304, 8}, {1, 1}, {2, 2},
                                                          {4, 4},   {8, 8},   {1920, 8}, {0, 8}};
  for (const auto& c : cases) EXPECT_EQ(unpack_alignment(c.first), c.second) << "stride " << c.first;
}

TEST_F(TextureTest, PowerOfTwoPadsWithZerosAndSamplesOnlyTheImage) {
  // The name held a full 128 x 64 picture before, whose storage the driver may hand on.
  for (const int type : {CV_8UC4, CV_8UC3, CV_16UC1}) {
    SCOPED_TRACE(type);
    // Fills the whole 128 x 64 area with non-zero values first, so padding that the second upload
    // fails to clear has a chance to show up.
    GLTexture::create_from_mat(texture, pattern(64, 128, type), {});
    const cv::Mat image = pattern(60, 100, type);
    GLTexture::TextureParams params;
    params.power_of_two = true;
    GLTexture::create_from_mat(texture, image, params);

    const cv::Mat stored = texels(texture, type);
    ASSERT_EQ(stored.cols, 128);
    ASSERT_EQ(stored.rows, 64);
    EXPECT_TRUE(same(stored(cv::Rect(0, 0, 100, 60)), image));
    // The right strip (28 columns, full height) and the bottom strip (4 rows, full width) cover
    // all the padding and overlap in the corner. reshape(1) is needed because countNonZero takes
    // one channel only.
    EXPECT_EQ(cv::countNonZero(stored(cv::Rect(100, 0, 28, 64)).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(stored(cv::Rect(0, 60, 128, 4)).reshape(1)), 0);
  }
  expect_texel_centres(texture.tex_mat, 100, 60, 128, 64);
}

TEST_F(TextureTest, FormatsAndFiltering) {
  struct Case {
    int type;
    GLint internal;
    bool mipmap;
    GLint min_filter;
    GLint mag_filter;
  };
  const std::vector<Case> cases = {
      {CV_8UC1, GL_R8, false, GL_LINEAR, GL_LINEAR},
      {CV_8UC3, GL_RGB8, false, GL_LINEAR, GL_LINEAR},
      {CV_8UC4, GL_RGBA8, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
      {CV_8UC1, GL_R8, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
      // Never mipmapped, always nearest.
      {CV_16UC1, GL_R16UI, true, GL_NEAREST, GL_NEAREST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Five columns make rows of 5, 15 or 10 bytes for the 1-channel, 3-channel and 16-bit cases.
    // None is a multiple of 4, so GL's default unpack alignment would skew these pictures.
    const cv::Mat image = pattern(7, 5, c.type);
    GLTexture::TextureParams params;
    params.mipmap = c.mipmap;
    GLTexture::create_from_mat(texture, image, params);
    EXPECT_EQ(parameter(texture.id, GL_TEXTURE_MIN_FILTER), c.min_filter);
    EXPECT_EQ(parameter(texture.id, GL_TEXTURE_MAG_FILTER), c.mag_filter);
    EXPECT_EQ(parameter(texture.id, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(texture.id, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    GLint internal = 0;
    // Reads from the texture that parameter() left bound.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, c.internal);
    EXPECT_TRUE(same(texels(texture, c.type), image));
  }
}

TEST_F(TextureTest, RowStridesUploadTheRowsAsTheyAre) {
  // A packed 3-channel row of 100 pixels is 300 bytes (alignment 4); a view whose rows lie 301
  // or 320 bytes apart (a part of a larger buffer) must come out the same.
  const cv::Mat packed = pattern(9, 100, CV_8UC3);
  // 301 bytes is no whole number of 3-byte pixels, so no row length in pixels can describe it. 320
  // can be reached with 106 pixels, which are 318 bytes, rounded up to an alignment of 8.
  for (std::size_t stride : {std::size_t(300), std::size_t(301), std::size_t(320)}) {
    SCOPED_TRACE(stride);
    std::vector<unsigned char> buffer(stride * 9, 0);
    cv::Mat view(9, 100, CV_8UC3, buffer.data(), stride);
    packed.copyTo(view);
    GLTexture::create_from_mat(texture, view, {});
    EXPECT_TRUE(same(texels(texture, CV_8UC3), packed));
    // Makes the remembered size differ from the view, so each stride goes through the allocating
    // path first and the sub-image path second.
    dynamic.width = 0;
    dynamic.update(view);
    dynamic.update(view);  // the second one is a sub-image upload
    EXPECT_TRUE(same(texels(dynamic, CV_8UC3), packed));
  }
  // The row length is context state, and a value left behind would skew later uploads by other
  // code.
  GLint row_length = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  EXPECT_EQ(row_length, 0);
}

TEST_F(TextureTest, PlacementOnTheCanvasAndMirrors) {
  // A 50 x 20 picture at (10, 30) on a 200 x 100 canvas: its top-left pixel corner at
  // NDC (-0.9, -0.4) and its far corner at (-0.4, 0) before any mirror.
  const cv::Mat image = pattern(20, 50, CV_8UC1);
  // The corners follow from 2 * pixel / canvas - 1: x gives 20/200 - 1 = -0.9 and 120/200 - 1 =
  // -0.4, y gives 60/100 - 1 = -0.4 and 100/100 - 1 = 0.
  struct Case {
    std::uint32_t flip;
    float sx, sy;
  };
  // Bit 0 mirrors x and bit 1 mirrors y about the centre of the canvas, not of the picture. 0x103
  // must act like 3, so higher bits have no effect.
  for (const Case& c : {Case{0, 1, 1}, Case{1, -1, 1}, Case{2, 1, -1}, Case{3, -1, -1}, Case{0x103, -1, -1}}) {
    SCOPED_TRACE(c.flip);
    GLTexture::TextureParams params;
    params.flip = c.flip;
    texture.Create(cv::Size(200, 100), image, cv::Point(10, 30), params);
    const Point2 low = apply(texture.mat, -1, -1);
    const Point2 high = apply(texture.mat, 1, 1);
    EXPECT_NEAR(low.x, -0.9f * c.sx, 1e-6);
    EXPECT_NEAR(low.y, -0.4f * c.sy, 1e-6);
    EXPECT_NEAR(high.x, -0.4f * c.sx, 1e-6);
    EXPECT_NEAR(high.y, 0.0f, 1e-6);
  }
}

TEST_F(TextureTest, OnePixelSamplesItsCentre) {
  GLTexture::create_from_mat(texture, cv::Mat(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4)), {});
  // The first and the last texel are the same one, so the scale is 0 and each coordinate maps to
  // 0.5/1.
  EXPECT_EQ(texture.tex_mat, (Transform2f{0, 0, 0, 0, 0.5f, 0.5f}));
}

TEST_F(TextureTest, EmptyInputAndUnsupportedTypes) {
  GLTexture::create_from_mat(texture, pattern(4, 4, CV_8UC4), {});
  const Transform2f mat = texture.mat;
  const Transform2f tex_mat = texture.tex_mat;
  const cv::Mat before = texels(texture, CV_8UC4);
  {
    testing::LogCapture log;
    // A type that can't be uploaded must leave the pixels and both transforms as the last good
    // upload set them.
    texture.Create(cv::Size(4, 4), cv::Mat(4, 4, CV_32FC1, cv::Scalar(1)), cv::Point(), {});
    EXPECT_TRUE(log.has("Unsupported format"));
    texture.Create(cv::Size(4, 4), cv::Mat(4, 4, CV_8UC2, cv::Scalar(1)), cv::Point(), {});
    EXPECT_TRUE(same(texels(texture, CV_8UC4), before));
    EXPECT_EQ(texture.mat, mat);
    EXPECT_EQ(texture.tex_mat, tex_mat);
  }
  // A canvas without area sets tex_mat to all zeros but leaves mat alone. An empty picture zeroes
  // tex_mat too, and after both calls the stored pixels are still the first ones.
  texture.Create(cv::Size(0, 4), pattern(4, 4, CV_8UC4), cv::Point(), {});
  EXPECT_EQ(texture.tex_mat, (Transform2f{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(texture.mat, mat);
  // Restored so that the zeros checked next can only come from the second call.
  texture.tex_mat = tex_mat;
  texture.Create(cv::Size(4, 4), cv::Mat(), cv::Point(), {});
  EXPECT_EQ(texture.tex_mat, (Transform2f{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(same(texels(texture, CV_8UC4), before));
}

TEST_F(TextureTest, DynamicUpdateReallocatesOnlyForANewSizeOrFormat) {
  const cv::Mat grey = pattern(6, 8, CV_8UC1);
  dynamic.update(grey);
  EXPECT_EQ(dynamic.width, 8);
  EXPECT_EQ(dynamic.height, 6);
  EXPECT_EQ(dynamic.format, static_cast<std::uint32_t>(GL_RED));
  expect_texel_centres(dynamic.tex_mat, 8, 6, 8, 6);
  // Allocating resets mat to the default, which is why an owner's own transform lasts only while
  // size and format stay the same.
  EXPECT_EQ(dynamic.mat, Transform2f());
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);

  // Same size and format: contents replaced, transforms kept as the owner set them.
  dynamic.mat = Transform2f{2, 0, 0, 2, 0, 0};
  const cv::Mat next = pattern(6, 8, CV_8UC1);
  dynamic.update(next);
  EXPECT_TRUE(same(texels(dynamic, CV_8UC1), next));
  EXPECT_EQ(dynamic.mat, (Transform2f{2, 0, 0, 2, 0, 0}));

  // Same size, another format: a new level 0 of that format.
  const cv::Mat colour = pattern(6, 8, CV_8UC3);
  dynamic.update(colour);
  EXPECT_EQ(dynamic.format, static_cast<std::uint32_t>(GL_RGB));
  EXPECT_EQ(dynamic.mat, Transform2f());
  EXPECT_TRUE(same(texels(dynamic, CV_8UC3), colour));

  // 16-bit depth pictures filter nearest.
  dynamic.update(pattern(6, 8, CV_16UC1));
  EXPECT_EQ(parameter(dynamic.id, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

  // Unsupported, empty, or no name: nothing changes.
  dynamic.update(cv::Mat(6, 8, CV_32FC1));
  dynamic.update(cv::Mat());
  // Still the format of the 16-bit picture, the last one accepted.
  EXPECT_EQ(dynamic.format, static_cast<std::uint32_t>(GL_RED_INTEGER));
  GLDynamicTexture unnamed;
  unnamed.update(colour);
  EXPECT_EQ(unnamed.width, 0);
  EXPECT_EQ(unnamed.format, 0u);
}

TEST_F(TextureTest, LoadsAResourcePictureUpright) {
  testing::TempDir dir;
  boost::filesystem::create_directories(dir / "ui");
  // The first two channels encode column and row, so a mirrored or shifted picture can't compare
  // equal.
  const cv::Mat4b picture = testing::rgba_image(3, 2, [](int x, int y) {
    return cv::Vec4b(static_cast<uchar>(10 * x), static_cast<uchar>(100 + y), 7, 255);
  });
  testing::write_file(dir / "ui" / "tip.png", testing::encode_png(testing::rgba_picture(3, 2, [&](int x, int y) {
                        return picture(y, x);
                      })));
  // The locator is shared by the whole process, so its root is kept here and put back at the end.
  const auto previous = ResourceLocator::instance().root();
  ResourceLocator::instance().set_root(std::make_shared<ResourceDir>(dir.path().wstring()));

  GLTexture loaded;
  loaded.load(L"res:ui/tip.png");
  ASSERT_NE(loaded.id, 0u);
  const cv::Mat stored = texels(loaded, CV_8UC4);
  // Loading pads to powers of two: 3 columns become 4, and 2 rows stay 2.
  EXPECT_EQ(stored.size(), cv::Size(4, 2));
  EXPECT_TRUE(same(stored(cv::Rect(0, 0, 3, 2)), cv::Mat(picture)));
  EXPECT_EQ(parameter(loaded.id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
  // The first image row (the top) goes to the top of the canvas.
  EXPECT_FLOAT_EQ(apply(loaded.mat, -1, -1).y, 1.0f);
  // This texture isn't the fixture's, so TearDown wouldn't delete it.
  glDeleteTextures(1, &loaded.id);

  testing::LogCapture log;
  GLTexture missing;
  missing.load(L"res:ui/none.png");
  EXPECT_EQ(missing.id, 0u);
  EXPECT_TRUE(log.has("res:ui/none.png"));
  ResourceLocator::instance().set_root(previous);
}

}  // namespace
}  // namespace yoreva::core
