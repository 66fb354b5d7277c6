#pragma once
// An offscreen OpenGL context (core profile 3.3 or later) made current on the calling thread,
// with a frame buffer of the given size bound for drawing, whose pixels the test reads back.
// Needs a display: the GL tests run under Xvfb with Mesa's software renderer.
#include "core/graphics/gl/GL.h"
#include "platform/glx/Glx.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace yoreva::testing {

class GLTestContext {
 public:
  explicit GLTestContext(int width = 64, int height = 64, const platform::glx::OffscreenContext* share = nullptr)
      : width_(width), height_(height) {
    std::string error;
    context_ = platform::glx::OffscreenContext::create(share, &error);
    if (!context_) {
      ADD_FAILURE() << "no OpenGL context: " << error;
      return;
    }
    if (!context_->make_current() || !core::load_gl_entry_points()) {
      ADD_FAILURE() << "cannot make the OpenGL context current";
      context_.reset();
      return;
    }
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glViewport(0, 0, width, height);
    clear(0, 0, 0, 0);
  }

  ~GLTestContext() {
    if (!context_) return;
    if (context_->make_current()) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &framebuffer_);
      glDeleteRenderbuffers(1, &colour_);
    }
  }

  bool ok() const { return context_ != nullptr; }
  platform::glx::OffscreenContext& context() { return *context_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // The frame buffer as RGBA, top row first (OpenGL's last).
  cv::Mat4b read_pixels() const {
    cv::Mat4b pixels(height_, width_);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data);
    cv::Mat4b top_first;
    cv::flip(pixels, top_first, 0);
    return top_first;
  }

  // Level 0 of a texture, bottom row (OpenGL's first) first, in the layout of `type`.
  static cv::Mat read_texture(GLuint id, int type) {
    glBindTexture(GL_TEXTURE_2D, id);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    cv::Mat texels(h, w, type);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLenum format = GL_RGBA;
    GLenum pixel_type = GL_UNSIGNED_BYTE;
    switch (CV_MAT_CN(type)) {
      case 1: format = CV_MAT_DEPTH(type) == CV_16U ? GL_RED_INTEGER : GL_RED; break;
      case 3: format = GL_RGB; break;
      default: break;
    }
    if (CV_MAT_DEPTH(type) == CV_16U) pixel_type = GL_UNSIGNED_SHORT;
    if (w > 0 && h > 0) glGetTexImage(GL_TEXTURE_2D, 0, format, pixel_type, texels.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }

 private:
  int width_;
  int height_;
  std::unique_ptr<platform::glx::OffscreenContext> context_;
  GLuint framebuffer_ = 0;
  GLuint colour_ = 0;
};

}  // namespace yoreva::testing

namespace yoreva::testing {

// OpenGL objects alive among the first `names` names of each kind (textures, buffers, vertex
// arrays, programs) in the current context's share group.
inline int live_gl_objects(GLuint names = 4096) {
  int live = 0;
  for (GLuint name = 1; name <= names; ++name) {
    live += glIsTexture(name) + glIsBuffer(name) + glIsVertexArray(name) + glIsProgram(name);
  }
  return live;
}

}  // namespace yoreva::testing
