/*
 * Runs the transport of a session and keeps its audio, image and recording layers, its MIDI clock
 * and its listeners in step. The status moves within one of two sets: Stop, Ready and Play on the
 * session's own time, or SyncStop, SyncReady and SyncPlay along with a received clock. The MIDI
 * output decides which set is in use. During play, ticks and loop ends ask the subclass for the
 * position and pass it on. init must run before anything else: the clock objects it makes are used
 * without a test, while the layers may be missing.
 */
#include "core/engine/Session.h"

#include "common/util/LockHolds.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/Core.h"
#include "core/engine/MidiClock.h"
#include "core/engine/SceneSession.h"
#include "core/engine/SessionScene.h"
#include "core/engine/UILayer.h"
#include "core/midi/MidiTracker.h"
#include "core/model/Model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace yoreva::core {

// Read when a session runs init, so a maker set later reaches only sessions created after that.
SessionLayerMakers& session_layer_makers() {
  static SessionLayerMakers makers;
  return makers;
}

Session::Session(std::weak_ptr<Core> engine, std::weak_ptr<Model> owner)
    : engine_(std::move(engine)), owner_(std::move(owner)) {}

Session::~Session() {
  // Its layers, its clock and the scene it played go with it.
  lock_holds::note_work("freeing a session");
}

void Session::init() {
  const std::shared_ptr<Session> self = shared_from_this();
  if (const std::shared_ptr<Model> model = owner_.lock()) {
    // Tracking the session ends the connection when the session is freed, and keeps the session
    // alive while the slot runs.
    owner_connection_ =
        model->changed.connect(boost::signals2::signal<void()>::slot_type(&Session::wake_core, this).track_foreign(self));
  }
  const SessionLayerMakers& makers = session_layer_makers();
  if (makers.audio_recording) audio_recording_ = makers.audio_recording(self);
  // The cast finds the subclass only because init runs after construction; inside this class's
  // constructor it would yield null.
  if (makers.image_layer) image_layer_ = makers.image_layer(self, dynamic_cast<SceneSession*>(this) != nullptr);
  if (makers.audio_layer) audio_layer_ = makers.audio_layer(self);
  ui_layer_ = std::make_shared<UILayer>(self);
  clock_receiver_ = std::make_shared<MidiClockReceiver>(self);
  clock_sender_ = std::make_shared<MidiClockSender>();
}

void Session::midi_event(MidiEvent) {}

void Session::wake_core() {
  if (const std::shared_ptr<Core> core = engine_.lock()) core->wake();
}

// --- transport ---------------------------------------------------------------------------------

void Session::command(Lock& lock, int command) {
  // A command that doesn't fit the present status is dropped without notice.
  switch (command) {
    case 0:
      command_stop();
      break;
    case 1:
      command_ready(lock);
      break;
    case 3:
      command_play(lock);
      break;
    case 4:
      command_sync_stop();
      break;
    case 5:
      if (status_ == Status::SyncStop) command_sync_ready(lock);
      break;
    case 7:
      // From SyncStop both lines act: the first moves to SyncReady, which lets the second go on to
      // SyncPlay in the same command.
      if (status_ == Status::SyncStop) command_sync_ready(lock);
      if (status_ == Status::SyncReady) command_sync_play(lock);
      break;
    default:
      break;
  }
}

void Session::command_play(Lock& lock) {
  // Play during play does nothing, so it neither restarts the scene nor sends a second Start.
  if (status_ != Status::Stop && status_ != Status::Ready) return;
  const Position p = position(lock);
  if (p.scene) {
    reset_scene_play_state(*p.scene);
    // Play takes the loop's tempo as it stands; only a change of scene cuts it.
    if (const auto loop = scene_loop(*p.scene)) set_tempo(loop->tempo);
  }
  if (send_clock_) send_start_or_continue(p);
  if (audio_layer_) {
    audio_layer_->set_status(Status::Play);
    audio_layer_->set_position(p, nullptr);
  }
  if (image_layer_) {
    image_layer_->set_scene(p.scene);
    image_layer_->play();
  }
  // Listeners are told last, when the layers already run.
  set_status(Status::Play);
}

// From Play this works as a pause: sound and recordings stop, but the image layer is made ready
// instead of stopped.
void Session::command_ready(Lock&) {
  if (status_ == Status::Stop) {
    if (image_layer_) image_layer_->ready();
    set_status(Status::Ready);
  } else if (status_ == Status::Play) {
    if (send_clock_) clock_sender_->stop();
    stop_audio_side();
    if (image_layer_) image_layer_->ready();
    stop_recordings();
    set_status(Status::Ready);
  }
}

void Session::command_stop() {
  if (status_ != Status::Ready && status_ != Status::Play) return;
  stop_transport(Status::Play, Status::Stop);
}

void Session::command_sync_stop() {
  if (status_ != Status::SyncReady && status_ != Status::SyncPlay) return;
  stop_transport(Status::SyncPlay, Status::SyncStop);
}

void Session::stop_transport(Status playing, Status stopped) {
  // Tested before the status changes, so a MIDI Stop goes out only when something was playing;
  // from Ready none is sent.
  if (status_ == playing && send_clock_) clock_sender_->stop();
  stop_audio_side();
  if (image_layer_) image_layer_->stop();
  stop_recordings();
  set_status(stopped);
}

void Session::command_sync_ready(Lock& lock) {
  if (status_ != Status::SyncStop) return;
  const Position p = position(lock);
  // Received clocks count on from the session's own position.
  clock_receiver_->set_tick_data(p.tick_data);
  if (image_layer_) {
    image_layer_->set_scene(p.scene);
    image_layer_->ready();
  }
  // Waits for a MIDI Start or Continue.
  set_status(Status::SyncReady);
}

void Session::command_sync_play(Lock& lock) {
  if (status_ != Status::SyncReady) return;
  const Position p = position(lock);
  if (send_clock_) send_start_or_continue(p);
  // The audio layer plays items along with the received clock, without the loop.
  if (audio_layer_) audio_layer_->set_status(Status::SyncPlay);
  if (image_layer_) {
    image_layer_->set_scene(p.scene);
    image_layer_->play();
  }
  set_status(Status::SyncPlay);
}

// Goes back to SyncReady and not to SyncStop, so the next Start or Continue can set it playing
// again. Unlike stop_transport, it leaves recordings alone.
void Session::clock_stopped() {
  if (send_clock_) clock_sender_->stop();
  if (audio_layer_) audio_layer_->set_status(Status::SyncReady);
  if (image_layer_) image_layer_->ready();
  set_status(Status::SyncReady);
}

void Session::leave_midi_output() {
  // The latest possible time makes everything queued due, so it goes out while the tracker still
  // has its output.
  if (audio_layer_) audio_layer_->midi_tracker().send_due(std::numeric_limits<std::int64_t>::max());
  set_midi_output(nullptr);
}

void Session::set_midi_output(device::midi::MidiStream* stream) {
  Lock lock(*this);
  midi_output_ = stream;
  clock_sender_->set_output(stream);
  if (audio_layer_) audio_layer_->midi_tracker().set_output(stream);
  // Null only takes the output away: the status and both clock flags stay as they were.
  if (!stream) return;

  const bool receive = stream->HasClockInput();
  if (receive != receive_clock_) {
    // The old set is left by its own stop command, because the commands of one set ignore the
    // statuses of the other. Then the status jumps to the stopped one of the new set, and the
    // switch below climbs back to where it was.
    const Status before = status_;
    if (before == Status::Ready || before == Status::Play) {
      command_stop();
    } else if (before == Status::SyncReady || before == Status::SyncPlay) {
      command_sync_stop();
    }
    status_ = receive ? Status::SyncStop : Status::Stop;
    receive_clock_ = receive;
    status_changed_(status_);
    switch (before) {
      case Status::Ready:
        command_sync_ready(lock);
        break;
      // Play becomes SyncStop, then SyncReady, then SyncPlay: command_sync_play accepts only
      // SyncReady.
      case Status::Play:
        command_sync_ready(lock);
        command_sync_play(lock);
        break;
      case Status::SyncReady:
        command_ready(lock);
        break;
      case Status::SyncPlay:
        command_play(lock);
        break;
      default:
        break;
    }
  }
  send_clock_ = stream->HasClockOutput();
}

// --- clock and position -------------------------------------------------------------------------

void Session::on_tick(const TickData& tick) {
  Lock lock(*this);
  // Clock goes out at 24 messages per beat, one per tick: a tick of the audio output when its
  // frame plays, a tick of received clock at once.
  if (send_clock_) {
    if (status_ == Status::SyncPlay) {
      clock_sender_->clock();
    } else {
      clock_sender_->clock_in_buffer(tick.offset);
    }
  }
  // The subclass takes the tick before the audio layer plays it, so the stored position is never
  // behind the sound.
  tick_process(lock, tick);
  if (audio_layer_) audio_layer_->tick(tick);
}

void Session::begin_audio_buffer(std::uint32_t frames, std::uint32_t rate) {
  // Has to come before the buffer's ticks: their offsets are frames counted from the moment noted
  // here.
  clock_sender_->begin_audio_buffer(MidiTracker::steady_now(), frames, rate);
}

void Session::on_loop_end(int input_start, const TickData& tick) {
  Lock lock(*this);
  // Keeps the scene being left alive until the end of this method, where it still gets a last
  // tick.
  std::shared_ptr<Scene> old_scene = current_scene_;
  const Position p = loop_end_process(lock, tick);
  current_scene_ = p.scene;
  const bool changed = !old_scene || !same_scene(old_scene, p.scene);
  // The scene being left gets the tick once more, for the items it still plays.
  if (old_scene && changed && audio_layer_) audio_layer_->tick(tick);
  if (p.scene) {
    // A loop within one scene skips this, so the scene's play state isn't reset and a tempo set by
    // tempo_up outlives the loop end.
    if (changed) enter_scene(p.scene);
  } else {
    scene_changed_(nullptr);
  }
  if (receive_clock_) clock_receiver_->set_tick_data(p.tick_data);
  if (audio_layer_) {
    // Tells the audio layer at which input frame the new round begins; a plain change of position
    // passes null instead.
    const std::uint32_t start = static_cast<std::uint32_t>(input_start);
    audio_layer_->set_position(p, &start);
  }
  image_set_scene(p.scene);
  // The scene left may have no other holder: it is freed off the audio thread.
  release::let_go(std::move(old_scene));
}

void Session::set_position(const Position& p) {
  const std::shared_ptr<Scene> old_scene = current_scene_;
  if (send_clock_) {
    const bool playing = status_ == Status::Play;
    // A running clock is stopped around the move, since receivers take a song position while
    // stopped. Then it starts again from the new place.
    if (playing) clock_sender_->stop();
    clock_sender_->song_position(p.tick_data.global_tick);
    if (playing) send_start_or_continue(p);
  }
  current_scene_ = p.scene;
  if (p.scene) {
    // A move within the same scene keeps its play state and tempo; only another scene is entered.
    if (!old_scene || !same_scene(old_scene, p.scene)) enter_scene(p.scene);
  } else {
    scene_changed_(nullptr);
    stop_recordings();
  }
  if (receive_clock_) clock_receiver_->set_tick_data(p.tick_data);
  if (audio_layer_) audio_layer_->set_position(p, nullptr);
  image_set_scene(p.scene);
}

void Session::enter_scene(const std::shared_ptr<Scene>& scene) {
  scene_changed_(scene);
  reset_scene_play_state(*scene);
  // A loop tempo of 127.8 becomes 127 on entering the scene, whereas Play uses 127.8.
  if (const auto loop = scene_loop(*scene)) set_tempo(std::trunc(loop->tempo));
}

// --- tempo --------------------------------------------------------------------------------------

void Session::set_tempo(float tempo) {
  // Takes the value without limits; step_tempo applies the range before it calls. The layer, the
  // tracker and the listeners have to get the same number, so a change of tempo should go through
  // here.
  tempo_ = tempo;
  if (audio_layer_) {
    audio_layer_->set_tempo(tempo);
    audio_layer_->midi_tracker().set_tempo(tempo);
  }
  tempo_changed_(tempo);
}

float Session::tempo() const { return tempo_; }

void Session::tempo_up() { step_tempo(1); }

void Session::tempo_down() { step_tempo(-1); }

void Session::step_tempo(int direction) {
  // Without an audio layer there is no tracker to ask; its widest range stands in.
  const TempoRange range = audio_layer_ ? audio_layer_->tempo_range() : TempoRange{};
  // The step comes before the cut to whole beats: 127.8 goes up to 128 and down to 126, if the
  // range allows.
  const float stepped = tempo_ + static_cast<float>(direction);
  const float limited = std::max(range.low, std::min(stepped, range.high));
  set_tempo(std::trunc(limited));
}

// --- signals and queries ------------------------------------------------------------------------

realtime::Connection Session::connect_scene(const SceneSignal::slot_type& slot) {
  return scene_changed_.connect(slot);
}

realtime::Connection Session::connect_status(const StatusSignal::slot_type& slot) {
  return status_changed_.connect(slot);
}

realtime::Connection Session::connect_tempo(const TempoSignal::slot_type& slot) {
  return tempo_changed_.connect(slot);
}

Status Session::GetStatus() {
  Lock lock(*this);
  return status_;
}

std::shared_ptr<Scene> Session::GetScene() {
  Lock lock(*this);
  // The returned pointer keeps the scene alive even after the session has moved on.
  return current_scene_;
}

// --- common steps -------------------------------------------------------------------------------

void Session::set_status(Status status) {
  // Stored before it is sent, so a slot that reads the status finds the new one.
  status_ = status;
  status_changed_(status);
}

void Session::send_start_or_continue(const Position& p) {
  // Start means from the beginning, Continue from the song position: play at tick 0 sends Start,
  // play at tick 480 sends Continue.
  if (p.tick_data.global_tick != 0) {
    clock_sender_->resume();
  } else {
    clock_sender_->start();
  }
}

void Session::stop_audio_side() {
  if (!audio_layer_) return;
  audio_layer_->stop_loop();
  audio_layer_->set_status(Status::Stop);
}

void Session::stop_recordings() {
  if (audio_recording_) audio_recording_->stop_all();
}

void Session::image_set_scene(const std::shared_ptr<Scene>& scene) {
  if (image_layer_) image_layer_->set_scene(scene);
}

}  // namespace yoreva::core
