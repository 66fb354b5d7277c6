#pragma once
// The stage on the test's thread: an offscreen frame buffer drawn through the stage's graphics
// context, whose last frame the test reads back. Needs a display (the gui tests).
#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/graphics/gl/IRenderer.h"

#include "support/GLTestContext.h"

namespace yoreva::testing {

class OffscreenStage : public core::IRenderer {
 public:
  OffscreenStage(int width, int height) : gl(width, height) {}
  bool Initialize() override {
    if (!gl.ok()) return false;
    context.initialize();
    context.width = gl.width();
    context.height = gl.height();
    return true;
  }
  void ReleaseGL() override { context.release_resources(); }
  core::IGraphicsContext* BeginFrame(int) override { return &context; }
  bool EndFrame(int) override {
    last = gl.read_pixels();
    return true;
  }
  core::IGraphicsContext* BeginSecondaryFrame(int) override { return nullptr; }
  void EndSecondaryFrame(int) override {}

  GLTestContext gl;
  core::GLGraphicsContext context;
  cv::Mat4b last;
};

}  // namespace yoreva::testing
