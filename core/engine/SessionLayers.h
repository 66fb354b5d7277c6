#pragma once
// What a session is made of besides its own state: its transport status, the position it
// reports, and the layers it drives (the audio layer with its loop tracker and MIDI tracker,
// the image layer that draws its frames, and the audio recording). The session sees those
// layers only through the interfaces below; the layers themselves are made by the makers that
// Session::init calls.
#include "core/engine/AudioCallback.h"
#include "core/function/TickData.h"
#include "core/model/ThreadTags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace yoreva::core {

class AudioRecordingAction;
class Hand;
class IGraphicsContext;
class IRenderer;
class MidiTracker;
class Scene;
class Session;

// The drawing of one frame that is the same on the main and the secondary views: functions
// appended while the main view is drawn and replayed in order on both.
using DrawQueue = std::vector<std::function<void(const IGraphicsContext&)>>;

// The transport state of a session. Stop, Ready and Play belong to a session on its own
// clock; SyncStop, SyncReady and SyncPlay to one that follows received MIDI clock. The values
// are stored and compared as numbers (2 and 6 are not used); the play states have both low bits
// set.
enum class Status : std::int32_t {
  Stop = 0,
  Ready = 1,
  Play = 3,
  SyncStop = 4,
  SyncReady = 5,
  SyncPlay = 7,
};

// Where a session stands.
struct SessionPosition {
  // The current scene, or null.
  std::shared_ptr<Scene> scene;
  // The scene that follows; a scene session puts its own scene here.
  std::shared_ptr<Scene> next_scene;
  TickData tick_data;
};

// The tempo range of the loop tracker: whole numbers of beats per minute.
struct TempoRange {
  float low = 1;
  float high = 300;
};

// The audio side of a session. Every operation runs under the session's mutex.
// Renders the session's part of every output buffer (process, on the audio thread).
class AudioLayerInterface : public AudioOutputSource {
 public:
  virtual ~AudioLayerInterface() = default;
  // Stop (items do not fire), Play (loop and items), SyncReady after a received MIDI Stop, or
  // SyncPlay (items only, on the received clock).
  virtual void set_status(Status status) = 0;
  // Beats per minute, handed to the loop tracker on every fill.
  virtual void set_tempo(float tempo) = 0;
  // Fires the items quantized to the tick.
  virtual void tick(const TickData& tick) = 0;
  // Moves to a position. With `input_start` the loop goes on seamlessly at a loop boundary;
  // without it the loop starts at the position's tick.
  virtual void set_position(const SessionPosition& position, const std::uint32_t* input_start) = 0;
  // Stops the loop tracker.
  virtual void stop_loop() = 0;
  // The loop tracker's tempo range; the widest range until the tracker has played a loop with
  // a tempo.
  virtual TempoRange tempo_range() = 0;
  // The tracker through which the items send MIDI.
  virtual MidiTracker& midi_tracker() = 0;
  // Volume of the whole layer in percent (100 by default); the audio recording mutes the layer
  // while it records.
  virtual void set_layer_volume(std::int32_t volume) = 0;
  // Makes room for output buffers of `channels` x `frames` before the layer plays, so that its
  // first buffers allocate nothing. Not on the audio thread; only while the layer's session is
  // not the engine's current one.
  virtual void prepare_output(std::uint32_t channels, std::uint32_t frames) {}
};

// The picture side of a session. Each operation stores its change and wakes the engine; any thread.
class ImageLayerInterface {
 public:
  virtual ~ImageLayerInterface() = default;
  virtual void play() = 0;
  virtual void ready() = 0;
  virtual void stop() = 0;
  virtual void set_scene(const std::shared_ptr<Scene>& scene) = 0;
  // Draws and presents one frame at the session's position `tick`; the engine thread, with
  // the engine's render mutex and session lock held. The layer that draws nothing does nothing.
  virtual void frame_process(core_thread_tag, IRenderer* renderer, const TickData& tick) {}
};

// The recordings of a session.
// Receives the captured input of the audio stream (on_audio_input, on the audio thread). The
// hand pass of each frame starts and ends attempts; the operations below stop_all run on the
// engine thread, and a recording without attempts leaves them as they are here.
class AudioRecordingInterface : public AudioInputReceiver {
 public:
  virtual ~AudioRecordingInterface() = default;
  // Ends every recording attempt and the current take without writing a file.
  virtual void stop_all() = 0;
  // True while a take is in progress: hands then neither grab nor start attempts.
  virtual bool is_active() { return false; }
  // Starts an attempt for `hand`, which then holds it as its recording; empty when none starts.
  virtual std::shared_ptr<AudioRecordingAction> create_action(const std::shared_ptr<Hand>& hand) { return nullptr; }
  // A closing hand ends the take being recorded.
  virtual void end_recording() {}
  // Steps every attempt once per frame with a main view and queues its drawing.
  virtual void process(DrawQueue& queue) {}
  // The state of one of its attempts (1 to 13).
  virtual std::int32_t action_state(const AudioRecordingAction& action) { return 0; }
};

// How Session::init makes the layers of a new session. A maker left empty makes no layer; the
// session then does without that side (no sound, no frames or no recording).
struct SessionLayerMakers {
  std::function<std::shared_ptr<AudioRecordingInterface>(const std::shared_ptr<Session>& session)> audio_recording;
  std::function<std::shared_ptr<ImageLayerInterface>(const std::weak_ptr<Session>& session, bool is_scene_session)>
      image_layer;
  // Makes the layer and initialises it; the session is held by its shared pointer already.
  std::function<std::shared_ptr<AudioLayerInterface>(const std::shared_ptr<Session>& session)> audio_layer;
};

// The makers every new session uses. They are read without a lock: set them before the first
// session is made.
SessionLayerMakers& session_layer_makers();

}  // namespace yoreva::core
