/*
 * Runs the camera module against a real OpenGL context and reads its texture back to compare it
 * with the frames sent. A fake stream delivers frames from a second thread while the test thread,
 * which owns the context, performs the update and upload. Both upload paths go through the same
 * tests.
 */
#include "core/module/camera/Camera.h"

#include "FrameFixtures.h"
#include "support/FakeCameraStream.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace yoreva::core::module {
namespace {

using device::camera::VideoFormat;
using testing::bytes_of;
using testing::FakeCameraStream;
using testing::GLTestContext;

// Uploads through pixel-unpack buffers (true) or straight from the slots (false).
class CameraUpload : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    camera->initialize_gl(GetParam());
    ASSERT_NE(camera->camera_texture().id, 0u);
    EXPECT_EQ(camera->use_pbo(), GetParam());  // Mesa offers pixel-unpack buffers
    camera->set_stream(&stream);
  }
  // Also runs after the test that has already called finalize_gl, so a second release must raise
  // no GL error.
  void TearDown() override {
    camera->finalize_gl();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // One engine update while the capture thread delivers `frame` as RGB24.
  bool update_with(const cv::Mat& frame, bool& size_changed) {
    const std::vector<std::uint8_t> bytes = bytes_of(frame);
    // The delay lets update_textures build slots for a newly announced size before the frame
    // arrives. Joining before the return keeps `bytes` alive for the thread.
    std::thread capture([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      stream.color(VideoFormat::RGB24, bytes);
    });
    const bool ok = camera->update_textures(size_changed);
    capture.join();
    return ok;
  }

  // Declared first, so the context outlives the camera and the stream when the fixture is
  // destroyed.
  GLTestContext gl;
  FakeCameraStream stream{{640, 480}};
  std::shared_ptr<Camera> camera = std::make_shared<Camera>();
};

TEST_P(CameraUpload, TheTextureTakesEachFrameWithTheRowAlignmentOfItsWidth) {
  struct Case {
    int width, alignment;
  };
  // The alignment is the largest of 1, 2, 4 and 8 that divides the row's bytes: 641 * 3 = 1923
  // gives 1, 1926 gives 2, 1932 gives 4 and 1920 gives 8.
  for (const Case c : {Case{641, 1}, Case{642, 2}, Case{644, 4}, Case{640, 8}}) {
    SCOPED_TRACE(c.width);
    stream.announce({c.width, 16});
    for (int i = 0; i < 3; ++i) {  // both slots, then the first again
      const cv::Mat frame = testing::random_frame(16, c.width, CV_8UC3, static_cast<std::uint64_t>(i + 1));
      bool changed = false;
      ASSERT_TRUE(update_with(frame, changed));
      // Only the first update after an announcement reports a new size.
      EXPECT_EQ(changed, i == 0);
      GLint alignment = 0;
      glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
      EXPECT_EQ(alignment, c.alignment);
      const cv::Mat texels = GLTestContext::read_texture(camera->camera_texture().id, CV_8UC3);
      EXPECT_EQ(testing::max_difference(texels, frame), 0);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

TEST_P(CameraUpload, TheReleaseDetachesTheStreamAndDeletesTheNames) {
  bool changed = false;
  ASSERT_TRUE(update_with(testing::random_frame(480, 640, CV_8UC3), changed));
  // Kept because finalize_gl resets the camera's id to 0, and the old name is needed to ask GL
  // whether it is gone.
  const GLuint texture = camera->camera_texture().id;
  camera->finalize_gl();
  EXPECT_FALSE(stream.attached());
  EXPECT_EQ(camera->camera_texture().id, 0u);
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_FALSE(camera->update_textures(changed));  // no stream
}

INSTANTIATE_TEST_SUITE_P(PixelBuffers, CameraUpload, ::testing::Bool());

}  // namespace
}  // namespace yoreva::core::module
