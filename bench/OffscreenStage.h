#pragma once
// The stage of the engine's benchmarks: offscreen frame buffers of 960 x 540 drawn through the
// stage's graphics context, the main view and, when asked for, the secondary view (the clone
// window), each in a frame buffer of its own. Needs a display (run under xvfb-run -a). Also the
// small opaque tile that the benchmarks' icons show, and the engine's OpenGL set up on the stage.
#include "core/engine/Core.h"
#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/graphics/gl/GLTextureManager.h"
#include "core/graphics/gl/IRenderer.h"
#include "core/graphics/gl/ITextureManager.h"
#include "core/model/ImageResource.h"
// OpenGL and X11 after the audio layer: X11's macros (TRUE, FALSE) would clash with it.
#include "bench/ColourTarget.h"
#include "core/graphics/gl/GL.h"
#include "platform/glx/Glx.h"

#include <memory>
#include <string>

namespace bench_stage {

using namespace yoreva::core;

class Stage : public IRenderer {
 public:
  explicit Stage(bool secondary = false) : secondary_(secondary) {}

  bool open(std::string* error) {
    gl_ = platform::glx::OffscreenContext::create(nullptr, error);
    if (!gl_ || !gl_->make_current() || !load_gl_entry_points()) return false;
    main_.create();
    if (secondary_) clone_.create();
    main_.bind();
    return Initialize();
  }
  void close() {
    ReleaseGL();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    main_.destroy();
    if (secondary_) clone_.destroy();
  }
  platform::glx::OffscreenContext& gl() { return *gl_; }

  bool Initialize() override {
    main_.initialize();
    if (secondary_) clone_.initialize();
    return true;
  }
  void ReleaseGL() override {
    main_.context.release_resources();
    if (secondary_) clone_.context.release_resources();
  }
  IGraphicsContext* BeginFrame(int) override {
    main_.bind();
    return &main_.context;
  }
  bool EndFrame(int) override {
    glFlush();
    return true;
  }
  IGraphicsContext* BeginSecondaryFrame(int) override {
    if (!secondary_) return nullptr;
    clone_.bind();
    return &clone_.context;
  }
  void EndSecondaryFrame(int) override {
    glFlush();
    main_.bind();
  }

 private:
  struct View {
    void create() { target.create(960, 540); }
    void initialize() {
      context.initialize();
      context.width = 960;
      context.height = 540;
    }
    void bind() { target.bind(); }
    void destroy() { target.destroy(); }
    GLGraphicsContext context;
    ColourTarget target;
  };

  const bool secondary_;
  std::unique_ptr<platform::glx::OffscreenContext> gl_;
  View main_;
  View clone_;
};

// The engine's OpenGL on the stage: its texture manager on a context shared with the stage's, and
// its renderer, camera module and wave set up on the stage's context (current on this thread);
// all released again when it goes.
class EngineGL {
 public:
  EngineGL(Core& core, Stage& stage)
      : core_(core),
        worker_(platform::glx::OffscreenContext::create(&stage.gl())),
        manager_(std::make_shared<GLTextureManager>()) {
    manager_->activate = [this] { return worker_->make_current(); };
    manager_->deactivate = [this] { worker_->done_current(); };
    manager_->start();
    core_.setShared(manager_);
    core_.core_renderer().initialize();
    core_.camera_module()->initialize_gl();
    core_.wave().initialize();
  }
  ~EngineGL() {
    core_.camera_module()->finalize_gl();
    core_.wave().release_gl();
    core_.core_renderer().release();
    manager_->stop();
  }
  EngineGL(const EngineGL&) = delete;
  EngineGL& operator=(const EngineGL&) = delete;

  GLTextureManager& manager() { return *manager_; }

 private:
  Core& core_;
  std::unique_ptr<platform::glx::OffscreenContext> worker_;
  std::shared_ptr<GLTextureManager> manager_;
};

// A 16 x 16 opaque tile with its texture.
inline std::shared_ptr<ImageResource> tile(ITextureManager& manager) {
  auto image = std::make_shared<ImageResource::Wrapper>(ResourceEntry(nullptr, L"files/tile.png"));
  image->width = image->height = 16;
  ImageResource::Frame frame;
  frame.image = std::make_shared<ImageResource::CompactImage>();
  frame.image->image = cv::Mat4b(16, 16, cv::Vec4b(200, 120, 60, 255));
  frame.texture = manager.CreateTexture(cv::Size(16, 16), frame.image->image, cv::Point(0, 0)).get();
  image->frames.push_back(frame);
  return image;
}

}  // namespace bench_stage
