/*
 * Records a short take from the audio input once a hand has been held open and still, and turns it
 * into an icon with a picture in the scene. An attempt is a small state machine that process steps
 * once per pass under the locks, while loading pictures, writing files and making icons are
 * gathered in a Pass and done after the locks are released. The first attempt to finish gathering
 * becomes the take, held weakly in current_. Audio input goes straight to capture_, whose own
 * state moves the take from Armed towards Writing. Locks are taken in one order: tracked hands,
 * session, then mutex_.
 */
#include "core/engine/AudioRecording.h"

#include "common/logger/Logger.h"
#include "common/util/LockHolds.h"
#include "common/util/Utf.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/HandPass.h"
#include "core/engine/RecordedTake.h"
#include "core/engine/RecordingIndicator.h"
#include "core/engine/Session.h"
#include "core/gesture/Gesture.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceLocator.h"
#include "core/media/SoundResource.h"
#include "core/media/SoundWriter.h"
#include "core/model/ImageResource.h"
#include "core/model/Scene.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/lock_types.hpp>

#include <algorithm>
#include <ctime>
#include <optional>

namespace yoreva::core {

namespace fs = boost::filesystem;

namespace {

// Good frames that start the gathering, and bad frames the gathering tolerates.
constexpr std::int32_t kSteadyFrames = 10;
// A good frame refills the steadiness to this value and a bad one takes one away. Four bad frames
// in a row leave 1 and the attempt lives; the fifth leaves 0 and ends it.
constexpr std::int32_t kTolerance = 5;
// Frames of the states; a state is left when its count exceeds these.
constexpr std::int32_t kRingFrames = 5;
// The count is compared after it was raised, so a state lasts one pass longer than its constant:
// the spin is drawn with n from 0 to 20, which is 21 passes.
constexpr std::int32_t kSpinFrames = 20;
constexpr std::int32_t kBlinkFrames = 6;
constexpr std::int32_t kPictureInFrames = 6;
constexpr std::int32_t kSettleFrames = 10;
constexpr std::int32_t kPictureOutFrames = 10;
// The longest take, in seconds of input.
constexpr std::uint32_t kTakeSeconds = 8;
// The volume given back after a take. It is this fixed value, not the one the layer had before the
// take muted it.
constexpr std::int32_t kFullVolume = 100;

// The hand is near, open over its last five reports and has kept still over its last ten.
bool good_frame(const Hand& hand) {
  return hand.is_near() && hand.open.active(5, 0.8f) && hand.is_still(10, 20);
}

// A grab action that holds, closes on, drags or drops an icon.
bool grabbing(const GrabAction& grab) {
  // A range test: it relies on the order of the enumerators, so a new state placed between Holding
  // and Dropping counts as grabbing too.
  return grab.state >= GrabAction::Holding && grab.state <= GrabAction::Dropping;
}

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, whereas std::localtime returns a shared static one
  // that another thread could overwrite.
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// One pass of process: what it runs under its locks and what it leaves for after them.
struct AudioRecording::Pass {
  // Both are locked once at the start of the pass and may be null; holding them here keeps them
  // alive through the slow half too.
  std::shared_ptr<Session> session;
  std::shared_ptr<Core> core;
  DrawQueue& queue;

  struct PictureLoad {
    // Weak, so that a load under way does not keep an ended attempt alive; the result is then
    // dropped.
    std::weak_ptr<AudioRecordingAction> action;
    std::wstring path;
  };
  struct FileWrite {
    fs::path path;
    // The samples are owned by this entry, so the file can be written while the capture is already
    // used for something else.
    std::vector<float> samples;
    AudioInfo format;
  };
  struct Attach {
    fs::path path;
    std::shared_ptr<ImageResource> picture;
    std::shared_ptr<Scene> scene;
    std::weak_ptr<Hand> hand;
    float x = 0;
    float y = 0;
  };
  // Filled by the steps under the locks and worked off afterwards in this order. A take's file is
  // written in the pass that leaves Writing, its icon is queued ten passes later, so the sound can
  // be loaded from the file.
  std::vector<PictureLoad> pictures;
  std::vector<FileWrite> writes;
  std::vector<Attach> attaches;
};

AudioRecordingAction::AudioRecordingAction(AudioRecording* o, std::weak_ptr<Hand> h) : owner(o), hand(std::move(h)) {}

// Changes the meaning of steadiness: while waiting it counts up towards the start, from here it is
// a reserve that bad frames use up. The caller holds mutex_ exclusively.
void AudioRecordingAction::start() {
  state = Gathering1;
  count = 0;
  steadiness = kTolerance;
  const std::shared_ptr<Hand> h = hand.lock();
  if (!h) {
    state = Finished;
    return;
  }
  x = h->filtered_centre.x;
  y = h->filtered_centre.y;
  // A hand that starts to gather lets go of its grab, so that it does not do both at once.
  if (const std::shared_ptr<GrabAction> grab = h->grab.lock()) grab->release();
}

// Connects outside the constructor, because tracking needs a weak pointer to the finished object,
// which does not exist before make_shared returns.
std::shared_ptr<AudioRecording> AudioRecording::create(const std::shared_ptr<Session>& session) {
  auto recording = std::make_shared<AudioRecording>(session);
  if (const std::shared_ptr<Core> engine = session ? session->engine().lock() : nullptr) {
    const std::weak_ptr<AudioRecording> weak = recording;
    // The slot captures a raw pointer and tracks the weak one: Boost.Signals2 holds the recording
    // for the length of a call and drops the slot once it is gone. Capturing a shared pointer
    // would let the signal keep the recording alive.
    recording->connection_ = engine->ConnectWithCurrent(
        ICore::AudioInfoSignal::slot_type([raw = recording.get()](const AudioInfo& info) { raw->on_audio_info(info); })
            .track_foreign(weak));
  }
  return recording;
}

void install_audio_recording_maker() {
  session_layer_makers().audio_recording =
      [](const std::shared_ptr<Session>& session) -> std::shared_ptr<AudioRecordingInterface> {
    return AudioRecording::create(session);
  };
}

// Makes a hand at a fixed point, with openness and stillness forced since there are no tracker
// reports behind it. Both centres are set because the gathering reads the filtered one.
std::shared_ptr<Hand> pointer_hand(float x, float y) {
  auto hand = std::make_shared<Hand>();
  hand->open.forced = true;
  hand->forced_still = true;
  hand->centre = cv::Point2f(x, y);
  hand->filtered_centre = cv::Point2f(x, y);
  return hand;
}

AudioRecording::AudioRecording(std::weak_ptr<Session> session) : session_(std::move(session)) {}

AudioRecording::~AudioRecording() = default;

std::shared_ptr<Core> AudioRecording::core() {
  const std::shared_ptr<Session> session = session_.lock();
  return session ? session->engine().lock() : nullptr;
}

// Does nothing without a session or an audio layer. Callers hold the session's mutex whenever
// there is a session.
void AudioRecording::set_layer_volume(const std::shared_ptr<Session>& session, std::int32_t volume) {
  if (!session) return;
  if (const auto& layer = session->audio_layer()) layer->set_layer_volume(volume);
}

// The Lock parameter is there to make callers show that they hold mutex_. The attempt stays in
// actions_ as Finished; stop_all has emptied the list already, otherwise the next pass removes it.
void AudioRecording::drop_take(const Lock&) {
  if (const std::shared_ptr<AudioRecordingAction> take = current_.lock()) take->state = AudioRecordingAction::Finished;
  current_.reset();
  // Taking the samples into a local vector empties the capture; they are discarded with it.
  std::vector<float> dropped;
  capture_.take(dropped);
}

// A take cannot outlive its format: its sample limit was worked out from the old one, and its file
// would be written with the new one.
void AudioRecording::on_audio_info(const AudioInfo& info) {
  const std::shared_ptr<Session> session = session_.lock();
  std::optional<Session::Lock> hold;
  // The session's mutex comes before mutex_, as in process. With the session gone, the format is
  // still stored.
  if (session) hold.emplace(*session);
  Lock lock(mutex_);
  if (!current_.expired()) {
    drop_take(lock);
    // The take may have muted the layer; nothing else would give the volume back.
    set_layer_volume(session, kFullVolume);
  }
  audio_format_ = AudioInfo(info.input_channels, info.output_channels, info.input_sample_rate,
                            info.output_sample_rate);
}

// True only from the end of the gathering on; attempts that still wait or gather do not count.
bool AudioRecording::is_active() {
  boost::shared_lock<Mutex> lock(mutex_);
  return !current_.expired();
}

// Zero input channels mean there is nothing to record from. The caller holds mutex_, or the answer
// could be outdated before it is used.
bool AudioRecording::may_start(const std::shared_ptr<Hand>& hand) const {
  return hand && audio_format_.input_channels != 0 && current_.expired();
}

std::shared_ptr<AudioRecordingAction> AudioRecording::add_action(const std::shared_ptr<Hand>& hand) {
  auto action = std::make_shared<AudioRecordingAction>(this, hand);
  actions_.push_back(action);
  hand->recording = action;
  return action;
}

// Adds an attempt without starting it, unlike start_take. The upgrade lock lets readers go on
// during the check and keeps other writers out until the upgrade, so the answer still holds when
// the action is added.
std::shared_ptr<AudioRecordingAction> AudioRecording::create_action(const std::shared_ptr<Hand>& hand) {
  boost::upgrade_lock<Mutex> lock(mutex_);
  if (!may_start(hand)) return nullptr;
  boost::upgrade_to_unique_lock<Mutex> exclusive(lock);
  return add_action(hand);
}

std::shared_ptr<AudioRecordingAction> AudioRecording::start_take(const std::shared_ptr<Hand>& hand) {
  Lock lock(mutex_);
  if (!may_start(hand)) return nullptr;
  const std::shared_ptr<AudioRecordingAction> action = add_action(hand);
  action->start();
  return action;
}

void AudioRecording::end_recording() {
  boost::upgrade_lock<Mutex> lock(mutex_);
  const std::shared_ptr<AudioRecordingAction> take = current_.lock();
  if (!take) return;
  boost::upgrade_to_unique_lock<Mutex> exclusive(lock);
  // The capture may have moved on since the last pass. A take still marked Armed whose capture has
  // begun becomes Recording here and can be ended; one whose capture has ended becomes Writing and
  // needs no end().
  follow_capture(*take);
  if (take->state != AudioRecordingAction::Recording) return;
  take->state = AudioRecordingAction::Writing;
  capture_.end();
}

void AudioRecording::stop_all() {
  const std::shared_ptr<Session> session = session_.lock();
  std::optional<Session::Lock> hold;
  if (session) hold.emplace(*session);
  Lock lock(mutex_);
  // Marked before the list is cleared, since others may still hold these actions and ask for their
  // state.
  for (const auto& action : actions_) action->state = AudioRecordingAction::Finished;
  actions_.clear();
  drop_take(lock);
  set_layer_volume(session, kFullVolume);
}

// Takes no lock of the recording, so the caller does not wait for a pass that holds mutex_.
void AudioRecording::on_audio_input(const AudioInfo&, const AudioInterleavedBuffer& input) { capture_.append(input); }

std::int32_t AudioRecording::action_state(const AudioRecordingAction& action) {
  boost::shared_lock<Mutex> lock(mutex_);
  return action.state;
}

// Returns a copy, so the caller can go through it without the lock while passes add to or shorten
// the list.
std::vector<std::shared_ptr<AudioRecordingAction>> AudioRecording::actions() {
  boost::shared_lock<Mutex> lock(mutex_);
  return actions_;
}

std::shared_ptr<AudioRecordingAction> AudioRecording::current() {
  boost::shared_lock<Mutex> lock(mutex_);
  return current_.lock();
}

AudioInfo AudioRecording::audio_format() {
  boost::shared_lock<Mutex> lock(mutex_);
  return audio_format_;
}

std::wstring AudioRecording::image_path() {
  boost::shared_lock<Mutex> lock(mutex_);
  return image_path_;
}

// Set when a take is armed, so the path is known before its file exists.
std::wstring AudioRecording::file_path() {
  boost::shared_lock<Mutex> lock(mutex_);
  return file_path_;
}

std::shared_ptr<ImageResource> AudioRecording::image() {
  boost::shared_lock<Mutex> lock(mutex_);
  return image_;
}

// --- the pass ----------------------------------------------------------------------------------

void AudioRecording::process(DrawQueue& queue) {
  {
    // Most frames have no attempt: they take no other lock.
    boost::shared_lock<Mutex> lock(mutex_);
    // The shared lock ends with this block. Keeping it while waiting for the session's mutex would
    // break the lock order.
    if (actions_.empty()) return;
  }
  Pass pass{session_.lock(), nullptr, queue, {}, {}, {}};
  pass.core = pass.session ? pass.session->engine().lock() : nullptr;
  {
    // The locks in their order: the tracked hands are read as the tracker allows, the session's
    // mutex lets a take mute the audio layer and read the scene, then the attempts themselves.
    // A session command holds the session's mutex while it takes the recording's lock: waiting
    // for the session with that lock held would close the circle, and is recorded.
    boost::shared_lock<boost::shared_mutex> hands;
    if (pass.core) hands = boost::shared_lock<boost::shared_mutex>(pass.core->gesture().hands_lock);
    std::optional<Session::Lock> hold;
    lock_holds::note_work("waiting for the session's mutex");
    if (pass.session) hold.emplace(*pass.session);
    Lock lock(mutex_);
    // Erasing moves the next action to index i, so i advances only when nothing was erased. An
    // attempt finished by an earlier one is removed in this same pass, one before it in the next.
    for (std::size_t i = 0; i < actions_.size();) {
      const std::shared_ptr<AudioRecordingAction> action = actions_[i];
      step(*action, pass);
      if (action->state == AudioRecordingAction::Finished) {
        if (current_.lock() == action) current_.reset();
        actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }

  // The slow half, with no lock held.
  for (Pass::PictureLoad& load : pass.pictures) {
    // The engine is present here: start_action6 queues a load only when it has one.
    auto picture = ImageResource::make(ResourceEntry(ResourceLocator::instance().root(), load.path));
    std::vector<std::uint8_t> work;
    picture->load(work, pass.core->getShared());
    std::shared_ptr<ITexture> texture = picture->frames.empty() ? nullptr : picture->frames.front().texture;
    if (!texture) LOG(log::Warning, "rec texture is empty: %s", to_utf8(load.path));
    Lock lock(mutex_);
    const std::shared_ptr<AudioRecordingAction> action = load.action.lock();
    // The take may have been dropped or stopped during the load; a picture that comes too late
    // must not replace that of a newer take.
    if (action && current_.lock() == action) {
      image_ = std::move(picture);
      texture_ = std::move(texture);
    }
  }
  for (Pass::FileWrite& write : pass.writes) {
    boost::system::error_code ec;
    // The error code only keeps this from throwing; a folder that could not be made shows up as a
    // failed write, which is logged.
    fs::create_directories(write.path.parent_path(), ec);
    std::string error;
    if (!write_pcm16_wav(write.path, write.samples.data(), write.samples.size(), write.format.input_sample_rate,
                         write.format.input_channels, error))
      LOG(log::Error, "[audiorec] %s", error);
  }
  for (Pass::Attach& attach : pass.attaches) {
    const ResourceEntry entry = ResourceLocator::instance().resolve(wide_path(attach.path), nullptr, PathOrigin::User);
    const std::shared_ptr<SoundResource> sound = make_sound_resource(entry);
    const std::shared_ptr<Model> model = attach.scene ? attach.scene->owner().lock() : nullptr;
    if (!sound->load() || !pass.session || !pass.core || !model) continue;
    // The posted job holds the engine weakly, so a job still waiting does not keep it alive; the
    // model, scene and sound are held until it has run.
    const std::weak_ptr<Core> engine = pass.core;
    pass.core->post([engine, model, attach, sound] {
      if (const std::shared_ptr<Core> core = engine.lock())
        add_recorded_icon(core, model, attach.scene, attach.x, attach.y, attach.picture, sound);
    });
    if (const std::shared_ptr<Hand> hand = attach.hand.lock()) hand->recording.reset();
  }
}

// State and count are passed in because gather may already have changed the action's own: the mark
// shows what the pass began with.
void AudioRecording::queue_mark(const AudioRecordingAction& action, std::int32_t state, std::int32_t n, Pass& pass) {
  IndicatorFrame frame;
  frame.state = state;
  frame.n = n;
  frame.x = action.x;
  frame.y = action.y;
  frame.steadiness = action.steadiness;
  frame.level = capture_.level();
  frame.picture = texture_;
  queue_indicator(pass.queue, frame);
}

// Brings the take in line with a capture that runs between passes. Both tests can apply in one
// call: a capture that began and ended since the last pass takes the action from Armed to Writing
// at once.
void AudioRecording::follow_capture(AudioRecordingAction& action) {
  const TakeCapture::State captured = capture_.state();
  if (action.state == AudioRecordingAction::Armed &&
      (captured == TakeCapture::State::Recording || captured == TakeCapture::State::Ended)) {
    action.count = 0;
    action.state = AudioRecordingAction::Recording;
  }
  if (action.state == AudioRecordingAction::Recording && captured == TakeCapture::State::Ended)
    action.state = AudioRecordingAction::Writing;
}

void AudioRecording::step(AudioRecordingAction& a, Pass& pass) {
  using A = AudioRecordingAction;
  // Only the take may follow the capture; other attempts have no part in it.
  if (current_.lock().get() == &a) follow_capture(a);
  // Everything from the gathering on needs the engine; writing the file does not.
  if (a.state >= A::Gathering1 && a.state != A::Writing && a.state <= A::PictureOut && !pass.core) return;
  const std::int32_t n = a.count;
  switch (a.state) {
    case A::Waiting:
      wait(a);
      break;
    case A::Gathering1:
    case A::Gathering2:
    case A::Gathering3:
    case A::Spinning:
      gather(a, pass);
      break;
    case A::Ready:
      queue_mark(a, A::Ready, n, pass);
      if (++a.count > kBlinkFrames) start_action6(a, pass);
      break;
    case A::PictureIn:
      queue_mark(a, A::PictureIn, n, pass);
      if (++a.count > kPictureInFrames) {
        a.count = 0;
        a.state = A::PictureSettles;
      }
      break;
    case A::PictureSettles:
      queue_mark(a, A::PictureSettles, n, pass);
      if (++a.count > kSettleFrames) start_recording(a, pass);
      break;
    // Has no time limit here: the count stands still and only the capture's start moves the take
    // on.
    case A::Armed:
      queue_mark(a, A::Armed, n, pass);
      break;
    case A::Recording:
      queue_mark(a, A::Recording, n, pass);
      // Counts for the drawing only; the end comes from the capture or from end_recording.
      ++a.count;
      break;
    case A::Writing:
      proc_finalize(a, pass);
      break;
    case A::PictureOut:
      picture_out(a, pass);
      break;
    default:
      break;
  }
}

void AudioRecording::wait(AudioRecordingAction& a) {
  const std::shared_ptr<Hand> hand = a.hand.lock();
  if (!hand) {
    a.state = AudioRecordingAction::Finished;
    return;
  }
  const std::shared_ptr<GrabAction> grab = hand->grab.lock();
  if (grab && grabbing(*grab)) {
    a.steadiness = 0;
  } else if (good_frame(*hand)) {
    // Ten good frames start the gathering, not necessarily in a row: eight good, two bad and four
    // good give 8, 6 and 10. A grab sets the count back to zero.
    if (++a.steadiness >= kSteadyFrames) a.start();
  } else {
    a.steadiness = std::max(a.steadiness - 1, 0);
  }
}

void AudioRecording::gather(AudioRecordingAction& a, Pass& pass) {
  // Kept from before the changes below, so that an attempt ending in this pass is still drawn, and
  // judged, by the state it was in.
  const std::int32_t state = a.state;
  const std::int32_t n = a.count;
  const std::shared_ptr<Hand> hand = a.hand.lock();
  if (hand && good_frame(*hand)) {
    a.steadiness = kTolerance;
  } else if (--a.steadiness < 1) {
    a.state = AudioRecordingAction::Finished;
  }
  if (hand) {
    // The mark follows the hand; when the hand is lost it stays at the last place while the
    // steadiness runs out.
    a.x = hand->filtered_centre.x;
    a.y = hand->filtered_centre.y;
  }
  queue_mark(a, state, n, pass);
  ++a.count;
  if (state != AudioRecordingAction::Spinning) {
    // Each ring takes its frames even through a bad one: the new state replaces an ending.
    if (a.count > kRingFrames) {
      a.count = 0;
      // Needs the three gathering states and Spinning to have consecutive values.
      a.state = state + 1;
    }
    return;
  }
  // While another take is current the spin goes on past its frames, until that take ends or the
  // hand gives up.
  if (a.count <= kSpinFrames || !current_.expired()) return;
  // The first attempt to finish gathering takes the take; the others end.
  current_ = a.shared_from_this();
  for (const auto& other : actions_) {
    if (other.get() != &a) other->state = AudioRecordingAction::Finished;
  }
  a.count = 0;
  a.state = AudioRecordingAction::Ready;
}

void AudioRecording::start_action6(AudioRecordingAction& a, Pass& pass) {
  a.count = 0;
  a.state = AudioRecordingAction::PictureIn;
  if (!pass.core || !pass.session || pass.session->owner().expired()) return;
  image_path_ = TakePictures::shared().next();
  // The last take's picture must not be drawn while the new one loads.
  image_.reset();
  texture_.reset();
  // Loaded once the pass has let go of its locks, before the take is armed.
  pass.pictures.push_back({a.shared_from_this(), image_path_});
}

void AudioRecording::start_recording(AudioRecordingAction& a, Pass& pass) {
  a.count = 0;
  if (!pass.session || !pass.core) return;
  // The session's mutex is held by the pass.
  scene_ = pass.session->GetScene();
  // Checked before the layer is muted, so an attempt without a scene leaves the volume alone.
  if (!scene_) {
    a.state = AudioRecordingAction::Finished;
    return;
  }
  const fs::path path = take_file_path(recordings_folder(pass.core->config()), local_now());
  file_path_ = wide_path(path);
  // Counts interleaved samples, not frames: 48000 Hz with 2 channels gives 48000 x 2 x 8 = 768000.
  const std::uint32_t limit = static_cast<std::uint32_t>(audio_format_.input_sample_rate) *
                              static_cast<std::uint32_t>(audio_format_.input_channels) * kTakeSeconds;
  std::vector<float> buffer;
  buffer.reserve(TakeCapture::reservation(limit, audio_format_.input_sample_rate, audio_format_.input_channels));
  // Muted before the capture is armed, so that the take does not start on the layer's own
  // playback.
  set_layer_volume(pass.session, 0);
  a.state = AudioRecordingAction::Armed;
  capture_.arm(buffer, limit);
}

void AudioRecording::proc_finalize(AudioRecordingAction& a, Pass& pass) {
  Pass::FileWrite write{fs_path(file_path_), {}, audio_format_};
  // Only moves the samples out under the lock; the file is written after the pass has released it.
  capture_.take(write.samples);
  LOG(log::Info, "[audiorec] rec done total_len=%d", static_cast<std::int64_t>(write.samples.size()));
  pass.writes.push_back(std::move(write));
  a.count = 0;
  a.state = AudioRecordingAction::PictureOut;
  // Draws the first frame of the new state in this pass, as Writing has no mark of its own and the
  // indicator would otherwise drop out for a frame.
  picture_out(a, pass);
}

void AudioRecording::picture_out(AudioRecordingAction& a, Pass& pass) {
  if (!pass.core) return;
  queue_mark(a, AudioRecordingAction::PictureOut, a.count, pass);
  if (++a.count > kPictureOutFrames) finish(a, pass);
}

void AudioRecording::finish(AudioRecordingAction& a, Pass& pass) {
  a.state = AudioRecordingAction::Finished;
  a.count = 0;
  // A picture that was not loaded or has no size gives no icon; the recorded file stays on disk
  // either way.
  if (image_ && (image_->width != 0 || image_->height != 0))
    pass.attaches.push_back({fs_path(file_path_), image_, scene_, a.hand, a.x, a.y});
  set_layer_volume(pass.session, kFullVolume);
}

}  // namespace yoreva::core
