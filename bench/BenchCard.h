#pragma once
// The tests' sound card for the benchmarks: its ALSA configuration joins ALSA's own, its node
// lives in a folder of our own, and the WASAPI driver's layer lists it as the endpoint "card:out"
// (exclusive, hw-like). The card counts the underruns the layer reports. Without
// YOREVA_ALSA_TEST_CARD (the plugin's path) there is no card: ok() is false.
#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/MMDevice.h"
#include "platform/wasapi/Testing.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace bench_card {

namespace pw = platform::wasapi;

inline std::atomic<int> underruns{0};
inline void count_underruns(pw::Diagnostic, const char* format, const pw::DiagnosticArgument*, std::size_t) {
  if (std::strstr(format, "Underrun")) ++underruns;
}

class BenchCard {
 public:
  // With `record`, the card writes what it plays to played() (32-bit floats, 2 channels).
  explicit BenchCard(bool record) {
#ifdef YOREVA_ALSA_TEST_CARD
    char folder[] = "/tmp/yoreva-bench-card-XXXXXX";
    if (!mkdtemp(folder)) return;
    dir_ = folder;
    std::ofstream(node()) << "\n";
    std::ofstream(config()) << "pcm_type.yorevacard { lib \"" << YOREVA_ALSA_TEST_CARD << "\" }\n"
                            << "pcm.bench_card { type yorevacard " << (record ? "file \"" + played() + "\" " : "")
                            << "node \"" << node() << "\" control \"" << dir_ << "/control\" channels 2 }\n";
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + config()).c_str(), 1);
    pw::SetDiagnosticSink(count_underruns);
    pw::testing::add_alsa_endpoint(L"card:out", L"Bench card", pw::eRender, "bench_card", "bench_card", node());
#else
    (void)record;
#endif
  }
  ~BenchCard() {
    if (dir_.empty()) return;
    pw::testing::reset();
    for (const std::string& f : {node(), config(), played()}) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  BenchCard(const BenchCard&) = delete;
  BenchCard& operator=(const BenchCard&) = delete;

  bool ok() const { return !dir_.empty(); }
  std::string played() const { return dir_ + "/played.f32"; }

  static pw::ComPtr<pw::IMMDevice> endpoint() {
    pw::ComPtr<pw::IMMDeviceEnumerator> e;
    platform::com::CoCreateInstance(pw::CLSID_MMDeviceEnumerator, nullptr, pw::CLSCTX_ALL,
                                    pw::IID_IMMDeviceEnumerator, pw::out(e));
    pw::ComPtr<pw::IMMDevice> d;
    if (e) e->GetDevice(L"card:out", &d);
    return d;
  }

 private:
  std::string node() const { return dir_ + "/controlC0"; }
  std::string config() const { return dir_ + "/asound.conf"; }
  std::string dir_;
};

}  // namespace bench_card
