// Motion to sound: the Virtual Camera (640 x 480, 30 frames a second) plays a loop of pictures in
// which, every twelfth frame, a bright square appears over an icon. The engine's frames take each
// camera frame through the camera module and the difference module to the icon, which fires on
// its next tick (the icon plays on every tick); its sound plays through the WASAPI driver's
// exclusive stream (128 frames at 48 kHz) into the tests' ALSA sound card, which plays in real
// time and writes what it played to a file. Measured: from the moment the camera frame with the
// square reached the program to the moment the card played the first frame of the icon's sound,
// over 50 firings (median and 99th percentile, in ms). The reference, measured in the same run,
// is the floor of that road: one camera frame interval (the frames the camera actually
// delivered), one tick at the song's tempo and one period of the stream. The card's clock is
// read from outside: a watcher notes how far the card's file has grown, every half millisecond.
// Also printed: the underruns the card reported while measuring, and the audio thread's longest
// wait for a lock that the engine's frames take too (an item's or a scene's).
// Needs a display (run under xvfb-run -a).
#include "bench/BenchCard.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/ImageLayer.h"
#include "core/engine/SceneSession.h"
#include "core/media/SoundResource.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "device/audio/wasapi/YorevaWasapiDevice.h"
#include "device/audio/wasapi/YorevaWasapiStream.h"
#include "device/camera/dshow/DshowDevice.h"
#include "device/camera/dshow/DshowStream.h"
#include "platform/dshow/Testing.h"
#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/MMDevice.h"
#include "platform/wasapi/Testing.h"
// OpenGL and X11 after the audio layer: X11's macros (TRUE, FALSE) would clash with it.
#include "bench/OffscreenStage.h"
#include "core/graphics/gl/GL.h"
#include "platform/glx/Glx.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace yoreva::core;
namespace pw = platform::wasapi;
namespace cam = yoreva::device::camera;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kPeriod = 128;
constexpr float kTempo = 120.0f;
constexpr int kTicksPerBeat = 24;
constexpr int kFiringsWanted = 50;
constexpr int kWarmUp = 2;       // firings left out while the icon leaves its first state
constexpr int kPictures = 12;    // the square every twelfth camera frame: 0.4 s apart
constexpr int kSoundFrames = 1200;
constexpr int kWidth = 640, kHeight = 480;
const cv::Rect kSquare(200, 140, 240, 200);  // in the camera picture, centred

double seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// The camera stream as the engine receives it, noting when each frame with the square arrived
// (the square's centre is bright in the YUY2 luma).
class Watched : public cam::CameraStream {
 public:
  explicit Watched(cam::CameraStream& stream) : stream_(stream) {}
  void SetCallback(std::shared_ptr<cam::CameraCallbackInterface> callback) override {
    stream_.SetCallback(callback ? std::make_shared<Receiver>(*this, std::move(callback)) : nullptr);
  }
  cv::Size GetSize() const override { return stream_.GetSize(); }
  cam::CameraDeviceStatus GetStatus() const override { return stream_.GetStatus(); }

  std::vector<double> squares() {
    std::lock_guard<std::mutex> lock(mutex_);
    return squares_;
  }
  // The mean interval between the frames delivered, in seconds.
  double interval() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_ > 1 ? (last_ - first_) / static_cast<double>(frames_ - 1) : 0.0;
  }

 private:
  struct Receiver : cam::CameraCallbackInterface {
    Receiver(Watched& owner, std::shared_ptr<cam::CameraCallbackInterface> next) : owner(owner), next(std::move(next)) {}
    void SizeCallback(const cv::Size& colour, const cv::Size& depth, int flip) override {
      next->SizeCallback(colour, depth, flip);
    }
    void ColorCallback(cam::VideoFormat format, const std::uint8_t* data, std::uint64_t bytes,
                       std::uint64_t stride) override {
      const double now = seconds(Clock::now());
      const std::size_t row = stride ? stride : static_cast<std::size_t>(kWidth) * 2;
      const std::size_t centre = static_cast<std::size_t>(kSquare.y + kSquare.height / 2) * row +
                                 static_cast<std::size_t>(kSquare.x + kSquare.width / 2) * 2;
      const bool square = format == cam::VideoFormat::YUY2 && centre < bytes && data[centre] > 200;
      {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        if (owner.frames_++ == 0) owner.first_ = now;
        owner.last_ = now;
        if (square && !owner.previous_) owner.squares_.push_back(now);
        owner.previous_ = square;
      }
      next->ColorCallback(format, data, bytes, stride);
    }
    void DepthCallback(const cv::Mat_<unsigned short>& depth, int depth_flip, const cv::Mat_<unsigned char>& mask,
                       int mask_flip) override {
      next->DepthCallback(depth, depth_flip, mask, mask_flip);
    }
    Watched& owner;
    std::shared_ptr<cam::CameraCallbackInterface> next;
  };

  cam::CameraStream& stream_;
  std::mutex mutex_;
  std::vector<double> squares_;
  long long frames_ = 0;
  double first_ = 0, last_ = 0;
  bool previous_ = false;
};

// The card's clock seen from outside: the earliest start that the file's growth allows
// (frames written by a time t were played by t, so the card started at most t - frames / rate).
class CardClock {
 public:
  explicit CardClock(std::string file) : file_(std::move(file)), thread_([this] { run(); }) {}
  ~CardClock() {
    stop_ = true;
    thread_.join();
  }
  double start() const { return start_; }

 private:
  void run() {
    while (!stop_) {
      struct stat st;
      const double now = seconds(Clock::now());
      if (::stat(file_.c_str(), &st) == 0 && st.st_size > 0) {
        const double frames = static_cast<double>(st.st_size) / (2 * sizeof(float));
        start_ = std::min(start_.load(), now - frames / kRate);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  std::string file_;
  std::atomic<bool> stop_{false};
  std::atomic<double> start_{1e300};
  std::thread thread_;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1];
}

int measure(const std::string& played) {
  bench_stage::Stage stage;
  std::string error;
  if (!stage.open(&error)) {
    std::printf("no OpenGL context (run under xvfb-run -a): %s\n", error.c_str());
    return 0;
  }
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  auto gl = std::make_unique<bench_stage::EngineGL>(*core, stage);

  cam::dshow::DshowDevice device(platform::dshow::kVirtualCameraPath, nullptr);
  int format = -1;
  for (const auto& entry : device.GetColorInfoList()) {
    const auto& info = static_cast<const cam::dshow::DshowColorInfo&>(*entry);
    if (format < 0 && info.width == kWidth && info.height == kHeight && info.subtype == platform::dshow::MEDIASUBTYPE_YUY2)
      format = info.index;
  }
  if (format < 0) {
    std::printf("the Virtual Camera offers no 640 x 480 YUY2\n");
    return 1;
  }
  cam::dshow::DshowStream camera(device.filter, static_cast<unsigned>(format));
  Watched watched(camera);
  core->setCameraStream(&watched);

  install_audio_layer_maker();
  install_image_layer_maker();
  const pw::REFERENCE_TIME period = static_cast<pw::REFERENCE_TIME>(std::llround(1e7 * kPeriod / kRate));
  yoreva::device::audio::wasapi::WasapiDevice card(bench_card::BenchCard::endpoint(), true);
  auto stream = std::make_unique<yoreva::device::audio::wasapi::WasapiStream>(true, nullptr, nullptr, &card,
                                                                               card.GetDefaultFormat(), 0, period);
  if (stream->GetOutputStatus().state != 1) {
    std::printf("the card did not open (hr=%x)\n", static_cast<unsigned>(stream->GetOutputStatus().hr));
    return 1;
  }

  // One icon over the square, playing a short constant sound on every tick; a silent loop.
  const std::shared_ptr<Model> model = Model::create(core);
  auto scene = Scene::create(model, "scene", L"scene");
  {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 1, kTempo});
  }
  auto icon = Icon::create(model);
  {
    ItemLock lock(*icon);
    icon->set_image(lock, bench_stage::tile(gl->manager()));
    icon->set_position(lock, {660, 360, 600, 360});
    auto sound = make_sound_resource(ResourceEntry(nullptr, L"files/hit.wav"));
    sound->audio = AudioData::allocate(kRate, 1, kSoundFrames);
    for (int i = 0; i < kSoundFrames; ++i) sound->audio.samples[i] = 0.8f;
    icon->set_sound(lock, sound);
    Quantize every_tick;
    every_tick.bits.assign(kTicksPerBeat, true);
    icon->set_quantize(lock, every_tick);
    icon->reset_play_state(lock);
  }
  scene->add_icon(icon);
  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);
  core->setAudioStream(stream.get());
  {
    Session::Lock lock(*session);
    session->command_play(lock);
    session->set_tempo(kTempo);
  }
  const auto position = [&] {
    Session::Lock lock(*session);
    return session->position(lock).tick_data;
  };

  // The engine's frames, each waiting for the camera's next one, until enough squares came.
  std::vector<double> squares;
  {
    CardClock clock(played);
    ImageLayerInterface& layer = *session->image_layer();
    bench_card::underruns = 0;
    audio_waits::reset();
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end && watched.squares().size() < static_cast<std::size_t>(kFiringsWanted + kWarmUp + 1))
      layer.frame_process(core_thread_tag{}, &stage, position());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last sound plays out
    const int underruns = bench_card::underruns;
    const double longest_wait = static_cast<double>(audio_waits::longest()) * 1e-6;
    core->setAudioStream(nullptr);
    stream.reset();
    squares = watched.squares();
    const double start = clock.start();

    // The onsets of the icon's sound in what the card played, on the card's clock.
    std::vector<float> left;
    {
      std::ifstream raw(played, std::ios::binary | std::ios::ate);
      const std::streamsize size = raw.tellg();
      raw.seekg(0);
      std::vector<float> all(static_cast<std::size_t>(size) / sizeof(float));
      raw.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(all.size() * sizeof(float)));
      for (std::size_t i = 0; i + 1 < all.size(); i += 2) left.push_back(all[i]);
    }
    std::vector<double> onsets;
    for (std::size_t i = 1; i < left.size(); ++i)
      if (std::fabs(left[i]) > 0.1f && std::fabs(left[i - 1]) <= 0.1f) onsets.push_back(start + static_cast<double>(i) / kRate);

    std::vector<double> latencies;
    int missed = 0;
    for (std::size_t k = kWarmUp; k < squares.size() && latencies.size() < static_cast<std::size_t>(kFiringsWanted); ++k) {
      const auto it = std::upper_bound(onsets.begin(), onsets.end(), squares[k]);
      if (it != onsets.end() && *it - squares[k] < 0.3) {
        latencies.push_back(*it - squares[k]);
      } else {
        ++missed;
      }
    }
    const double frame_interval = watched.interval();
    const double tick = 60.0 / kTempo / kTicksPerBeat;
    const double floor = frame_interval + tick + static_cast<double>(kPeriod) / kRate;
    if (latencies.empty()) {
      std::printf("no firing was heard (%zu squares seen, %zu onsets played)\n", squares.size(), onsets.size());
    } else {
      const double median = percentile(latencies, 0.5);
      std::printf("motion to sound over %zu firings (%d missed): median %.1f ms, 99th percentile %.1f ms; "
                  "floor %.1f ms (camera frame %.1f ms + tick %.1f ms at %.0f bpm + period %.2f ms); "
                  "median / floor %.2f (goal 1.5 or less); underruns while measuring %d; the audio thread's "
                  "longest wait for a lock that the frames share %.3f ms\n",
                  latencies.size(), missed, median * 1e3, percentile(latencies, 0.99) * 1e3, floor * 1e3,
                  frame_interval * 1e3, tick * 1e3, kTempo, 1e3 * kPeriod / kRate, median / floor, underruns,
                  longest_wait);
    }
  }

  core->setSession(ui_thread_tag{}, nullptr);
  core->setCameraStream(nullptr);
  icon.reset();
  gl.reset();
  stage.close();
  return 0;
}

}  // namespace

int main() {
#ifndef YOREVA_ALSA_TEST_CARD
  std::printf("needs the tests' sound card: configure with the tests\n");
  return 0;
#else
  const bench_card::BenchCard card(true);
  if (!card.ok()) return 1;

  // The camera's pictures: a grey field, and in the first of every twelve the bright square.
  char folder[] = "/tmp/yoreva-bench-pictures-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string pictures = folder;
  std::vector<std::string> files;
  for (int i = 0; i < kPictures; ++i) {
    cv::Mat3b picture(kHeight, kWidth, cv::Vec3b(90, 90, 90));
    if (i == 0) picture(kSquare).setTo(cv::Vec3b(255, 255, 255));
    char name[32];
    std::snprintf(name, sizeof name, "/%02d.png", i);
    files.push_back(pictures + name);
    cv::imwrite(files.back(), picture);
  }
  platform::dshow::testing::reset();
  platform::dshow::testing::set_device_folder("");
  platform::dshow::testing::set_picture_folder(pictures);
  platform::glx::init_threads();

  const int result = measure(card.played());

  platform::dshow::testing::reset();
  for (const std::string& f : files) unlink(f.c_str());
  rmdir(folder);
  return result;
#endif
}
