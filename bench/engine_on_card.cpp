// The engine on a sound card in exclusive mode: the scene session of the engine's benchmarks
// plays through the WASAPI driver's stream into the tests' ALSA sound card, which plays in real
// time, at periods of 128 and 256 frames (48 kHz), while the stage draws frame after frame in its
// window (under xvfb-run -a; without a display the stage is left out and the output says so).
// The reference is each buffer's own period: prints the mean, the 99th percentile and the worst
// of the time the engine took per buffer, as a share of the period, the underruns the card
// reported and the frames the stage drew. Ten seconds per period size.
#include "bench/BenchCard.h"
#include "bench/EngineSession.h"
#include "bench/TimedCallback.h"
#include "device/audio/wasapi/YorevaWasapiDevice.h"
#include "device/audio/wasapi/YorevaWasapiStream.h"
#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/MMDevice.h"
#include "platform/wasapi/Testing.h"
// The toolkit and OpenGL after the audio layer: X11's macros (TRUE, FALSE) would clash with it.
#include "app/Config.h"
#include "app/component/PlayerPanel.h"
#include "core/graphics/gl/GL.h"
#include "platform/glx/Glx.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace bench_session;
namespace pw = platform::wasapi;
using yoreva::device::audio::wasapi::WasapiDevice;
using yoreva::device::audio::wasapi::WasapiStream;

constexpr int kSeconds = 10;

// The stage: the player's panel in a window, drawing a full picture each frame on this thread.
struct Stage {
  yoreva::app::Config config;
  wxFrame* frame = nullptr;
  yoreva::app::PlayerPanel* panel = nullptr;

  bool open() {
    frame = new wxFrame(nullptr, wxID_ANY, "engine on card", wxPoint(0, 0), wxSize(1320, 800));
    panel = new yoreva::app::PlayerPanel(frame, config);
    panel->SetSize(0, 0, 1280, 720);
    frame->Show();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (panel->StoredPixelSize() != wxSize(1280, 720) && std::chrono::steady_clock::now() < end) {
      wxTheApp->Yield(true);
      wxMilliSleep(5);
    }
    return panel->Initialize();
  }
  void draw(int n) {
    if (IGraphicsContext* context = panel->BeginFrame(0)) {
      const float v = static_cast<float>(n % 60) / 60.0f;
      context->fill_rect(Matrix3(), IGraphicsContext::Color(v, 0.5f, 1.0f - v, 1.0f));
      panel->EndFrame(0);
    }
    wxTheApp->Yield(true);
  }
  void close() {
    panel->ReleaseGL();
    frame->Destroy();
    wxTheApp->Yield(true);
  }
};

void run(std::uint32_t frames, Stage* stage) {
  const pw::REFERENCE_TIME period = static_cast<pw::REFERENCE_TIME>(std::llround(1e7 * frames / kRate));
  WasapiDevice device(bench_card::BenchCard::endpoint(), true);
  auto stream = std::make_unique<WasapiStream>(true, nullptr, nullptr, &device, device.GetDefaultFormat(), 0, period);
  if (stream->GetOutputStatus().state != 1) {
    std::printf("%u frames: the card did not open (hr=%x)\n", frames, static_cast<unsigned>(stream->GetOutputStatus().hr));
    return;
  }
  Performance performance(stream.get(), frames);
  bench_timing::Timed timed(*performance.core, static_cast<std::size_t>(kSeconds) * kRate / frames + 64);
  bench_card::underruns = 0;
  stream->SetCallback(&timed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
  int drawn = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (stage) {
      stage->draw(drawn++);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  stream->SetCallback(nullptr);
  performance.core->setAudioStream(nullptr);
  stream.reset();
  std::vector<double> seconds = timed.seconds();
  if (seconds.empty()) {
    std::printf("%u frames: no buffer was asked for\n", frames);
    return;
  }
  const double length = static_cast<double>(frames) / kRate;
  double sum = 0;
  for (const double s : seconds) sum += s;
  std::sort(seconds.begin(), seconds.end());
  const double p99 = seconds[static_cast<std::size_t>(std::ceil(0.99 * seconds.size())) - 1];
  std::printf("engine share of the card's period (%u frames, %.2f ms, %zu buffers in %d s): mean %.2f %%, "
              "99th percentile %.2f %%, worst %.2f %%; underruns %d; %s\n",
              frames, length * 1e3, seconds.size(), kSeconds, 100.0 * sum / seconds.size() / length, 100.0 * p99 / length,
              100.0 * seconds.back() / length, bench_card::underruns.load(),
              stage ? (std::to_string(drawn) + " stage frames drawn meanwhile").c_str() : "without the stage (no display)");
}

}  // namespace

int main(int argc, char** argv) {
#ifndef YOREVA_ALSA_TEST_CARD
  std::printf("needs the tests' sound card: configure with the tests\n");
  return 0;
#else
  const bench_card::BenchCard card(false);
  if (!card.ok()) return 1;
  platform::glx::init_threads();
  wxApp::SetInstance(new wxApp);
  int wx_argc = 1;
  const bool display = argc > 0 && wxEntryStart(wx_argc, argv) && wxTheApp->CallOnInit();
  Stage stage;
  const bool drawing = display && stage.open();
  for (std::uint32_t frames : {128u, 256u}) run(frames, drawing ? &stage : nullptr);
  if (drawing) stage.close();
  if (display) {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  return 0;
#endif
}
