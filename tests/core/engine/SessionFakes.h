#pragma once
// Stand-ins for what a session drives, each writing what it is asked into one shared journal,
// so that tests can check the order of everything a session does.
#include "core/engine/AudioLayer.h"
#include "core/engine/Session.h"
#include "core/engine/SessionLayers.h"
#include "core/graphics/gl/IRenderer.h"
#include "core/midi/MidiTracker.h"
#include "core/model/LockableInterface.h"
#include "core/model/Loop.h"
#include "core/model/Scene.h"
#include "core/stream/Stream.h"

#include <boost/format.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace yoreva::core::testing {

class Journal {
 public:
  void add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(entries_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Only the entries that begin with `prefix`.
inline std::vector<std::string> only(const std::vector<std::string>& entries, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  }
  return out;
}

// The entries that do not begin with `prefix`. MIDI messages are written by the sender's thread,
// so they have no place among the entries of the calls that queued them.
inline std::vector<std::string> except(const std::vector<std::string>& entries, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.compare(0, prefix.size(), prefix) != 0) out.push_back(e);
  }
  return out;
}

inline std::string hex_bytes(const std::vector<unsigned char>& bytes) {
  std::string text = "midi";
  for (unsigned char b : bytes) text += (boost::format(" %02X") % static_cast<int>(b)).str();
  return text;
}

inline std::string tick_text(const TickData& t) {
  return (boost::format("%d/%d/%d") % t.global_tick % t.tick % t.offset).str();
}

// Counts the frames the engine begins; draws nothing.
class FrameCounter : public IRenderer {
 public:
  bool Initialize() override { return true; }
  void ReleaseGL() override {}
  IGraphicsContext* BeginFrame(int) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++frames_;
    }
    changed_.notify_all();
    return nullptr;
  }
  bool EndFrame(int) override { return true; }
  IGraphicsContext* BeginSecondaryFrame(int) override { return nullptr; }
  void EndSecondaryFrame(int) override {}

  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  // True once more than `seen` frames were begun within `wait`.
  bool frame_after(int seen, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return frames_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int frames_ = 0;
};

// A scene of `model` whose loop has the given data (beats per bar, bars, tempo).
inline std::shared_ptr<Scene> make_scene(const std::shared_ptr<Model>& model, const std::string& id,
                                         const Loop::LoopData& data) {
  std::shared_ptr<Scene> scene = Scene::create(model, id, L"scene");
  ItemLock lock(*scene->loop);
  scene->loop->set_loop_data(lock, data);
  return scene;
}

// A MIDI stream whose clock flags the test sets; sent messages go to the journal as "midi F8".
class FakeMidiStream : public device::midi::MidiStream {
 public:
  FakeMidiStream(Journal& journal, bool clock_in, bool clock_out)
      : journal_(journal), clock_in_(clock_in), clock_out_(clock_out) {}
  bool HasClockInput() const override { return clock_in_; }
  bool HasClockOutput() const override { return clock_out_; }
  void SendMidiMessage(const std::vector<unsigned char>* message) override {
    if (message) journal_.add(hex_bytes(*message));
  }

 private:
  Journal& journal_;
  bool clock_in_;
  bool clock_out_;
};

class FakeAudioLayer : public AudioLayerInterface {
 public:
  explicit FakeAudioLayer(Journal& journal) : journal_(journal) {}
  void set_status(Status status) override { journal_.add("audio status " + std::to_string(static_cast<int>(status))); }
  void set_tempo(float tempo) override { journal_.add((boost::format("audio tempo %g") % tempo).str()); }
  void tick(const TickData& tick) override { journal_.add("audio tick " + tick_text(tick)); }
  void set_position(const SessionPosition& position, const std::uint32_t* input_start) override {
    std::string entry = "audio position " + tick_text(position.tick_data);
    if (input_start) entry += " start " + std::to_string(*input_start);
    journal_.add(entry);
  }
  void stop_loop() override { journal_.add("audio stop loop"); }
  TempoRange tempo_range() override { return range; }
  MidiTracker& midi_tracker() override { return tracker; }
  void set_layer_volume(std::int32_t volume) override { journal_.add("audio volume " + std::to_string(volume)); }
  void process(AudioBuffer&) override {}  // silence

  TempoRange range{60, 180};
  MidiTracker tracker{false};

 private:
  Journal& journal_;
};

class FakeImageLayer : public ImageLayerInterface {
 public:
  explicit FakeImageLayer(Journal& journal) : journal_(journal) {}
  void play() override { journal_.add("image play"); }
  void ready() override { journal_.add("image ready"); }
  void stop() override { journal_.add("image stop"); }
  void set_scene(const std::shared_ptr<Scene>& scene) override { journal_.add(scene ? "image scene" : "image no scene"); }

 private:
  Journal& journal_;
};

class FakeRecording : public AudioRecordingInterface {
 public:
  explicit FakeRecording(Journal& journal) : journal_(journal) {}
  void stop_all() override { journal_.add("recordings stop"); }
  void on_audio_input(const AudioInfo&, const AudioInterleavedBuffer&) override {}

 private:
  Journal& journal_;
};

// Installs the fakes as the layer makers for the test's lifetime, and journals the session's
// signals once connected.
class FakeLayers {
 public:
  explicit FakeLayers(Journal& journal) : journal_(journal), saved_(session_layer_makers()) {
    SessionLayerMakers& makers = session_layer_makers();
    makers.audio_recording = [this](const std::shared_ptr<Session>&) {
      return std::make_shared<FakeRecording>(journal_);
    };
    makers.image_layer = [this](const std::weak_ptr<Session>&, bool scene_session) {
      journal_.add(scene_session ? "image layer for a scene session" : "image layer");
      return std::make_shared<FakeImageLayer>(journal_);
    };
    makers.audio_layer = [this](const std::shared_ptr<Session>&) {
      auto layer = std::make_shared<FakeAudioLayer>(journal_);
      audio = layer;
      return layer;
    };
  }
  ~FakeLayers() { session_layer_makers() = saved_; }

  void watch(Session& session) {
    session.connect_status([this](Status s) { journal_.add("status " + std::to_string(static_cast<int>(s))); });
    session.connect_tempo([this](float t) { journal_.add((boost::format("tempo %g") % t).str()); });
    session.connect_scene(
        [this](const std::shared_ptr<Scene>& scene) { journal_.add(scene ? "scene changed" : "scene changed null"); });
  }

  // The audio layer of the last session made.
  std::shared_ptr<FakeAudioLayer> audio;

 private:
  Journal& journal_;
  SessionLayerMakers saved_;
};

// The plainest session: it stands where it was last moved and journals the concrete-session
// operations.
class PlainSession : public Session {
 public:
  static std::shared_ptr<PlainSession> create(Journal& journal, const std::shared_ptr<Core>& engine = nullptr,
                                              const std::shared_ptr<Scene>& scene = nullptr) {
    std::shared_ptr<PlainSession> session(new PlainSession(journal, engine));
    session->here.scene = scene;
    session->here.next_scene = scene;
    session->init();
    return session;
  }

  void seek(Lock&, std::int64_t tick) override {
    journal_.add("seek " + std::to_string(tick));
    here.tick_data = TickData{tick, tick, 0};
    set_position(here);
  }
  void next(Lock&) override {}
  Position position(Lock&) override { return here; }
  Position tick_process(Lock&, const TickData& tick) override {
    journal_.add("tick " + tick_text(tick));
    here.tick_data = tick;
    return here;
  }
  Position loop_end_process(Lock&, const TickData& tick) override {
    journal_.add("loop end " + tick_text(tick));
    here.tick_data = TickData{0, 0, tick.offset};
    if (after_loop_end) here.scene = here.next_scene = *after_loop_end;
    return here;
  }

  Position here;
  // When set, the scene a loop end moves to.
  std::optional<std::shared_ptr<Scene>> after_loop_end;

 private:
  PlainSession(Journal& journal, const std::shared_ptr<Core>& engine) : Session(engine, {}), journal_(journal) {}
  Journal& journal_;
};

// An audio stream as the device layer gives it: its format, and the callback it was handed
// (written into the journal when there is one).
class FakeAudioStream : public device::audio::AudioStream {
 public:
  explicit FakeAudioStream(AudioInfo info, Journal* journal = nullptr, const char* name = "")
      : journal_(journal), name_(name), info_(info) {}
  const AudioInfo& GetInfo() const override { return info_; }
  void SetCallback(device::audio::AudioCallbackInterface* c) override {
    if (journal_) journal_->add(std::string(name_) + (c ? " callback set" : " callback cleared"));
    callback = c;
  }
  device::audio::AudioDeviceStatus GetInputStatus() const override { return {}; }
  device::audio::AudioDeviceStatus GetOutputStatus() const override { return {}; }
  realtime::Connection ConnectInputLevel(const LevelSignal::slot_type&) override { return {}; }
  realtime::Connection ConnectOutputLevel(const LevelSignal::slot_type&) override { return {}; }

  device::audio::AudioCallbackInterface* callback = nullptr;

 private:
  Journal* journal_;
  const char* name_;
  AudioInfo info_;
};

// While it lives, every new session gets the real audio layer and nothing else.
class RealAudioLayers {
 public:
  RealAudioLayers() : saved_(session_layer_makers()) {
    session_layer_makers() = SessionLayerMakers();
    install_audio_layer_maker();
  }
  ~RealAudioLayers() { session_layer_makers() = saved_; }
  RealAudioLayers(const RealAudioLayers&) = delete;
  RealAudioLayers& operator=(const RealAudioLayers&) = delete;

 private:
  SessionLayerMakers saved_;
};

}  // namespace yoreva::core::testing
