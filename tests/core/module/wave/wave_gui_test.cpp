#include "core/graphics/gl/GLTexture.h"
#include "core/module/wave/Wave.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace yoreva::core::module {
namespace {

using testing::GLTestContext;

// The full-screen quad as the core renderer makes it: four clip-space positions at attribute 0.
struct Quad {
  Quad() {
    const float corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  ~Quad() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
  }
  GLuint vao = 0, vbo = 0;
};

class WaveDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    // Smooth, so that sampling between texel centres stays close to the texels.
    picture.create(240, 320, CV_8UC3);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(20 + x * 200 / 320),
                                                static_cast<std::uint8_t>(30 + y * 200 / 240), 128);
    glGenTextures(1, &camera.id);
    GLTexture::create_from_mat(camera, picture, {});
    wave.initialize();
    ASSERT_NE(wave.program(), 0u);
  }
  void TearDown() override {
    wave.release_gl();
    glDeleteTextures(1, &camera.id);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // The frame drawn after one update with a uniform depth, as RGB, top row first.
  cv::Mat draw_with_depth(std::uint16_t depth) {
    const cv::Mat d(240, 320, CV_16UC1, cv::Scalar(depth));
    wave.reset(d);
    wave.update(d);
    gl.clear(0, 0, 0, 1);
    wave.draw(quad.vao, camera);
    cv::Mat rgb;
    cv::cvtColor(gl.read_pixels(), rgb, cv::COLOR_RGBA2RGB);
    return rgb;
  }

  GLTestContext gl{320, 240};
  Quad quad;
  GLTexture camera;
  Wave wave;
  cv::Mat picture;
};

TEST_F(WaveDraw, AStillSurfaceShowsThePictureDarkerOutsideTheNearArea) {
  // Image row 0 is texture row 0, at the bottom of the frame.
  cv::Mat shown, darker;
  cv::flip(picture, shown, 0);
  shown.convertTo(darker, CV_8UC3, 0.9);
  EXPECT_LE(cv::norm(draw_with_depth(0), darker, cv::NORM_INF), 2);
  // Near everywhere: a level plateau, shown as it is but at its edges, where the slope meets the
  // buffer's border.
  const cv::Rect inside(4, 4, 312, 232);
  EXPECT_LE(cv::norm(draw_with_depth(300)(inside), shown(inside), cv::NORM_INF), 2);
}

TEST_F(WaveDraw, TheTexturesHoldTheWarpFieldAndTheNearMask) {
  cv::Mat d(240, 320, CV_16UC1, cv::Scalar(0));
  d(cv::Rect(100, 80, 40, 40)).setTo(300);
  wave.reset(d);
  wave.update(d);
  EXPECT_EQ(cv::norm(GLTestContext::read_texture(wave.mask_texture(), CV_8UC1), wave.near_mask(), cv::NORM_INF), 0);
  cv::Mat warp(240, 320, CV_32FC2);
  glBindTexture(GL_TEXTURE_2D, wave.warp_texture());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, warp.data);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(cv::norm(warp, wave.warp_field(), cv::NORM_INF), 0);
}

TEST_F(WaveDraw, NothingIsDrawnForATextureOfAnotherKind) {
  struct Other : ITexture {} other;
  gl.clear(0, 0, 0, 1);
  wave.draw(quad.vao, other);
  EXPECT_EQ(cv::countNonZero(gl.read_pixels().reshape(1) != 0), 240 * 320);  // only alpha set
}

}  // namespace
}  // namespace yoreva::core::module
