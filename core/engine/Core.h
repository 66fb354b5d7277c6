#pragma once
// The performance engine. It owns the engine thread, which alone draws the stage through the
// stage's renderer, and what that thread needs from frame to frame. Other threads never draw:
// they queue work with post() and ask for a frame with wake(). There is no frame timer: every
// frame is drawn because somebody woke the engine, and wakes that arrive before the engine
// looks give one frame.
//
// Locks, in the order they are taken (never the reverse):
//   audio lock, then session lock;
//   render mutex, then session lock, then the session's own mutex (each frame);
//   MIDI mutex, then the session's mutex;
//   session lock, then the MIDI mutex, then the session's mutex (the session setter);
//   session lock, then the session's mutex.
// The task mutex is innermost: post() may be called with any of the others held. wake() takes no
// lock at all: the audio thread wakes the engine at loop ends.
#include "common/logger/Deferred.h"
#include "common/util/LockHolds.h"
#include "common/util/RealTimeSignal.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioInfo.h"
#include "core/audio/AudioSampler.h"
#include "core/engine/Config.h"
#include "core/engine/PerformanceEvents.h"
#include "core/gesture/Gesture.h"
#include "core/graphics/gl/CoreRenderer.h"
#include "core/midi/MidiTracker.h"
#include "core/model/ICore.h"
#include "core/model/ThreadTags.h"
#include "core/module/DiffModule.h"
#include "core/module/camera/Camera.h"
#include "core/module/wave/Wave.h"
#include "core/stream/CameraStream.h"
#include "core/stream/Stream.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <semaphore.h>

#include <atomic>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace yoreva {
class Barrier;
}

namespace yoreva::core {

class IRenderer;
class ITextureManager;
class Session;

// Two MIDI synchronisation flags with their change signals.
class MidiSyncProperty {
 public:
  using FlagSignal = boost::signals2::signal<void(bool)>;

  bool sync_receive() const { return sync_receive_; }
  bool sync_send() const { return sync_send_; }
  // Each setter stores a changed value and emits its signal; an equal value emits nothing.
  void set_sync_receive(bool on);
  void set_sync_send(bool on);
  boost::signals2::connection connect_sync_receive(const FlagSignal::slot_type& slot) {
    return sync_receive_changed_.connect(slot);
  }
  boost::signals2::connection connect_sync_send(const FlagSignal::slot_type& slot) {
    return sync_send_changed_.connect(slot);
  }

 private:
  bool sync_receive_ = false;
  FlagSignal sync_receive_changed_;
  bool sync_send_ = false;
  FlagSignal sync_send_changed_;
};

class Core : public ICore, public device::audio::AudioCallbackInterface, public MidiSyncProperty {
 public:
  using SessionSignal = boost::signals2::signal<void(ui_thread_tag, const std::shared_ptr<Session>&)>;
  using MidiStreamSignal = boost::signals2::signal<void(device::midi::MidiStream*)>;
  // Runs a function later on the GUI thread; installed by the application.
  using GuiDispatcher = std::function<void(std::function<void()>)>;

  // A new engine over the application's settings (not owned; they outlive the engine). Any
  // change of the settings draws a new frame. The engine thread is not started. New sessions
  // draw through the image layer and record through the audio recording from now on, unless
  // other makers were installed.
  static std::shared_ptr<Core> create(Config& config);

  // Stops the engine thread if it still runs.
  ~Core() override;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  void start() override;
  void stop() override;
  void setRenderer(IRenderer* renderer) override;
  void setShared(std::shared_ptr<ITextureManager> manager) override;
  std::shared_ptr<ITextureManager> getShared() override;

  void post(const std::function<void()>& task) override;
  // Asks for one frame. Callable from any thread, the audio thread's too: it takes no lock,
  // allocates nothing and frees nothing.
  void wake();

  // The current session, empty when none.
  std::shared_ptr<Session> GetSession();

  // --- streams and callbacks ---
  // Makes `session` (null for none) the current session of every engine thread at once; it
  // follows the MIDI stream and the engine's MIDI tracker follows its tempo from now on. Emits
  // session_changed and wakes the engine; the same session again does nothing. GUI thread.
  void setSession(ui_thread_tag, const std::shared_ptr<Session>& session);
  // The device manager hands over the streams its models have open (not owned; null: none), on
  // whichever thread the model opened them.
  // The camera stream goes to the engine's camera module, outside every engine lock; the
  // gesture tracker leaves the stream before, forgets its hands, and follows the new stream
  // when it tracks hands.
  void setCameraStream(device::camera::CameraStream* stream);
  // Registers the engine with the new audio stream and takes its format. A playing session
  // stops, learns the format through audio_info_changed and plays on from where it stood. A
  // null stream only unregisters the engine: the format stays the last one.
  void setAudioStream(device::audio::AudioStream* stream);
  // Emits midi_stream_changed with null for the stream that goes, then with the new one; the
  // engine then listens to the new stream's input.
  void setMidiStream(device::midi::MidiStream* stream);

  // The audio stream's calls, on its real-time thread, whose log records either defers. The input
  // goes to the session's recording; the output is the session's audio plus the engine's sampler,
  // times 0.7, clipped.
  void audioInputCallback(const AudioInfo& info, const AudioInterleavedBuffer& input) override;
  void audioOutputCallback(const AudioInfo& info, AudioBuffer& output) override;
  // One received MIDI message, on the MIDI input thread, whose log records it defers: logged (its
  // first 64 bytes), handed to the session's clock receiver when the session follows clock, and
  // as a key (status x 256 + first data byte) to the session when it is a Note On or Control
  // Change of three bytes.
  void midiInCallback(const std::vector<unsigned char>& message);

  boost::signals2::connection connect_session_changed(const SessionSignal::slot_type& slot) {
    return session_changed_.connect(slot);
  }
  boost::signals2::connection connect_midi_stream_changed(const MidiStreamSignal::slot_type& slot) {
    return midi_stream_changed_.connect(slot);
  }

  boost::signals2::connection ConnectWithCurrent(const AudioInfoSignal::slot_type& slot) override;

  std::uint32_t engine_thread_id() override;
  // The settings' temp_dir.
  std::wstring temp_dir() const override;
  // The current session's next(), under its lock, on the engine thread.
  void post_next() override;

  // The camera module, made with the engine: it takes every camera stream's frames.
  const std::shared_ptr<module::Camera>& camera_module() const { return camera_module_; }
  DiffModule& diff_module() { return diff_module_; }
  // The hands of the legacy depth camera's stream.
  Gesture& gesture() { return gesture_; }
  // Engine thread only.
  module::Wave& wave() { return wave_; }
  // The engine's own textures, quad and colour table; engine thread only, set up while a
  // renderer is usable.
  CoreRenderer& core_renderer() { return core_renderer_; }
  // The engine's own sample player (previews); its output is added to every output buffer.
  const std::shared_ptr<AudioSampler>& sampler() const { return sampler_; }
  // The engine's own MIDI tracker, running from creation on.
  const std::shared_ptr<MidiTracker>& midi_tracker() const { return midi_tracker_; }
  // What the performance reports to a sender of its own (the OSC output); made with the engine.
  const std::shared_ptr<PerformanceEvents>& performance_events() const { return performance_events_; }
  const Config& config() const { return *config_; }

  GuiDispatcher dispatcher;

 private:
  explicit Core(Config& config);

  void run(Barrier& ready);
  void draw_frame();
  void ReleaseGL();
  // Under the current session's mutex, with which the session emits its tempo.
  void disconnect_session_tempo();

  // The log thread writes what the audio and MIDI input callbacks log; first made and last gone,
  // so that it runs whenever they can.
  log::LogThread log_thread_;
  std::shared_ptr<module::Camera> camera_module_;
  DiffModule diff_module_;
  module::Wave wave_;
  Config* config_;

  std::mutex render_mutex_;
  IRenderer* renderer_ = nullptr;
  std::shared_ptr<ITextureManager> texture_manager_;

  // The session lock. The audio callbacks take it shared for every buffer, the engine thread for
  // every frame and the MIDI input for every message; the GUI thread takes it exclusively, through
  // an upgrade, only to put the new session in. Only its exclusive holds keep the audio thread
  // waiting, so only those are counted (LockHolds.h): the frame's drawing under the shared hold
  // is no wait of the audio thread's.
  using SessionLockMutex = lock_holds::Counted<boost::shared_mutex, lock_holds::Holds::exclusive>;
  SessionLockMutex session_mutex_{"engine session"};
  std::shared_ptr<Session> session_;
  SessionSignal session_changed_;

  std::shared_ptr<AudioSampler> sampler_;
  std::shared_ptr<MidiTracker> midi_tracker_;
  std::shared_ptr<PerformanceEvents> performance_events_ = std::make_shared<PerformanceEvents>();
  Gesture gesture_;
  CoreRenderer core_renderer_;

  boost::shared_mutex audio_mutex_;
  device::audio::AudioStream* audio_stream_ = nullptr;
  AudioInfo audio_info_{0, 0, 44100, 44100};
  AudioInfoSignal audio_info_changed_;
  AudioBuffer sampler_mix_;
  AudioBuffer layer_mix_;
  // The shape of the last output buffer, which a new session's layer is prepared for.
  std::atomic<std::uint32_t> output_channels_{0};
  std::atomic<std::uint32_t> output_frames_{0};

  std::mutex midi_mutex_;
  device::midi::MidiStream* midi_stream_ = nullptr;
  MidiStreamSignal midi_stream_changed_;
  boost::signals2::scoped_connection midi_input_connection_;
  // The current session's MIDI-stream and tempo connections.
  boost::signals2::scoped_connection session_midi_connection_;
  realtime::ScopedConnection session_tempo_connection_;

  std::thread thread_;
  std::mutex task_mutex_;
  bool running_ = false;
  std::deque<std::function<void()>> tasks_;
  // A frame was asked for and not begun yet.
  std::atomic<bool> wake_{false};
  // What the engine thread waits on: one count for every task posted, for every wake that found
  // none asked for, and for the stop.
  sem_t work_;
  std::uint32_t engine_thread_id_ = 0;
};

}  // namespace yoreva::core
