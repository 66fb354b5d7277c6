/*
 * Runs the renderer's set-up and release twice on one object in a real GL context, checking that
 * textures work after each set-up and that release returns the count of live GL objects to where
 * it began.
 */
#include "core/graphics/gl/CoreRenderer.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace yoreva::core {
namespace {

TEST(CoreRendererGL, SetUpAndReleaseLeaveNothingBehind) {
  testing::GLTestContext gl(8, 8);
  ASSERT_TRUE(gl.ok());
  // Counted after the context exists and before the first set-up, so the comparison covers the
  // renderer's own objects alone.
  const int before = testing::live_gl_objects();
  CoreRenderer renderer;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    renderer.initialize();
    EXPECT_TRUE(renderer.gl32);
    EXPECT_TRUE(glIsVertexArray(renderer.quad));
    EXPECT_TRUE(glIsBuffer(renderer.quad_buffer));
    const GLTexture* named[] = {&renderer.depth_texture,     &renderer.grey_texture,     &renderer.diff_texture,
                                &renderer.heat_texture,      &renderer.mask_texture,     &renderer.white_texture,
                                &renderer.wave_mask_texture, &renderer.wave_height_texture};
    for (std::size_t i = 0; i < std::size(named); ++i) EXPECT_EQ(named[i]->id, renderer.texture_names[i]);
    const cv::Mat white = testing::GLTestContext::read_texture(renderer.white_texture.id, CV_8UC1);
    EXPECT_EQ(white.size(), cv::Size(256, 256));
    EXPECT_EQ(cv::countNonZero(white != 255), 0);

    // A camera-derived picture after a new set-up is a full upload into the new name.
    const cv::Mat depth(3, 5, CV_8UC1, cv::Scalar(round + 1));
    renderer.depth_texture.update(depth);
    const cv::Mat stored = testing::GLTestContext::read_texture(renderer.depth_texture.id, CV_8UC1);
    // cv::norm throws on pictures of different sizes, so a mismatch ends the test first.
    ASSERT_EQ(stored.size(), depth.size());
    EXPECT_EQ(cv::norm(stored, depth, cv::NORM_INF), 0);

    renderer.release();
    EXPECT_EQ(testing::live_gl_objects(), before);
    EXPECT_EQ(renderer.depth_texture.id, 0u);
    renderer.release();  // nothing left to delete
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace yoreva::core
