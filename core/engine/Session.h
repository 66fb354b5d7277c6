#pragma once
// One performance of a song: where playback stands, which scene is current, the tempo and the
// transport status, and the layers that turn them into pictures, sound and MIDI. The concrete
// sessions (SceneSession, the timeline session) say what a position is; this class runs the
// transport, the tempo, the clock flags and the reaction to ticks and loop ends.
//
// Threads: the GUI thread (transport, tempo keys), the engine thread (frames read the position,
// gestures change the tempo), the audio thread (ticks and loop ends from the loop tracker), the
// MIDI input thread (received clock, MIDI keys) and the device threads (a new MIDI output).
//
// The session's recursive mutex guards all of its members. Callers lock it with a
// `Session::Lock` over the session before they call a command, seek, next, position,
// tick_process, loop_end_process, set_position or a tempo operation; the listener operations,
// set_midi_output, GetStatus and GetScene lock it themselves. Signals are emitted on the thread
// that made the change, with the mutex held; they are real-time signals (RealTimeSignal.h), since
// the audio thread emits them at ticks and loop ends.
//
// Lock order: the engine's session lock, then this mutex, then the clock sender's mutex or a
// MIDI tracker's mutex.
#include "common/util/LockHolds.h"
#include "common/util/RealTimeSignal.h"
#include "core/engine/SessionLayers.h"
#include "core/function/TickData.h"
#include "core/model/KeyEvent.h"
#include "core/model/ThreadTags.h"
#include "core/stream/Stream.h"

#include <boost/signals2/connection.hpp>
#include <boost/thread/lockable_adapter.hpp>

#include <cstdint>
#include <memory>
#include <mutex>

namespace yoreva::core {

class Core;
class MidiClockReceiver;
class MidiClockSender;
class Model;
class UILayer;

// The session's mutex, its holds counted (LockHolds.h): the audio thread takes it for every
// buffer, tick and loop end.
struct SessionMutex : lock_holds::Counted<std::recursive_mutex> {
  SessionMutex() noexcept : Counted("session") {}
};

class Session : public LoopTrackerListener,
                public boost::basic_lockable_adapter<SessionMutex>,
                public std::enable_shared_from_this<Session> {
 public:
  using Position = SessionPosition;
  // Proof that the caller holds the session's mutex.
  using Lock = std::unique_lock<Session>;
  using SceneSignal = realtime::Signal<void(const std::shared_ptr<Scene>&)>;
  using StatusSignal = realtime::Signal<void(Status)>;
  using TempoSignal = realtime::Signal<void(float)>;

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One tick has passed: sends Timing Clock when sending clock, lets the concrete session take
  // the tick, then lets the audio layer fire the items quantized to it.
  void on_tick(const TickData& tick) override;
  // The loop has ended: the concrete session says where playback goes on, and the audio and
  // image layers follow; a new scene brings its loop's tempo, cut to a whole number.
  void on_loop_end(int input_start, const TickData& tick) override;
  // Audio thread, the mutex held: a buffer of the audio output of `frames` at `rate` begins;
  // the ticks in it are clocked out from where it stands in the audio.
  void begin_audio_buffer(std::uint32_t frames, std::uint32_t rate);

  ~Session() override;

  // Moves to a tick position.
  virtual void seek(Lock& lock, std::int64_t tick) = 0;
  // Goes on to the next part of the performance.
  virtual void next(Lock& lock) = 0;
  virtual Position position(Lock& lock) = 0;
  // Takes a new tick position; returns where the session then stands.
  virtual Position tick_process(Lock& lock, const TickData& tick) = 0;
  // Where playback goes on after a loop end at `tick`.
  virtual Position loop_end_process(Lock& lock, const TickData& tick) = 0;
  // A Note On or Control Change key from the MIDI input (status byte x 256 + first data byte).
  // The session itself does nothing with it.
  virtual void midi_event(MidiEvent event);
  // Engine thread, after each frame drawn for the session: work that the audio thread needed
  // and may not do itself (it would allocate). The session itself has none.
  virtual void after_frame(core_thread_tag) {}

  // The transport dispatcher: 0 stop, 1 ready, 3 play, 4 sync stop, 5 sync ready (only from
  // sync stop), 7 sync play (through sync ready from sync stop). Other values do nothing. A
  // replaced session's status given to its successor carries the transport state over.
  void command(Lock& lock, int command);
  // Each command acts only in the statuses named; otherwise it does nothing and emits nothing.
  void command_play(Lock& lock);        // from Stop or Ready
  void command_ready(Lock& lock);       // from Stop or Play
  void command_stop();                  // from Ready or Play; the caller holds the mutex
  void command_sync_stop();             // from SyncReady or SyncPlay; the caller holds the mutex
  void command_sync_ready(Lock& lock);  // from SyncStop
  void command_sync_play(Lock& lock);   // from SyncReady

  // Follows the engine's MIDI stream (not owned; null for none). A stream whose clock input
  // differs from the session's mode switches the mode, keeping the transport state: a
  // playing session ends in sync play and the other way round.
  void set_midi_output(device::midi::MidiStream* stream);
  // The engine's current session is another now: every note of the session still sounding ends
  // at once (its note-off goes now, not when due), and the session lets go of the MIDI stream,
  // which the engine may replace or close without telling it any more.
  void leave_midi_output();

  // Moves the session to a position: sends the song position when sending clock (wrapped in
  // Stop and Start or Continue while playing), takes the new scene and moves the layers.
  // The caller holds the mutex.
  void set_position(const Position& position);

  // Tempo in beats per minute; the caller holds the mutex. set_tempo applies no limit;
  // tempo_up and tempo_down step by one within the loop tracker's range and cut the result to
  // a whole number.
  void set_tempo(float tempo);
  float tempo() const;
  void tempo_up();
  void tempo_down();

  realtime::Connection connect_scene(const SceneSignal::slot_type& slot);
  realtime::Connection connect_status(const StatusSignal::slot_type& slot);
  realtime::Connection connect_tempo(const TempoSignal::slot_type& slot);

  // Read under the session's mutex.
  Status GetStatus();
  std::shared_ptr<Scene> GetScene();

  // Draws a new frame when the engine still exists; connected to the song's change signal.
  void wake_core();

  // The clock flags, copied from the MIDI stream; the caller holds the mutex.
  bool receive_clock() const { return receive_clock_; }
  bool send_clock() const { return send_clock_; }

  // The layers, fixed by init; each may be empty when no maker was set.
  const std::shared_ptr<ImageLayerInterface>& image_layer() const { return image_layer_; }
  const std::shared_ptr<AudioLayerInterface>& audio_layer() const { return audio_layer_; }
  const std::shared_ptr<UILayer>& ui_layer() const { return ui_layer_; }
  const std::shared_ptr<AudioRecordingInterface>& audio_recording() const { return audio_recording_; }
  const std::shared_ptr<MidiClockReceiver>& clock_receiver() const { return clock_receiver_; }
  const std::shared_ptr<MidiClockSender>& clock_sender() const { return clock_sender_; }

  const std::weak_ptr<Core>& engine() const { return engine_; }
  const std::weak_ptr<Model>& owner() const { return owner_; }

 protected:
  Session(std::weak_ptr<Core> engine, std::weak_ptr<Model> owner);

  // Connects the song's change signal to wake_core and makes the layers and the clock.
  // Throws std::bad_weak_ptr when the session is not held by a shared pointer.
  void init();

 private:
  friend class MidiClockReceiver;

  void set_status(Status status);
  // Continue from a position other than the origin, Start from the origin.
  void send_start_or_continue(const Position& position);
  // Stops playback from a stopping status: Stop on the clock when it was `playing`, then the
  // layers and recordings; ends in `stopped`.
  void stop_transport(Status playing, Status stopped);
  void stop_audio_side();
  void stop_recordings();
  void image_set_scene(const std::shared_ptr<Scene>& scene);
  // Takes `scene` as the new current scene: announces it, resets its play state and applies
  // its loop's tempo cut to a whole number.
  void enter_scene(const std::shared_ptr<Scene>& scene);
  void step_tempo(int direction);
  // A received Stop in sync play: back to sync ready at the position reached.
  void clock_stopped();

  Status status_ = Status::Stop;
  std::weak_ptr<Core> engine_;
  std::weak_ptr<Model> owner_;
  std::shared_ptr<ImageLayerInterface> image_layer_;
  std::shared_ptr<AudioLayerInterface> audio_layer_;
  std::shared_ptr<UILayer> ui_layer_;
  std::shared_ptr<Scene> current_scene_;
  device::midi::MidiStream* midi_output_ = nullptr;
  std::shared_ptr<MidiClockReceiver> clock_receiver_;
  std::shared_ptr<MidiClockSender> clock_sender_;
  bool receive_clock_ = false;
  bool send_clock_ = false;
  float tempo_ = 0;
  std::shared_ptr<AudioRecordingInterface> audio_recording_;
  SceneSignal scene_changed_;
  StatusSignal status_changed_;
  TempoSignal tempo_changed_;
  boost::signals2::scoped_connection owner_connection_;
};

}  // namespace yoreva::core
