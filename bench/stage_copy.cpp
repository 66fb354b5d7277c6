// The stage's copy of one frame into its window: EndFrame (the main target drawn as a textured
// quad into the window's back buffer, which mirroring needs, then the buffer swap), against a
// bare glBlitFramebuffer of the same 1280 x 720 target into the window followed by the same swap,
// on the same context. Prints frames per second of both and their ratio (ours / reference; above 1
// means faster). Needs a display (xvfb-run -a).
#include "app/Config.h"
#include "app/component/PlayerPanel.h"
#include "bench/RatioMain.h"
#include "core/graphics/gl/GL.h"
#include "platform/glx/Glx.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace yoreva;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Setup {
  app::Config config;
  wxFrame* frame = nullptr;
  app::PlayerPanel* panel = nullptr;
  GLint target = 0;

  bool open() {
    frame = new wxFrame(nullptr, wxID_ANY, "stage copy", wxPoint(0, 0), wxSize(kWidth + 40, kHeight + 80));
    panel = new app::PlayerPanel(frame, config);
    panel->SetSize(0, 0, kWidth, kHeight);
    frame->Show();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (panel->StoredPixelSize() != wxSize(kWidth, kHeight) && std::chrono::steady_clock::now() < end) {
      wxTheApp->Yield(true);
      wxMilliSleep(5);
    }
    // The engine context on this thread, as the engine thread has it.
    if (!panel->Initialize()) return false;
    core::IGraphicsContext* context = panel->BeginFrame(0);
    if (!context) return false;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    context->fill_rect(core::Matrix3(), core::IGraphicsContext::Color(0.2f, 0.5f, 0.8f, 1.0f));
    panel->EndFrame(0);
    return target != 0;
  }

  void close() {
    panel->ReleaseGL();
    frame->Destroy();
    wxTheApp->Yield(true);
  }

  void ours() {
    panel->EndFrame(0);
    glFinish();
  }

  void reference() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(target));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    panel->SwapBuffers();
    glFinish();
  }
};

Setup* setup = nullptr;

void BM_EndFrame(benchmark::State& state) {
  for (auto _ : state) setup->ours();
}
BENCHMARK(BM_EndFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlitFramebufferAndSwap(benchmark::State& state) {
  for (auto _ : state) setup->reference();
}
BENCHMARK(BM_BlitFramebufferAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  platform::glx::init_threads();
  wxApp::SetInstance(new wxApp);
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "no display (run under xvfb-run -a)\n");
    return 1;
  }
  int result = 1;
  {
    Setup s;
    if (!s.open()) {
      std::fprintf(stderr, "no OpenGL stage\n");
    } else {
      setup = &s;
      const int rounds = 100;
      const double ours = bench::seconds_for([&] { s.ours(); }, rounds);
      const double reference = bench::seconds_for([&] { s.reference(); }, rounds);
      std::printf("EndFrame: %.0f frames/s, glBlitFramebuffer and swap: %.0f frames/s (%d x %d)\n", rounds / ours,
                  rounds / reference, kWidth, kHeight);
      result = bench::run_with_ratio(argc, argv, "EndFrame / bare glBlitFramebuffer (speed ratio)", rounds,
                                     [&] { s.ours(); }, [&] { s.reference(); });
      s.close();
    }
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
