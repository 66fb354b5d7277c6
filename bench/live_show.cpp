// A real show: a timeline of two scenes, each of 50 icons over a one-bar loop, 40 playing their
// sounds and 10 sending MIDI (notes with durations in poly, mono and isolated modes, control
// changes), which the performer hits five times a second (an icon takes a hit once the stage has
// drawn it: in the runs without the stage's frames they send none), and MIDI clock, all out of
// the virtual MIDI port (the device layer's MIDI stream on the hub of virtual ports), plays through the WASAPI driver's exclusive stream into the tests' ALSA sound card (real
// time, 48 kHz), at periods of 128 and 256 frames. The stage draws its frames at 60 a second on
// this thread, with the simulated depth camera delivering colour, depth and two tracked hands at
// 60 frames a second: one hand is held open and still near the camera, so that it grabs an icon
// and holds it (its preview drawn every frame), the other circles further away. "diff debug" is
// on (each icon's level meter) and the clone window is open (the engine's secondary view). During
// the run a 30-second sound (a 44.1 kHz file, resampled for the output) is dropped on a playing
// icon through its command, and the cue of the other scene is triggered, which switches the
// scene at the next loop end.
//
// Printed for each period: the underruns the card reported, the audio thread's longest wait for
// a lock that another thread held (the AudioThreadWaits meter, with the kind of lock), the scenes
// it had to copy itself at a loop end for want of a copy made ahead (0 in a show), and the worst
// (and mean) time the engine took for a buffer as a share of the period. The reference,
// run in the same way beside it, is the same show with neither the stage's frames nor the edits:
// the worst buffer of the show is printed as a ratio of the reference's. Two runs between them
// tell whose the waits are: the frames alone (the stage's frame path) and the edits alone (the
// drop and the switch). Ten seconds per run. Needs a display (run under xvfb-run -a).
//
// Every run has the program's log sinks installed (standard output into a drained pipe, the main
// log at Info) and the timeline strip of the creator bound to the session, its window's events
// handled between the frames. Also printed: the allocations and frees of the audio thread during
// the run, and of every thread that asked for real-time scheduling (the stream's, the MIDI
// tracker's and the clock sender's), how many records the real-time threads logged and how many of
// them were dropped, and the MIDI that arrived at the port.
// The show runs once more with its performance sent over OSC to a receiver on this machine: the
// messages sent and received, the events dropped (the goal: none), and its worst buffer beside the
// show's without OSC.
//
// After those, the show again through the JACK driver on a dummy jackd2 server, at 64 and 128
// frames, each beside the exclusive ALSA stream of the same size (see "JACK beside ALSA" below).
#include "app/Config.h"
#include "app/component/TimelineView.h"
#include "app/creator/IconCommands.h"
#include "bench/BenchCard.h"
#include "bench/ProgramSinks.h"
#include "bench/TimedCallback.h"
#include "common/logger/Deferred.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/ImageLayer.h"
#include "core/engine/TimelineSession.h"
#include "core/media/SoundResource.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"
#include "device/audio/jack/JackDriverModel.h"
#include "device/audio/jack/JackStream.h"
#include "device/audio/wasapi/YorevaWasapiDevice.h"
#include "device/audio/wasapi/YorevaWasapiStream.h"
#include "device/camera/rssdk/RssdkStream.h"
#include "device/osc/OscOutput.h"
#include "platform/rssdk/RssdkTesting.h"
#include "platform/wasapi/MMDevice.h"
// The global allocation operators of this executable, counted on the thread that asks, and on the
// threads that ask for real-time scheduling.
#include "tests/support/CountedAllocations.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/RealTimeThreads.h"
#include "tests/device/midi/VirtualMidiOut.h"
// OpenGL and X11 after the audio layer: X11's macros (TRUE, FALSE) would clash with it.
#include "bench/OffscreenStage.h"

#include <lo/lo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <cwchar>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

using namespace yoreva::core;
namespace pw = platform::wasapi;
namespace sim = platform::rssdk::testing;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 48000;
constexpr int kIcons = 50;
constexpr int kMidiEvery = 5;  // every fifth icon sends MIDI
constexpr auto kHitEvery = std::chrono::milliseconds(200);
constexpr int kSeconds = 10;
constexpr double kDropAt = 3.0;    // seconds into the run
constexpr double kSwitchAt = 5.0;  // the cue is triggered; the scene changes at the loop's end
constexpr float kTempo = 120.0f;   // a one-bar loop: two seconds
constexpr int kFramesPerSecond = 60;
constexpr std::int32_t kCueKey = 'B';

// The window's thread as the engine's dispatcher sees it: what is dispatched runs there, in order.
class WindowThread {
 public:
  WindowThread() : thread_([this] { run(); }) {}
  ~WindowThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void dispatch(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;
};

// A container with one file in memory.
class MemoryFile : public Resource {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  ResourceEntry location() const override { return ResourceEntry(); }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring&) const override {
    return std::make_unique<std::istringstream>(bytes_);
  }

 private:
  std::string bytes_;
};

// A stereo 16-bit WAV file of `seconds` of a quiet tone at `rate`.
std::string wav_file(std::uint32_t rate, std::uint32_t seconds) {
  const auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::uint32_t frames = rate * seconds;
  std::string data(std::size_t{frames} * 4, '\0');
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(2000.0 * std::sin(0.05 * i));
    for (int c = 0; c < 2; ++c) {
      data[std::size_t{i} * 4 + c * 2] = char(v);
      data[std::size_t{i} * 4 + c * 2 + 1] = char(v >> 8);
    }
  }
  const std::string fmt = le16(1) + le16(2) + le32(rate) + le32(rate * 4) + le16(4) + le16(16);
  const std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(std::uint32_t(data.size())) + data;
  return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

std::shared_ptr<SoundResource> sound(std::uint32_t channels, std::uint32_t frames, float step) {
  auto s = make_sound_resource(ResourceEntry(nullptr, L"files/sound.wav"));
  s->audio = AudioData::allocate(kRate, channels, frames);
  for (std::uint32_t i = 0; i < channels * frames; ++i) s->audio.samples[i] = 0.05f * std::sin(step * i);
  return s;
}

// The simulated depth camera at 60 frames a second, with the two hands.
sim::SimDevice camera() {
  sim::SimDevice device = sim::simulated_camera();
  device.color = {sim::profile(640, 480, PXCImage::PIXEL_FORMAT_YUY2, 60)};
  device.depth = {sim::profile(320, 240, PXCImage::PIXEL_FORMAT_DEPTH, 60)};
  return device;
}
void script_hands() {
  std::vector<sim::HandFrame> frames;
  for (int f = 0; f < 120; ++f) {
    sim::SimHand holding;  // open, still and near: it grabs the icon nearest to it and holds it
    holding.id = 1;
    holding.openness = 100.0f;
    holding.x = 0.45f;
    holding.y = 0.5f;
    holding.z = 0.4f;
    sim::SimHand circling;  // further away, moving over the icons
    circling.id = 2;
    circling.openness = 60.0f;
    circling.x = 0.5f + 0.35f * static_cast<float>(std::cos(f * 0.0524));
    circling.y = 0.5f + 0.3f * static_cast<float>(std::sin(f * 0.0524));
    circling.z = 0.8f;
    frames.push_back({holding, circling});
  }
  sim::set_hand_script(frames, true);
}
PXCCapture::DeviceInfo info(const sim::SimDevice& device) {
  PXCCapture::DeviceInfo i{};
  std::wcsncpy(i.did, device.did.c_str(), 255);
  std::wcsncpy(i.name, device.name.c_str(), 223);
  i.model = device.model;
  return i;
}

// The message of the `n`th MIDI icon, and its mode: notes that outlast the hits a fifth of a second
// apart, in poly, mono (a new note ends the one before) and isolated (no new note while one
// sounds), and a control change.
MidiMessage midi_message(int n, PhonicMode& mode) {
  MidiMessage m;
  m.kind = MidiMessage::NoteOn;
  m.channel = n % 2;
  m.number = static_cast<std::uint8_t>(48 + n);
  m.value = 100;
  m.duration = 48;
  switch (n % 4) {
    case 0:
      mode = PhonicMode::Poly;
      m.duration = 12;
      break;
    case 1:
      mode = PhonicMode::Mono;
      break;
    case 2:
      mode = PhonicMode::Isolated;
      break;
    default:
      mode = PhonicMode::Poly;
      m.kind = MidiMessage::ControlChange;
      m.number = static_cast<std::uint8_t>(n);
      m.value = 64;
      break;
  }
  return m;
}

// A scene of the show: a one-bar loop and 50 icons in a grid over the stage, every fifth sending
// MIDI, the others each with a long sound of its own.
std::shared_ptr<Scene> show_scene(const std::shared_ptr<Model>& model, const std::string& id,
                                  const std::shared_ptr<ImageResource>& picture) {
  auto scene = Scene::create(model, id, std::wstring(id.begin(), id.end()));
  {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 1, kTempo});
    scene->loop->set_sound(lock, sound(2, 2 * kRate, 0.02f), {0, -1});
  }
  const auto long_sound = sound(1, 60 * kRate, 0.01f);
  for (int i = 0; i < kIcons; ++i) {
    auto icon = Icon::create(model);
    {
      ItemLock lock(*icon);
      icon->set_image(lock, picture);
      icon->set_position(lock, {24.0f + 192.0f * (i % 10), 33.0f + 216.0f * (i / 10), 144, 150});
      if (i % kMidiEvery == kMidiEvery - 1) {
        PhonicMode mode = PhonicMode::Poly;
        icon->set_midi_action(lock, midi_message(i / kMidiEvery, mode));
        icon->set_phonic_mode(lock, mode);
      } else {
        icon->set_sound(lock, long_sound, {0, -1});
      }
    }
    scene->add_icon(icon);
  }
  return scene;
}

// Every icon of the playing scene starts its sound.
void start_sounds(Session& session) {
  const std::shared_ptr<Scene> scene = session.GetScene();
  if (!scene) return;
  boost::shared_lock<Scene::Mutex> hold(scene->mutex);
  scene->for_each_icon([](const std::shared_ptr<Icon>& icon) {
    ItemLock lock(*icon);
    icon->trigger(lock, 0, TickData{}, nullptr);
  });
}

// The performer hits the playing scene's MIDI icons: each fires on the loop's next tick.
void hit_midi_icons(Session& session) {
  const std::shared_ptr<Scene> scene = session.GetScene();
  if (!scene) return;
  Scene::IconList icons;
  {
    boost::shared_lock<Scene::Mutex> hold(scene->mutex);
    icons = scene->icons();
  }
  for (std::size_t i = kMidiEvery - 1; i < icons.size(); i += kMidiEvery) {
    ItemLock lock(*icons[i]);
    icons[i]->latch_hit(lock);
  }
}

// The timed callback, with the allocations and frees of the audio thread counted while `on`.
class CountedTimed : public bench_timing::Timed {
 public:
  using Timed::Timed;
  void audioOutputCallback(const AudioInfo& info, AudioBuffer& output) override {
    const yoreva::testing::ThreadAllocations counted;
    Timed::audioOutputCallback(info, output);
    if (!on.load(std::memory_order_relaxed)) return;
    allocations.fetch_add(static_cast<long>(counted.allocations()), std::memory_order_relaxed);
    frees.fetch_add(static_cast<long>(counted.frees()), std::memory_order_relaxed);
  }
  std::atomic<bool> on{false};
  std::atomic<long> allocations{0};
  std::atomic<long> frees{0};
};

// The window's events that are waiting: the strip's timers and what was posted to it.
void pump_window() {
  wxTheApp->Yield(true);
  wxTheApp->ProcessPendingEvents();
}

struct Variant {
  const char* name;
  bool frames;  // the camera and the stage's frames
  bool edits;   // the drop and the scene switch
  bool osc = false;  // the performance sent over OSC to a receiver on this machine
};

struct Result {
  bool ran = false;
  int underruns = 0;
  double longest_wait = 0;  // seconds
  const char* wait_site = nullptr;
  std::int64_t scene_copies = 0;  // made on the audio thread at a loop end
  std::int64_t release_overflows = 0;  // freed on the audio thread for want of room in the queue
  double worst = 0;  // share of the period
  double mean = 0;
  int frames_drawn = 0;
  double drop_seconds = 0;  // the drop command's own time, on its thread
  bool dropped = false;
  bool switched = false;
  bool grabbed = false;
  long allocations = 0;  // on the audio thread, during the run
  long frees = 0;
  long realtime_allocations = 0;  // on every thread that asked for real-time scheduling
  long realtime_frees = 0;
  int realtime_threads = 0;  // that asked, from the executable's start
  yoreva::device::midi::testing::VirtualMidiOut::Arrived midi;  // at the port, during the run
  std::int64_t records = 0;          // logged by the real-time threads during the run
  std::int64_t records_dropped = 0;  // of them, for want of room in the queue
  std::int64_t osc_sent = 0;      // OSC messages sent during the run
  std::int64_t osc_dropped = 0;   // events the performance's queue dropped
  std::int64_t osc_received = 0;  // messages the receiver took
};

// --- the show over OSC ----------------------------------------------------------------------

// A receiver on a free port of 127.0.0.1 (liblo's server thread, as a visual program's would be),
// the engine's OSC output sending to it, and the session's signals followed.
class OscShow {
 public:
  OscShow(bool on, Core& core) {
    if (!on) return;
    receiver_ = lo_server_thread_new(nullptr, nullptr);
    if (!receiver_) return;
    lo_server_thread_add_method(receiver_, nullptr, nullptr, &OscShow::count, &received_);
    lo_server_thread_start(receiver_);
    output_ = std::make_unique<yoreva::device::osc::OscOutput>(core.performance_events());
    reports_ = std::make_unique<SessionReports>(core.performance_events());
    output_->start("127.0.0.1", lo_server_thread_get_port(receiver_));
    for (int i = 0; i < 500 && !core.performance_events()->enabled(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~OscShow() {
    if (reports_) reports_->follow(ui_thread_tag{}, nullptr);
    output_.reset();
    if (receiver_) lo_server_thread_free(receiver_);
  }
  void follow(const std::shared_ptr<Session>& session) {
    if (reports_) reports_->follow(ui_thread_tag{}, session);
  }
  void begin() {
    if (!output_) return;
    sent_before_ = output_->sent();
    dropped_before_ = output_->dropped();
    received_ = 0;
  }
  void end(Result& result) {
    if (!output_) return;
    // What is on its way comes in.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    result.osc_sent = output_->sent() - sent_before_;
    result.osc_dropped = output_->dropped() - dropped_before_;
    result.osc_received = received_.load();
  }

 private:
  static int count(const char*, const char*, lo_arg**, int, lo_message, void* counter) {
    ++*static_cast<std::atomic<std::int64_t>*>(counter);
    return 0;
  }

  lo_server_thread receiver_ = nullptr;
  std::atomic<std::int64_t> received_{0};
  std::unique_ptr<yoreva::device::osc::OscOutput> output_;
  std::unique_ptr<SessionReports> reports_;
  std::int64_t sent_before_ = 0;
  std::int64_t dropped_before_ = 0;
};

void print_osc(const Result& show, const Result& with_osc) {
  if (!show.ran || !with_osc.ran) return;
  std::printf("  the show over OSC: %lld messages sent, %lld received, %lld events dropped; worst buffer %.1f %% "
              "(mean %.1f %%) beside %.1f %% (mean %.1f %%) without OSC\n",
              static_cast<long long>(with_osc.osc_sent), static_cast<long long>(with_osc.osc_received),
              static_cast<long long>(with_osc.osc_dropped), 100.0 * with_osc.worst, 100.0 * with_osc.mean,
              100.0 * show.worst, 100.0 * show.mean);
}

// What a run plays through: a stream made before the run and closed after it, and the xruns (the
// card's underruns, the server's xruns) counted from reset_xruns() on.
class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // Null when it did not open.
  virtual yoreva::device::audio::AudioStream* stream() = 0;
  virtual void reset_xruns() = 0;
  virtual int xruns() const = 0;
  // The run's counting starts and ends.
  virtual void count(bool on) {}
  virtual void close() = 0;
};

// The WASAPI driver's exclusive stream into the tests' ALSA card.
class CardOutput : public RunOutput {
 public:
  explicit CardOutput(std::uint32_t period) : card_(bench_card::BenchCard::endpoint(), true) {
    const pw::REFERENCE_TIME length = static_cast<pw::REFERENCE_TIME>(std::llround(1e7 * period / kRate));
    stream_ = std::make_unique<yoreva::device::audio::wasapi::WasapiStream>(true, nullptr, nullptr, &card_,
                                                                            card_.GetDefaultFormat(), 0, length);
    if (stream_->GetOutputStatus().state != 1) {
      std::printf("%u frames: the card did not open (hr=%x)\n", period, static_cast<unsigned>(stream_->GetOutputStatus().hr));
      stream_.reset();
    }
  }
  yoreva::device::audio::AudioStream* stream() override { return stream_.get(); }
  void reset_xruns() override { bench_card::underruns = 0; }
  int xruns() const override { return bench_card::underruns; }
  void close() override { stream_.reset(); }

 private:
  yoreva::device::audio::wasapi::WasapiDevice card_;
  std::unique_ptr<yoreva::device::audio::wasapi::WasapiStream> stream_;
};

Result run(std::uint32_t period, const Variant& variant, bench_stage::Stage& stage, wxFrame& window_frame, RunOutput& output) {
  Result result;
  Config config;
  config.change([](Config::Settings& s) { s.visual.diff_debug = true; });
  const std::shared_ptr<Core> core = Core::create(config);
  WindowThread window;
  core->dispatcher = [&window](std::function<void()> task) { window.dispatch(std::move(task)); };
  bench_stage::EngineGL gl(*core, stage);
  install_audio_layer_maker();
  install_image_layer_maker();
  OscShow osc(variant.osc, *core);

  PXCSession* camera_session = nullptr;
  std::unique_ptr<yoreva::device::camera::rssdk::RssdkStream> camera_stream;
  if (variant.frames) {
    camera_session = PXCSession_Create();
    const sim::SimDevice device = camera();
    camera_stream = std::make_unique<yoreva::device::camera::rssdk::RssdkStream>(
        camera_session, info(device), device.color.at(0), device.depth.at(0), true);
    core->setCameraStream(camera_stream.get());
  }

  yoreva::device::audio::AudioStream* const stream = output.stream();
  if (!stream) return result;
  core->setAudioStream(stream);
  yoreva::device::midi::testing::VirtualMidiOut midi;
  core->setMidiStream(midi.stream());

  const std::shared_ptr<Model> model = Model::create(core);
  const std::shared_ptr<ImageResource> picture = bench_stage::tile(gl.manager());
  const auto first = show_scene(model, "A", picture);
  const auto second = show_scene(model, "B", picture);
  {
    std::lock_guard<std::recursive_mutex> hold(model->mutex);
    model->set_scenes({first, second});
  }
  {
    // Each cue plays until a trigger moves on; the second one's key is the trigger.
    auto one = Timeline::Q::create(model->timeline, first);
    auto two = Timeline::Q::create(model->timeline, second);
    {
      ItemLock lock(*two);
      two->set_key_event(lock, KeyEvent{kCueKey, 0});
    }
    one->repeat = 0;
    two->repeat = 0;
    ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, {one, two});
  }
  const auto session = TimelineSession::create(core, model);
  core->setSession(ui_thread_tag{}, session);
  osc.follow(session);
  auto* strip = new yoreva::app::TimelineView(&window_frame, wxSize(1200, 80), 0, "timeline");
  strip->SetTimeline(session);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
    session->set_tempo(kTempo);
  }
  start_sounds(*session);
  const auto dropped = std::make_shared<MemoryFile>(wav_file(44100, 30));

  CountedTimed timed(*core, static_cast<std::size_t>(kSeconds + 1) * kRate / period + 64);
  stream->SetCallback(&timed);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the stream settles
  output.reset_xruns();
  audio_waits::reset();
  const std::int64_t overflows_before = release::overflows();
  const std::int64_t records_before = yoreva::log::deferred_records();
  const std::int64_t dropped_before = yoreva::log::dropped_records();
  osc.begin();
  platform::winmm::hub::Take();
  namespace counted = yoreva::testing::counted_allocations;
  counted::realtime_allocations = 0;
  counted::realtime_frees = 0;
  counted::realtime_on = true;
  timed.on = true;
  output.count(true);
  const auto start = Clock::now();
  const auto at = [&](double seconds) { return start + std::chrono::microseconds(std::llround(seconds * 1e6)); };

  // The edits, on a thread of their own as the window's would be.
  std::thread editing([&] {
    if (!variant.edits) return;
    std::this_thread::sleep_until(at(kDropAt));
    const std::shared_ptr<Scene> playing = session->GetScene();
    std::shared_ptr<Icon> icon;
    if (playing) {
      boost::shared_lock<Scene::Mutex> hold(playing->mutex);
      icon = playing->icons().at(7);
    }
    const auto began = Clock::now();
    if (const auto command = yoreva::app::CreateIconSoundCommand(playing, icon, ResourceEntry(dropped, L"long.wav"))) {
      result.dropped = command->Execute();
    }
    result.drop_seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::this_thread::sleep_until(at(kSwitchAt));
    session->key_event(kCueKey, 0);
  });

  const auto position = [&] {
    Session::Lock lock(*session);
    return session->position(lock).tick_data;
  };
  ImageLayerInterface& layer = *session->image_layer();
  auto next_frame = start;
  auto next_hit = start;
  while (Clock::now() < at(kSeconds)) {
    pump_window();
    if (Clock::now() >= next_hit) {
      hit_midi_icons(*session);
      next_hit += kHitEvery;
    }
    if (!variant.frames) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    // What the engine thread does for each frame: the frame, the session's work after it, and
    // the freeing of what the audio thread let go of.
    layer.frame_process(core_thread_tag{}, &stage, position());
    session->after_frame(core_thread_tag{});
    release::drain();
    ++result.frames_drawn;
    next_frame += std::chrono::microseconds(1000000 / kFramesPerSecond);
    std::this_thread::sleep_until(next_frame);
  }
  editing.join();
  timed.on = false;
  counted::realtime_on = false;
  osc.end(result);
  output.count(false);
  result.allocations = timed.allocations;
  result.frees = timed.frees;
  result.realtime_allocations = static_cast<long>(counted::realtime_allocations.load());
  result.realtime_frees = static_cast<long>(counted::realtime_frees.load());
  result.realtime_threads = yoreva::testing::realtime_threads::asked.load();
  result.midi = midi.arrived();
  yoreva::log::flush();
  result.records = yoreva::log::deferred_records() - records_before;
  result.records_dropped = yoreva::log::dropped_records() - dropped_before;
  result.underruns = output.xruns();
  result.longest_wait = static_cast<double>(audio_waits::longest()) * 1e-9;
  result.wait_site = audio_waits::longest_site();
  result.scene_copies = audio_waits::scene_copies();
  result.release_overflows = release::overflows() - overflows_before;
  stream->SetCallback(nullptr);
  core->setAudioStream(nullptr);
  output.close();

  if (const std::shared_ptr<Scene> playing = session->GetScene()) {
    result.switched = playing->id() == "B";
    boost::shared_lock<Scene::Mutex> hold(playing->mutex);
    playing->for_each_icon([&](const std::shared_ptr<Icon>& icon) {
      ItemLock lock(*icon);
      if (!icon->holder(lock).expired()) result.grabbed = true;
    });
  }
  std::vector<double> seconds = timed.seconds();
  if (!seconds.empty()) {
    const double length_s = static_cast<double>(period) / kRate;
    double sum = 0;
    for (const double s : seconds) sum += s;
    result.worst = *std::max_element(seconds.begin(), seconds.end()) / length_s;
    result.mean = sum / static_cast<double>(seconds.size()) / length_s;
    result.ran = true;
  }

  strip->SetTimeline(nullptr);
  delete strip;
  core->setSession(ui_thread_tag{}, nullptr);
  core->setMidiStream(nullptr);
  core->setCameraStream(nullptr);
  camera_stream.reset();
  if (camera_session) camera_session->Release();
  return result;
}

Result run(std::uint32_t period, const Variant& variant, bench_stage::Stage& stage, wxFrame& window_frame) {
  CardOutput card(period);
  return run(period, variant, stage, window_frame, card);
}

void print(const Variant& variant, const Result& r) {
  if (!r.ran) {
    std::printf("  %-44s no buffer was asked for\n", variant.name);
    return;
  }
  std::printf("  %-44s underruns %d, longest wait %.3f ms (%s lock), scenes copied at a loop end %lld, freed for want "
              "of room %lld, worst buffer %.1f %% (mean %.1f %%)",
              variant.name, r.underruns, r.longest_wait * 1e3, r.wait_site ? r.wait_site : "no",
              static_cast<long long>(r.scene_copies), static_cast<long long>(r.release_overflows), 100.0 * r.worst,
              100.0 * r.mean);
  std::printf(", audio thread: %ld allocations, %ld frees; real-time threads: %ld allocations, %ld frees; records of the "
              "real-time threads %lld, dropped %lld",
              r.allocations, r.frees, r.realtime_allocations, r.realtime_frees, static_cast<long long>(r.records),
              static_cast<long long>(r.records_dropped));
  std::printf(", MIDI out: %d notes, %d note-offs, %d control changes, %d clocks", r.midi.notes, r.midi.note_offs,
              r.midi.controls, r.midi.clocks);
  if (variant.frames) std::printf(", %d frames, %s", r.frames_drawn, r.grabbed ? "an icon held" : "no icon held");
  if (variant.edits) {
    std::printf(", drop %s in %.0f ms, %s", r.dropped ? "made" : "NOT made", r.drop_seconds * 1e3,
                r.switched ? "scene switched" : "scene NOT switched");
  }
  std::printf("\n");
}

// --- JACK beside ALSA ---
// The show through the JACK driver on jackd2's dummy back-end, with real-time scheduling as a
// studio runs it (JACK's process thread at the ALSA stream thread's priority), at 64 and 128
// frames, each beside the exclusive ALSA stream of the same size in the same run. Printed for JACK: the xruns the server reported, the worst engine buffer as a
// share of the period (the ALSA rows' figure), the worst whole process callback (the driver's
// work around the engine's), and the allocations and frees of JACK's process thread from the
// run's start to its end, counted through operator new and delete (libjack's own work between
// the cycles included).

// The JACK driver model's stream, served through a processor of the benchmark that times each
// whole cycle and counts the process thread's allocations.
class JackOutput : public RunOutput, public yoreva::device::audio::jack::JackProcessor {
 public:
  // The server at priority 45 gives its clients' threads 40, the priority that the exclusive ALSA
  // stream's thread asks for (platform/wasapi/Mmcss.cpp).
  explicit JackOutput(std::uint32_t period) : server_({kRate, period, true, 45}) {
    namespace au = yoreva::device::audio;
    if (!server_.running()) {
      std::printf("%u frames: jackd did not start:\n%s", period, server_.log().c_str());
      return;
    }
    seconds_.reserve(static_cast<std::size_t>(kSeconds + 1) * kRate / period + 64);
    model_ = std::make_shared<au::jack::JackDriverModel>();
    au::AudioDriverLock lock(*model_);
    boost::property_tree::ptree settings;
    settings.put("input.status", "disabled");  // an output alone, as the ALSA stream has
    model_->LoadSettings(lock, settings);
    model_->Initialize(lock);
    model_->Start(lock);
    stream_ = dynamic_cast<au::jack::JackStream*>(model_->GetStream(lock));
    if (!stream_) {
      std::printf("%u frames: the JACK driver made no stream\n", period);
      return;
    }
    stream_->client().Attach(this);
  }
  ~JackOutput() override { close(); }

  yoreva::device::audio::AudioStream* stream() override { return stream_; }
  void reset_xruns() override { xruns_from_ = model_ ? model_->GetXruns() : 0; }
  int xruns() const override { return model_ ? static_cast<int>(model_->GetXruns() - xruns_from_) : 0; }
  void count(bool on) override { counting_.store(on); }
  void close() override {
    if (!model_) return;
    yoreva::device::audio::AudioDriverLock lock(*model_);
    model_->Stop(lock);  // detaches this processor with the stream
    model_->Finalize(lock);
    stream_ = nullptr;
  }

  // JACK's process thread.
  void Process(jack_nframes_t frames) override {
    namespace counted = yoreva::testing::counted_allocations;
    const bool on = counting_.load(std::memory_order_relaxed);
    if (on && !counted::t_on) {
      counted::t_allocations = 0;
      counted::t_frees = 0;
      counted::t_on = true;
    }
    const auto start = Clock::now();
    stream_->Process(frames);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (on && seconds_.size() < seconds_.capacity()) seconds_.push_back(s);
    if (counted::t_on) {
      allocations_.store(static_cast<long>(counted::t_allocations));
      frees_.store(static_cast<long>(counted::t_frees));
      if (!on) counted::t_on = false;
    }
  }
  // Read once the run has ended.
  double worst_cycle() const { return seconds_.empty() ? 0 : *std::max_element(seconds_.begin(), seconds_.end()); }
  long allocations() const { return allocations_.load(); }
  long frees() const { return frees_.load(); }

 private:
  yoreva::testing::JackTestServer server_;
  std::shared_ptr<yoreva::device::audio::jack::JackDriverModel> model_;
  yoreva::device::audio::jack::JackStream* stream_ = nullptr;
  std::int64_t xruns_from_ = 0;
  std::atomic<bool> counting_{false};
  std::vector<double> seconds_;
  std::atomic<long> allocations_{0};
  std::atomic<long> frees_{0};
};

void jack_beside_alsa(bench_stage::Stage& stage, wxFrame& window_frame) {
  const Variant show{"the show (frames and edits):", true, true};
  for (const std::uint32_t period : {64u, 128u}) {
    const double length_s = static_cast<double>(period) / kRate;
    std::printf("JACK beside ALSA, the show at %u frames (%.2f ms at 48 kHz), %d s per run:\n", period, 1e3 * length_s, kSeconds);
    Result alsa;
    {
      CardOutput card(period);
      alsa = run(period, show, stage, window_frame, card);
    }
    if (alsa.ran) {
      std::printf("  %-22s underruns %d, worst buffer %.1f %% (mean %.1f %%), audio thread: %ld allocations, %ld frees; "
                  "real-time threads: %ld allocations, %ld frees; MIDI out: %d notes, %d clocks\n",
                  "exclusive ALSA:", alsa.underruns, 100.0 * alsa.worst, 100.0 * alsa.mean, alsa.allocations, alsa.frees,
                  alsa.realtime_allocations, alsa.realtime_frees, alsa.midi.notes, alsa.midi.clocks);
    }
    JackOutput jack(period);
    const Result j = run(period, show, stage, window_frame, jack);
    jack.close();
    if (!j.ran) {
      std::printf("  %-22s no buffer was asked for\n", "JACK:");
      continue;
    }
    std::printf("  %-22s xruns %d, worst buffer %.1f %% (mean %.1f %%), worst process callback %.1f %%, process thread: "
                "%ld allocations, %ld frees; real-time threads: %ld allocations, %ld frees; longest wait %.3f ms (%s "
                "lock), records of the real-time threads %lld, dropped %lld; MIDI out: %d notes, %d clocks\n",
                "JACK (dummy, rt):", j.underruns, 100.0 * j.worst, 100.0 * j.mean, 100.0 * jack.worst_cycle() / length_s,
                jack.allocations(), jack.frees(), j.realtime_allocations, j.realtime_frees, j.longest_wait * 1e3,
                j.wait_site ? j.wait_site : "no", static_cast<long long>(j.records), static_cast<long long>(j.records_dropped),
                j.midi.notes, j.midi.clocks);
    if (alsa.ran && alsa.worst > 0) std::printf("  worst buffer of JACK / of ALSA: %.2f\n", j.worst / alsa.worst);
  }
  std::printf("goal through JACK: 0 xruns, no allocation or free on the process thread nor on any real-time thread, "
              "and a worst buffer no higher than the exclusive ALSA stream's at the same size\n");
}

}  // namespace

int main() {
#ifndef YOREVA_ALSA_TEST_CARD
  std::printf("needs the tests' sound card: configure with the tests\n");
  return 0;
#else
  const bench_card::BenchCard card(false);
  if (!card.ok()) return 1;
  platform::glx::init_threads();
  sim::reset();
  sim::SimModule module = sim::simulated_module();
  module.devices = {camera()};
  sim::set_modules({module});
  script_hands();

  bench_stage::Stage stage(true);
  std::string error;
  if (!stage.open(&error)) {
    std::printf("no OpenGL context (run under xvfb-run -a): %s\n", error.c_str());
    return 0;
  }
  // The toolkit, for the timeline strip's window, and the program's log sinks.
  wxApp::SetInstance(new wxApp);
  static char name[] = "bench_live_show";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  if (!wxEntryStart(argc, argv)) {
    std::printf("the toolkit did not start (run under xvfb-run -a)\n");
    return 0;
  }
  auto* window_frame = new wxFrame(nullptr, wxID_ANY, "live show", wxDefaultPosition, wxSize(1240, 120));
  window_frame->Show();
  const bench_log::ProgramSinks sinks(yoreva::app::Config().logging.auto_flush);
  const Variant reference{"reference (neither frames nor edits):", false, false};
  const Variant frames{"the stage's frames alone:", true, false};
  const Variant edits{"the edits alone (drop, scene switch):", false, true};
  const Variant show{"the show (frames and edits):", true, true};
  const Variant show_over_osc{"the show over OSC:", true, true, true};
  for (const std::uint32_t period : {128u, 256u}) {
    std::printf("live show at %u frames (%.2f ms at 48 kHz), %d s per run:\n", period, 1e3 * period / kRate, kSeconds);
    const Result base = run(period, reference, stage, *window_frame);
    print(reference, base);
    print(frames, run(period, frames, stage, *window_frame));
    print(edits, run(period, edits, stage, *window_frame));
    const Result full = run(period, show, stage, *window_frame);
    print(show, full);
    if (base.ran && full.ran && base.worst > 0) {
      std::printf("  worst buffer of the show / of the reference: %.2f\n", full.worst / base.worst);
    }
    print_osc(full, run(period, show_over_osc, stage, *window_frame));
  }
  std::printf("goal: 0 underruns, a longest wait under 0.1 ms, no scene copied at a loop end, no allocation or "
              "free on the audio thread nor on any real-time thread, no record dropped, the MIDI items' notes and "
              "control changes and the clock out, the worst buffer under 20 %% of the period at 128 frames\n");
  jack_beside_alsa(stage, *window_frame);
  window_frame->Destroy();
  pump_window();
  stage.close();
  sim::reset();
  wxEntryCleanup();
  return 0;
#endif
}
