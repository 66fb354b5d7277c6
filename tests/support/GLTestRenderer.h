#pragma once
// The stage's renderer as the engine sees it, over an offscreen OpenGL context: Initialize makes
// the context current on the calling thread (the engine's) with a frame buffer of the given
// size and sets up a graphics context; ReleaseGL releases it and, before it leaves the
// context, counts the OpenGL objects still alive in the share group.
#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/graphics/gl/IRenderer.h"
#include "support/GLTestContext.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace yoreva::testing {

class GLTestRenderer : public core::IRenderer {
 public:
  GLTestRenderer(int width, int height) : width_(width), height_(height) {}

  bool Initialize() override {
    gl_.reset();  // the last run's context, made current here once more to be taken down
    gl_ = std::make_unique<GLTestContext>(width_, height_);
    if (!gl_->ok()) return false;
    baseline_ = live_gl_objects();
    context_.initialize();
    context_.width = width_;
    context_.height = height_;
    ++initializations;
    return true;
  }
  void ReleaseGL() override {
    if (!gl_) return;
    context_.release_resources();
    left_after_release = live_gl_objects() - baseline_;
    gl_->context().done_current();
    // The context goes with the test's thread; it is destroyed there (or by the next set-up).
  }
  core::IGraphicsContext* BeginFrame(int) override { return gl_ && gl_->ok() ? &context_ : nullptr; }
  bool EndFrame(int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    last_frame_ = gl_->read_pixels();
    ++frames;
    return true;
  }
  core::IGraphicsContext* BeginSecondaryFrame(int) override { return nullptr; }
  void EndSecondaryFrame(int) override {}

  // The pixels of the last presented frame, top row first.
  cv::Mat4b last_frame() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_frame_.clone();
  }

  std::atomic<int> initializations{0};
  std::atomic<int> frames{0};
  // OpenGL objects (textures, buffers, vertex arrays, programs) that the engine and the
  // graphics context left alive at the last release; -1 before one.
  std::atomic<int> left_after_release{-1};

 private:
  int width_;
  int height_;
  std::unique_ptr<GLTestContext> gl_;
  int baseline_ = 0;
  core::GLGraphicsContext context_;
  std::mutex mutex_;
  cv::Mat4b last_frame_;
};

}  // namespace yoreva::testing
