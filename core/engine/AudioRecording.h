#pragma once
// Recording a new sound with a gesture while a scene plays. The performer holds an open hand
// still, close to the depth camera: rings gather around it, a picture comes into view and
// recording starts; the take runs until the hand closes, or for at most eight seconds. It is
// written as a WAV file into the recordings folder and becomes a new, selected icon of the scene
// at the place of the hand, with the picture as its image and the take as its sound. While it
// records, the session's audio layer is muted so that the performance does not leak into it.
//
// Each session owns one AudioRecording. Each attempt is an AudioRecordingAction, a small state
// machine that the image layer steps once per drawn frame:
//    1 waiting for a steady open hand       10 good frames -> 2; hand gone -> 13
//    2, 3, 4 gathering, one ring each       6 frames -> next; 5 bad frames -> 13
//    5 gathering, spinning                  21 frames and no other take -> 6; 5 bad frames -> 13
//    6 ready, blinking                      7 frames -> 7 (the picture is loaded)
//    7 picture comes in                     7 frames -> 8
//    8 picture settles                      11 frames -> 9, or 13 without a scene
//    9 armed                                first input buffer -> 10
//   10 recording                            hand closes or more than 8 s -> 11
//   11 writing the file                     same frame -> 12
//   12 picture leaves                       11 frames -> 13, the icon is made
//   13 finished                             removed from the list in the same pass
// Any attempt ends (13) when the session stops, and the take when the audio format changes.
//
// Threads: the engine thread steps the attempts (process) and starts and ends them from the hand
// pass; the audio thread delivers the input (on_audio_input); the GUI thread starts and ends a
// take made with the mouse (start_take, end_recording); session commands stop everything
// (stop_all) and the device side changes the format (on_audio_info).
//
// Locks, in this order: the gesture tracker's hand list, the session's mutex, the recording's
// lock, the capture's mutex. The recording lock guards the attempts and the current take. The
// audio thread takes only the capture's mutex, which the other threads hold for constant-time
// work only. Slow work of a pass (loading the take's picture, writing the file, decoding the
// take) runs after the pass has released every lock, so that neither the audio thread nor a
// session command ever waits for it.
#include "common/util/LockHolds.h"
#include "core/audio/AudioInfo.h"
#include "core/engine/SessionLayers.h"
#include "core/engine/TakeCapture.h"
#include "core/graphics/gl/ITexture.h"

#include <boost/signals2/connection.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::core {

class AudioRecording;
class Core;
class Hand;
class ImageResource;
class Scene;
class Session;

class AudioRecordingAction : public std::enable_shared_from_this<AudioRecordingAction> {
 public:
  enum State : std::int32_t {
    Waiting = 1,
    Gathering1 = 2,
    Gathering2 = 3,
    Gathering3 = 4,
    Spinning = 5,
    Ready = 6,
    PictureIn = 7,
    PictureSettles = 8,
    Armed = 9,
    Recording = 10,
    Writing = 11,
    PictureOut = 12,
    Finished = 13,
  };

  AudioRecordingAction(AudioRecording* owner, std::weak_ptr<Hand> hand);

  // Begins the gathering (state 2) at the hand's filtered centre and releases the hand's grab
  // action; a hand that is gone ends the attempt. The caller holds the recording lock exclusively.
  void start();

  // The fields below are guarded by the owner's recording lock.
  AudioRecording* owner;
  std::weak_ptr<Hand> hand;
  std::int32_t state = Waiting;
  // The mark's place on the 1920 x 1080 stage, y down; it follows the hand until state 6.
  float x = 0;
  float y = 0;
  // Frames spent in the current state.
  std::int32_t count = 0;
  // State 1: good hand frames counted; states 2 to 5: bad frames still tolerated.
  std::int32_t steadiness = 0;
};

class AudioRecording : public AudioRecordingInterface, public std::enable_shared_from_this<AudioRecording> {
 public:
  // The recording of `session`, following its engine's audio format from now on (it learns the
  // current one at once). Session::init makes it through the layer makers.
  static std::shared_ptr<AudioRecording> create(const std::shared_ptr<Session>& session);

  explicit AudioRecording(std::weak_ptr<Session> session);
  ~AudioRecording() override;
  AudioRecording(const AudioRecording&) = delete;
  AudioRecording& operator=(const AudioRecording&) = delete;

  // A new audio format: a take in progress ends (and the layer's volume comes back), and the
  // next takes use the format.
  void on_audio_info(const AudioInfo& info);

  // True while a take exists (from the end of the gathering until the picture has left).
  bool is_active() override;
  // A new waiting attempt for `hand`, which holds it as its recording; empty without audio
  // input or while a take exists.
  std::shared_ptr<AudioRecordingAction> create_action(const std::shared_ptr<Hand>& hand) override;
  // The stage's mouse take: an attempt for `hand` (a virtual hand, see pointer_hand) that starts
  // gathering at once; empty when none may start (as create_action).
  std::shared_ptr<AudioRecordingAction> start_take(const std::shared_ptr<Hand>& hand);
  // Ends the take being recorded (state 10); nothing otherwise.
  void end_recording() override;
  // Ends every attempt and the take without writing a file, and gives the audio layer its
  // volume back.
  void stop_all() override;
  // Engine thread, once per frame with a main view: steps every attempt in creation order and
  // queues its mark; finished attempts leave the list.
  void process(DrawQueue& queue) override;
  // Audio thread: the captured input joins the take while it is armed or recording.
  void on_audio_input(const AudioInfo& info, const AudioInterleavedBuffer& input) override;
  std::int32_t action_state(const AudioRecordingAction& action) override;

  // The session's engine; empty when the session or the engine is gone.
  std::shared_ptr<Core> core();

  // Copies for tests and views.
  std::vector<std::shared_ptr<AudioRecordingAction>> actions();
  std::shared_ptr<AudioRecordingAction> current();
  AudioInfo audio_format();
  // The current take's picture path (inside the resource archive) and file path.
  std::wstring image_path();
  std::wstring file_path();
  std::shared_ptr<ImageResource> image();

 private:
  friend class AudioRecordingAction;
  struct Pass;

  // The recording lock counts its holds (LockHolds.h): a session command waits for it with the
  // session's mutex held, which the audio thread takes at every tick.
  using Mutex = lock_holds::Counted<boost::shared_mutex>;
  using Lock = boost::unique_lock<Mutex>;

  // Whether an attempt may start for `hand`: there is audio input and no take; the caller holds
  // the lock.
  bool may_start(const std::shared_ptr<Hand>& hand) const;
  // Appends an attempt bound to `hand`; the caller holds the lock exclusively.
  std::shared_ptr<AudioRecordingAction> add_action(const std::shared_ptr<Hand>& hand);
  void step(AudioRecordingAction& action, Pass& pass);
  void wait(AudioRecordingAction& action);
  void gather(AudioRecordingAction& action, Pass& pass);
  void start_action6(AudioRecordingAction& action, Pass& pass);
  void start_recording(AudioRecordingAction& action, Pass& pass);
  void proc_finalize(AudioRecordingAction& action, Pass& pass);
  void picture_out(AudioRecordingAction& action, Pass& pass);
  void finish(AudioRecordingAction& action, Pass& pass);
  void queue_mark(const AudioRecordingAction& action, std::int32_t state, std::int32_t n, Pass& pass);
  // Moves the current take on as the capture has: armed to recording, recording to writing.
  void follow_capture(AudioRecordingAction& action);
  // Ends the current take without writing it; the caller holds the recording lock.
  void drop_take(const Lock& lock);
  // The session's audio layer at `volume` percent; the caller holds the session's mutex.
  static void set_layer_volume(const std::shared_ptr<Session>& session, std::int32_t volume);

  Mutex mutex_{"recording"};
  std::weak_ptr<Session> session_;
  std::vector<std::shared_ptr<AudioRecordingAction>> actions_;
  std::weak_ptr<AudioRecordingAction> current_;
  std::wstring image_path_;
  std::wstring file_path_;
  std::shared_ptr<ImageResource> image_;
  std::shared_ptr<ITexture> texture_;
  std::shared_ptr<Scene> scene_;
  AudioInfo audio_format_;
  TakeCapture capture_;
  boost::signals2::scoped_connection connection_;
};

// A virtual hand at a stage point for a take made with the mouse: open and still whatever its
// history says, near, and centred on the point.
std::shared_ptr<Hand> pointer_hand(float x, float y);

// Lets every new session make its audio recording (Session::init calls the maker).
void install_audio_recording_maker();

}  // namespace yoreva::core
