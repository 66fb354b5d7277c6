// One frame of a playing scene: the image layer's frame_process with 50 icons over a 640 x 480
// camera picture (the picture uploaded, the difference image computed, every icon's hit level
// measured and every icon drawn), against the bare OpenGL work of such a frame (the same
// uploads and 51 textured quads drawn through the same graphics context). Both are timed in
// CPU time of the calling thread; the difference is the frame's own work outside the GL driver.
// Prints both per frame, the difference and the ratio (reference / ours). Needs a display
// (xvfb-run -a).
#include "bench/ColourTarget.h"
#include "bench/RatioMain.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/ImageLayer.h"
#include "core/engine/SceneSession.h"
#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/graphics/gl/IRenderer.h"
#include "core/graphics/gl/StageGeometry.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "platform/glx/Glx.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace yoreva;
using namespace yoreva::core;

constexpr int kIcons = 50;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A camera that hands over one RGB frame whenever the benchmark asks.
class BenchCamera : public device::camera::CameraStream {
 public:
  void SetCallback(std::shared_ptr<device::camera::CameraCallbackInterface> callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback) callback->SizeCallback(cv::Size(kWidth, kHeight), cv::Size(), 0);
    callback_ = std::move(callback);
  }
  cv::Size GetSize() const override { return {kWidth, kHeight}; }
  device::camera::CameraDeviceStatus GetStatus() const override { return {1, 0, 0}; }
  void deliver(const cv::Mat3b& picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback_) callback_->ColorCallback(device::camera::VideoFormat::RGB24, picture.data, picture.total() * 3, 0);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<device::camera::CameraCallbackInterface> callback_;
};

// The stage: a frame buffer of 1280 x 720 in an offscreen context.
class BenchStage : public IRenderer {
 public:
  bool Initialize() override { return true; }
  void ReleaseGL() override {}
  IGraphicsContext* BeginFrame(int) override { return &context; }
  bool EndFrame(int) override {
    glFinish();
    return true;
  }
  IGraphicsContext* BeginSecondaryFrame(int) override { return nullptr; }
  void EndSecondaryFrame(int) override {}
  GLGraphicsContext context;
};

struct Setup {
  std::unique_ptr<platform::glx::OffscreenContext> gl;
  bench_stage::ColourTarget target;
  BenchStage stage;
  Config config;
  std::shared_ptr<Core> core;
  std::shared_ptr<Model> model;
  std::shared_ptr<SceneSession> session;
  BenchCamera camera;
  std::vector<std::shared_ptr<GLTexture>> icon_textures;
  GLDynamicTexture reference_camera;
  cv::Mat3b picture = cv::Mat3b(kHeight, kWidth);
  int frame = 0;

  bool open() {
    gl = platform::glx::OffscreenContext::create();
    if (!gl || !gl->make_current() || !load_gl_entry_points()) return false;
    target.create(1280, 720);
    stage.context.initialize();
    stage.context.width = 1280;
    stage.context.height = 720;

    install_image_layer_maker();
    core = Core::create(config);
    core->core_renderer().initialize();
    core->camera_module()->initialize_gl();
    core->wave().initialize();
    core->setCameraStream(&camera);
    glGenTextures(1, &reference_camera.id);

    model = Model::create(core);
    auto scene = Scene::create(model, "scene", L"scene");
    for (int i = 0; i < kIcons; ++i) {
      auto texture = std::make_shared<GLTexture>();
      glGenTextures(1, &texture->id);
      const cv::Mat4b pixels(64, 64, cv::Vec4b(static_cast<uchar>(40 + 4 * i), 160, 220, 255));
      GLTexture::create_from_mat(*texture, pixels, GLTexture::TextureParams());
      icon_textures.push_back(texture);
      auto image = std::make_shared<ImageResource::Wrapper>(ResourceEntry(nullptr, L"files/icon.png"));
      image->width = image->height = 64;
      ImageResource::Frame f;
      f.image = std::make_shared<ImageResource::CompactImage>();
      f.image->image = pixels;
      f.texture = texture;
      image->frames.push_back(f);
      auto icon = Icon::create(model);
      ItemLock lock(*icon);
      icon->set_image(lock, image);
      icon->set_position(lock, {static_cast<float>(i % 10) * 190 + 5, static_cast<float>(i / 10) * 215 + 5, 180, 200});
      icon->reset_play_state(lock);
      scene->add_icon(icon);
    }
    session = SceneSession::create(core, scene);
    core->setSession(ui_thread_tag{}, session);
    Session::Lock lock(*session);
    session->command_play(lock);
    return true;
  }

  void next_picture() {
    picture.setTo(cv::Vec3b(40, 90, 150));
    const int x = (frame * 11) % (kWidth - 120);
    cv::rectangle(picture, cv::Rect(x, 180, 120, 120), cv::Scalar(250, 200, 40), cv::FILLED);
    ++frame;
  }

  // One frame of the image layer, the camera's frame handed over just before.
  void ours() {
    next_picture();
    camera.deliver(picture);
    session->image_layer()->frame_process(core_thread_tag{}, &stage, TickData{});
  }

  // The GL work of such a frame alone: the camera picture and the difference picture uploaded,
  // the camera picture and the 50 icons drawn.
  void reference() {
    next_picture();
    const cv::Mat1b grey(240, 320, std::uint8_t(frame & 0xFF));
    reference_camera.update(picture);
    core->core_renderer().diff_texture.update(grey);
    core->core_renderer().mask_texture.update(grey);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    stage.context.draw_texture(&reference_camera, Matrix3(), Matrix3(), 1.0f);
    for (int i = 0; i < kIcons; ++i) {
      const Rect2f r{static_cast<float>(i % 10) * 190 + 5, static_cast<float>(i / 10) * 215 + 5, 180, 200};
      stage.context.draw_texture(icon_textures[static_cast<std::size_t>(i)].get(), to_mat3(make_item_rect_matrix(r)),
                                 Matrix3(), 1.0f);
    }
    glDisable(GL_BLEND);
    glFinish();
  }

  void close() {
    core->setSession(ui_thread_tag{}, nullptr);
    core->setCameraStream(nullptr);
    session.reset();
    model.reset();
    for (auto& t : icon_textures) glDeleteTextures(1, &t->id);
    glDeleteTextures(1, &reference_camera.id);
    core->camera_module()->finalize_gl();
    core->wave().release_gl();
    core->core_renderer().release();
    stage.context.release_resources();
    target.destroy();
  }
};

Setup* setup = nullptr;

void BM_FrameProcess(benchmark::State& state) {
  for (auto _ : state) setup->ours();
}
BENCHMARK(BM_FrameProcess)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_BareGLFrame(benchmark::State& state) {
  for (auto _ : state) setup->reference();
}
BENCHMARK(BM_BareGLFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  Setup s;
  if (!s.open()) {
    std::fprintf(stderr, "no OpenGL context (run under xvfb-run -a)\n");
    return 1;
  }
  setup = &s;
  for (int i = 0; i < 20; ++i) s.ours();  // the slots, textures and masks are made on the first frames
  const int rounds = 200;
  double start = thread_cpu_seconds();
  for (int i = 0; i < rounds; ++i) s.ours();
  const double ours = (thread_cpu_seconds() - start) / rounds;
  start = thread_cpu_seconds();
  for (int i = 0; i < rounds; ++i) s.reference();
  const double reference = (thread_cpu_seconds() - start) / rounds;
  std::printf(
      "frame_process, %d icons, %dx%d camera: %.3f ms CPU; bare GL frame: %.3f ms; outside the GL work: %.3f ms; "
      "CPU time ratio (bare GL / frame_process): %.2f\n",
      kIcons, kWidth, kHeight, ours * 1e3, reference * 1e3, (ours - reference) * 1e3, reference / ours);
  const int result = bench::run_with_ratio(argc, argv, "bare GL frame / frame_process (wall-time ratio)", rounds,
                                           [&] { s.ours(); }, [&] { s.reference(); });
  s.close();
  return result;
}
