// Textures made by the texture manager from 640 x 480 pictures (queued from another thread,
// padded to powers of two, mipmapped, handed back through futures, deleted on release),
// against the same work written out by hand on the manager's own thread and context: the picture
// padded to 1024 x 512, glTexImage2D, glGenerateMipmap, a flush and glDeleteTextures. The ratio
// so shows what the manager's queue, futures and deferred deletion cost on top of the upload.
// Prints textures per second of both and their ratio (ours / reference; above 1 means faster).
// Needs a display (xvfb-run -a).
#include "bench/RatioMain.h"
#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/GLTextureManager.h"
#include "platform/glx/Glx.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdio>
#include <future>
#include <memory>
#include <vector>

namespace {

using namespace yoreva;

constexpr int kBatch = 32;

struct Setup {
  std::unique_ptr<platform::glx::OffscreenContext> stage;
  std::unique_ptr<platform::glx::OffscreenContext> worker;
  std::shared_ptr<core::GLTextureManager> manager = std::make_shared<core::GLTextureManager>();
  cv::Mat picture = cv::Mat(480, 640, CV_8UC4);

  bool open() {
    stage = platform::glx::OffscreenContext::create();
    if (!stage) return false;
    worker = platform::glx::OffscreenContext::create(stage.get());
    if (!worker || !stage->make_current() || !core::load_gl_entry_points()) return false;
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    manager->activate = [this] { return worker->make_current(); };
    manager->deactivate = [this] { worker->done_current(); };
    manager->start();
    return true;
  }

  void wait_for_thread(std::function<void()> job) {
    std::promise<void> done;
    manager->Post([&] {
      job();
      done.set_value();
    });
    done.get_future().wait();
  }

  // A batch through the manager, released again and its deletions run.
  void ours() {
    std::vector<std::future<std::shared_ptr<core::ITexture>>> futures;
    futures.reserve(kBatch);
    for (int i = 0; i < kBatch; ++i) futures.push_back(manager->CreateTexture(picture.size(), picture, cv::Point()));
    std::vector<std::shared_ptr<core::ITexture>> textures;
    for (auto& f : futures) textures.push_back(f.get());
    textures.clear();
    wait_for_thread([] {});
  }

  // The same batch, padded and mipmapped by hand on the manager's thread.
  void reference() {
    wait_for_thread([this] {
      for (int i = 0; i < kBatch; ++i) {
        cv::Mat padded(512, 1024, picture.type(), cv::Scalar::all(0));
        picture.copyTo(padded(cv::Rect(0, 0, picture.cols, picture.rows)));
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, padded.cols, padded.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     padded.data);
        glGenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFlush();
        glDeleteTextures(1, &name);
      }
    });
  }
};

Setup* setup = nullptr;

void BM_TextureManager(benchmark::State& state) {
  for (auto _ : state) setup->ours();
  state.counters["textures/s"] = benchmark::Counter(double(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextureManager)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandWrittenUpload(benchmark::State& state) {
  for (auto _ : state) setup->reference();
  state.counters["textures/s"] = benchmark::Counter(double(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandWrittenUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Setup s;
  if (!s.open()) {
    std::fprintf(stderr, "no OpenGL context (run under xvfb-run -a)\n");
    return 1;
  }
  setup = &s;
  const int rounds = 10;
  const double ours = bench::seconds_for([&] { s.ours(); }, rounds);
  const double reference = bench::seconds_for([&] { s.reference(); }, rounds);
  std::printf("texture manager: %.0f textures/s, hand-written upload: %.0f textures/s\n", rounds * kBatch / ours,
              rounds * kBatch / reference);
  const int result = bench::run_with_ratio(argc, argv, "texture manager / hand-written upload (speed ratio)", rounds,
                                           [&] { s.ours(); }, [&] { s.reference(); });
  s.manager->stop();
  return result;
}
