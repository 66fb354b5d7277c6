/*
 * Turns motion under an icon's mask into a latched hit, fires the icon's sound, MIDI message or
 * command on a quantize step, and plays the matching animation. frame_update measures and
 * animates, on_tick fires and process_audio mixes the icon's sampler. Measuring and firing meet in
 * latched_tick_ and tick_count_, firing and animating in state_ and the frame fields, so those
 * methods work under the icon's lock. The states run from Up to Idle, to Action on a firing, then
 * back to Idle, or to Down in one-shot mode. init must run once the icon is in a shared pointer,
 * before a record is loaded.
 */
#include "core/model/Icon.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/util/Guid.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioSampler.h"
#include "core/function/Quantize.h"
#include "core/function/TickData.h"
#include "core/graphics/gl/CoreRenderer.h"
#include "core/media/SoundResource.h"
#include "core/midi/MidiTracker.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/BlockLayout.h"
#include "core/model/ICore.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/SceneMedia.h"
#include "core/module/DiffModule.h"

namespace yoreva::core {

namespace {

using FrameRange = Icon::FrameRange;
using AnimationFrames = Icon::AnimationFrames;

// The end is exclusive, so a range with equal ends contains no frame.
bool contains(const FrameRange& range, int frame) { return range.begin <= frame && frame < range.end; }
// Just {0, 0} marks an icon without action frames, which bounces over its idle frames instead;
// another empty range such as {3, 3} does not count.
bool is_empty_action(const FrameRange& range) { return range.begin == 0 && range.end == 0; }

const IGraphicsContext::Color kHoverColor(1.0f, 0.0f, 0.5f, 1.0f);
const IGraphicsContext::Color kSelectedFocusedColor(0.0f, 0.5f, 1.0f, 1.0f);
const IGraphicsContext::Color kSelectedColor(0.0f, 0.0f, 0.0f, 1.0f);
const IGraphicsContext::Color kPlainColor(0.0f, 0.0f, 0.0f, 0.3f);
const IGraphicsContext::Color kSelectedFill(0.0f, 0.0f, 0.0f, 0.15f);
const IGraphicsContext::Color kLevelColor(0.0f, 1.0f, 1.0f, 0.5f);

// 1.3 - 1 in single precision: the height of the first bounce.
constexpr double kBounceHeight = 0.2999999523162842;
constexpr std::int32_t kBounceSteps = 10;

}  // namespace

Icon::Icon(const std::shared_ptr<Model>& model, std::string id)
    : ItemImpl(model),
      NameItemImpl(model),
      PositionItemImpl(model),
      ActionItemImpl(model),
      AudioVolumeItemImpl(model),
      QuantizeItemImpl(model),
      PhonicModeItemImpl(model),
      owner_(model),
      id_(std::move(id)),
      label_(model) {}

// The lock parameter shows that the caller holds `other` while its fields are read. The id is
// kept, while the sampler and the play state are not copied; init then makes the copy a sampler of
// its own.
Icon::Icon(const Icon& other, const ItemLock&)
    : LockableInterface(other),
      ItemImpl(other),
      NameItemImpl(other),
      ImageItemInterface(other),
      PositionItemImpl(other),
      ActionItemImpl(other),
      AudioVolumeItemImpl(other),
      QuantizeItemImpl(other),
      PhonicModeItemImpl(other),
      AudioProcessInterface(other),
      std::enable_shared_from_this<Icon>(),
      owner_(other.owner_),
      id_(other.id_),
      image_(other.image_),
      command_(other.command_),
      transform_(other.transform_),
      masks_(other.masks_),
      scaled_masks_(other.scaled_masks_),
      frames_(other.frames_),
      label_(other.owner_.lock()) {}

Icon::~Icon() = default;

void Icon::lock() { audio_waits::lock(mutex_, "icon"); }
void Icon::unlock() { mutex_.unlock(); }
bool Icon::try_lock() { return mutex_.try_lock(); }

std::shared_ptr<Icon> Icon::create(const std::shared_ptr<Model>& model) {
  std::shared_ptr<Icon> icon = std::make_shared<Wrapper>(model, make_guid_string());
  icon->init();
  return icon;
}

std::shared_ptr<Icon> Icon::create_from_record(const std::shared_ptr<Model>& model,
                                               const std::shared_ptr<Resource>& container, const Record& record,
                                               ResourceLoadBatch<ImageResource>& images,
                                               ResourceLoadBatch<SoundResource>& sounds) {
  if (!model) return nullptr;
  std::shared_ptr<Icon> icon = std::make_shared<Wrapper>(model, record.id);
  icon->init();
  icon->load_record(record, container, images, sounds);
  return icon;
}

// Uses shared_from_this, so it cannot run from a constructor. The sampler takes over mode_ here
// because a cloned icon arrives with its mode already set.
void Icon::init() {
  ItemLock lock(*this);
  sampler_ = AudioSampler::create();
  sampler_->set_mode(mode_);
  const std::shared_ptr<Model> model = owner_.lock();
  const std::shared_ptr<Icon> self = shared_from_this();
  connect_owner_rate(lock, self);
  if (!model) return;
  // The slot holds the model weakly, so the connection does not keep the model alive.
  const std::weak_ptr<Model> weak_model = model;
  volume_changed_.connect([weak_model](const AudioVolume&) { notify_owner(weak_model); });
}

std::shared_ptr<Icon> Icon::clone() {
  std::shared_ptr<Icon> copy;
  {
    ItemLock lock(*this);
    copy = std::make_shared<Wrapper>(*this, lock);
  }
  // The source's lock is released by now; init and the reset touch the copy alone.
  copy->init();
  ItemLock copy_lock(*copy);
  copy->reset_play_state(copy_lock);
  return copy;
}

void Icon::assign(Icon& other) {
  ItemLock lock(*this);
  ItemLock other_lock(other);
  // The other icon's masks and prepared sound are taken as they are: nothing is made here.
  set_animation_frames(lock, ItemPicture{other.image_, other.masks_}, other.frames_);
  set_name(lock, other.name_);
  set_position(lock, other.rect_);
  set_sound(lock, other.ready_sound(other_lock));
  set_midi_message(lock, other.message_);
  // Copied after the sound and message setters, so that the other icon's action stands whatever
  // they left here.
  action_ = other.action_;
  command_ = other.command_;
  set_phonic_mode(lock, other.mode_);
  if (&other != this) {
    quantize_ = other.quantize_;
    masks_ = other.masks_;
    // apply_image emptied the fitted masks above, so this copy has to come after it; the next
    // measurement then starts from the other icon's fitted masks.
    scaled_masks_ = other.scaled_masks_;
    transform_ = other.transform_;
  }
  count_change();
}

void Icon::load_record(const Record& record, const std::shared_ptr<Resource>& container,
                       ResourceLoadBatch<ImageResource>& images, ResourceLoadBatch<SoundResource>& sounds) {
  ItemLock lock(*this);
  name_ = record.name;
  const std::shared_ptr<Icon> self = shared_from_this();
  const AnimationFrames frames = record.animation_frames;
  // The slot owns a reference to the icon and its own copy of the frame ranges, so both last until
  // the picture arrives. The masks are made before the lock is taken, and apply_image is called
  // directly so that loading does not notify the owner as an edit would.
  request_document_medium(images, record.image, container, [self, frames](std::shared_ptr<ImageResource> image) {
    const ItemPicture picture = make_item_picture(image);
    ItemLock icon_lock(*self);
    self->apply_image(icon_lock, picture, default_frames(image, frames));
  });
  // One action per icon: audio wins over a MIDI message, and a message wins over a command. A
  // record with both audio and a message loads as a sound icon.
  if (!record.audio.empty()) {
    request_document_medium(sounds, record.audio, container,
                            [self](std::shared_ptr<SoundResource> sound) { self->set_loaded_sound(sound); });
    load_volume(record.audio_volume);
    range_ = record.audio_range;
    action_ = ActionSound;
  } else if (record.midi.kind != MidiMessage::None) {
    message_ = record.midi;
    action_ = ActionMidi;
  } else if (record.command != CommandNone) {
    command_ = record.command;
    action_ = ActionCommand;
  }
  rect_ = record.position;
  transform_ = rect_transform(rect_);
  // Goes through the setter, unlike the plain fields around it, because the sampler made in init
  // must learn the mode too.
  set_phonic_mode(lock, record.phonic_mode);
  quantize_ = record.quantize;
}

void Icon::to_record(Record& record) {
  ItemLock lock(*this);
  record.id = id_;
  record.name = name_;
  if (image_) {
    record.image = image_->path;
    record.animation_frames = frames_;
  }
  // The same precedence as in load_record, decided by what the icon holds and not by action_.
  if (sound_) {
    record.audio = sound_->entry.path;
    record.audio_volume = volume_;
    record.audio_range = range_;
  } else if (message_.kind != MidiMessage::None) {
    record.midi = message_;
  } else if (command_ != CommandNone) {
    record.command = command_;
  }
  record.position = rect_;
  record.quantize = quantize_;
  record.phonic_mode = mode_;
}

// A range with a negative end is replaced by a default, any other is kept unchecked. Ten frames
// with a hidden first one and no given ranges yield up {0, 0}, idle {0, 1}, action {1, 10} and
// down {9, 10}; no picture or no frames yields default ranges.
Icon::AnimationFrames Icon::default_frames(const std::shared_ptr<ImageResource>& image,
                                           const AnimationFrames& frames) {
  const int n = image ? static_cast<int>(image->frames.size()) : 0;
  if (n == 0) return AnimationFrames();
  auto pick = [](const FrameRange& given, int begin, int end) {
    return given.begin < 0 || given.end < 0 ? FrameRange{begin, end} : given;
  };
  AnimationFrames r;
  r.up = pick(frames.up, 0, 0);
  r.idle = pick(frames.idle, 0, 1);
  r.action = pick(frames.action, image->first_frame_hidden ? 1 : 0, n);
  r.down = pick(frames.down, n - 1, n);
  return r;
}

void Icon::set_image(const ItemLock& lock, const std::shared_ptr<ImageResource>& image) {
  set_animation_frames(lock, image, default_frames(image, AnimationFrames()));
}

std::shared_ptr<ImageResource> Icon::image(const ItemLock&) const { return image_; }

boost::signals2::connection Icon::connect_image(const ItemLock&, const ImageSignal::slot_type& slot) {
  return image_changed_.connect(slot);
}

bool Icon::set_position(const ItemLock& lock, const Rect2f& rect) {
  if (!PositionItemImpl::set_position(lock, rect)) return false;
  // transform_ is derived from rect_ and must follow each change of it, since drawing uses the one
  // and measuring the other.
  transform_ = rect_transform(rect_);
  return true;
}

bool Icon::set_phonic_mode(const ItemLock& lock, PhonicMode mode) {
  if (!PhonicModeItemImpl::set_phonic_mode(lock, mode)) return false;
  // There is no sampler before init, which hands over the mode itself.
  if (sampler_) sampler_->set_mode(mode_);
  return true;
}

void Icon::set_animation_frames(const ItemLock& lock, const ItemPicture& picture, const AnimationFrames& frames) {
  // Compared before apply_image overwrites both values. An unchanged picture does not notify the
  // owner, though it is still applied and signalled.
  if (picture.image != image_ || !(frames == frames_)) notify_owner(owner_);
  apply_image(lock, picture, frames);
}

void Icon::set_animation_frames(const ItemLock& lock, const std::shared_ptr<ImageResource>& image,
                                const AnimationFrames& frames) {
  // The same picture keeps its masks, which saves making them again.
  set_animation_frames(lock, image == image_ ? ItemPicture{image_, masks_} : make_item_picture(image), frames);
}

void Icon::apply_image(const ItemLock&, const ItemPicture& picture, const AnimationFrames& frames) {
  image_ = picture.image;
  frames_ = frames;
  masks_ = picture.masks;
  const std::size_t n = image_ ? image_->frames.size() : 0;
  // Keeps one mask slot per frame: 8 frames with 5 masks get three empty ones at the end. The
  // fitted masks belong to the old picture and are dropped with it.
  masks_.resize(n);
  scaled_masks_.assign(n, cv::Mat());
  count_change();
  // Emitted last, so that slots find picture, ranges and masks in agreement; they run under the
  // icon's lock.
  image_changed_(image_);
}

void Icon::set_image_fitted(const ItemLock& lock, const ItemPicture& picture) {
  if (owner_.expired()) return;
  const std::shared_ptr<ImageResource>& image = picture.image;
  // A zero width or height would become a divisor in fit_rect_to_picture.
  if (!image || image->width == 0 || image->height == 0) return;
  set_animation_frames(lock, picture, default_frames(image, AnimationFrames()));
  set_position(lock, fit_rect_to_picture(rect_, image->width, image->height));
  notify_owner(owner_);
  // The frame numbers still refer to the previous picture, so playing starts over from the new
  // ranges.
  reset_play_state(lock);
}

void Icon::set_sound_entry(const ItemLock& lock, const ReadySound& loaded) {
  if (owner_.expired()) return;
  if (!loaded.sound || !loaded.sound->audio.samples) return;
  // Holds a reference to the icon until the setters and the notification have returned.
  const std::shared_ptr<Icon> self = shared_from_this();
  if (message_.kind != MidiMessage::None) set_midi_message(lock, MidiMessage());
  set_name(lock, entry_file_name(loaded.sound->entry.path));
  set_sound(lock, loaded);
  notify_owner(owner_);
}

void Icon::set_midi_action(const ItemLock& lock, const MidiMessage& message) {
  if (owner_.expired()) return;
  const std::shared_ptr<Icon> self = shared_from_this();
  // A message without a kind changes nothing in the icon, yet the owner is notified all the same.
  if (message.kind != MidiMessage::None) {
    if (sound_) set_sound(lock, nullptr, AudioData::Range{0, -1});
    set_name(lock, std::wstring());
    set_midi_message(lock, message);
  }
  notify_owner(owner_);
}

void Icon::reset_play_state(const ItemLock&) {
  level_ = 0;
  latched_tick_ = 0;
  // Counting starts at 1 because latched_tick_ uses 0 for "no hit"; a hit latched at tick 0 would
  // be lost.
  tick_count_ = 1;
  armed_command_ = CommandNone;
  triggered_ = false;
  state_ = Up;
  scale_ = 1.0f;
  bounce_ = 0;
  current_frame_ = frames_.up.begin;
  next_frame_ = frames_.up.begin;
  next_due_ = kNow;
}

void Icon::frame_update(const ItemLock&, std::int64_t now, const DiffModule& diff) {
  // Measured before animating, so the level belongs to the frame that was current until now and
  // not to the one animate is about to choose.
  measure(diff);
  animate(now);
}

void Icon::frame_update(std::int64_t now, const DiffModule& diff) {
  int k;
  MaskFitting fitting;
  {
    ItemLock lock(*this);
    k = measured_frame();
    if (k >= 0) {
      const auto i = static_cast<std::size_t>(k);
      fitting = MaskFitting(masks_[i], scaled_masks_[i], canvas_to_camera(rect_, diff.size()).size());
    }
  }
  // The mask is scaled between the two locks, so that threads waiting for the icon are not held up
  // by it.
  fitting.run();
  ItemLock lock(*this);
  // The picture may have been replaced while the icon was unlocked, so the index is checked
  // against the present vectors. measure then looks up the current frame afresh.
  if (k >= 0 && static_cast<std::size_t>(k) < masks_.size() && static_cast<std::size_t>(k) < scaled_masks_.size()) {
    fitting.keep(masks_[static_cast<std::size_t>(k)], scaled_masks_[static_cast<std::size_t>(k)]);
  }
  frame_update(lock, now, diff);
}

// Returns -1 when motion must not count: during Up, for a one-shot icon that has been triggered,
// until reset_play_state clears that, and for a frame without a mask slot.
int Icon::measured_frame() const {
  const bool spent = mode_ == PhonicMode::OneShot && triggered_;
  const int k = current_frame_;
  if (state_ == Up || spent || k < 0 || static_cast<std::size_t>(k) >= masks_.size() ||
      static_cast<std::size_t>(k) >= scaled_masks_.size())
    return -1;
  return k;
}

void Icon::measure(const DiffModule& diff) {
  std::uint32_t level = 0;
  const int k = measured_frame();
  if (k >= 0) {
    const cv::Rect area = canvas_to_camera(rect_, diff.size());
    if (area.width > 0 && area.height > 0) {
      cv::Mat& scaled = scaled_masks_[static_cast<std::size_t>(k)];
      fit_mask(masks_[static_cast<std::size_t>(k)], scaled, area.size());
      level = diff.hit_level(area, scaled);
      // The hit is stored as a tick number, which lets on_tick judge its age. A level equal to
      // kHitLevel does not latch.
      if (level > kHitLevel) latched_tick_ = tick_count_;
    }
  }
  level_ = level;
}

void Icon::show(int frame, std::int64_t now) {
  std::int64_t delay = 0;
  if (image_ && frame >= 0 && static_cast<std::size_t>(frame) < image_->frames.size()) {
    delay = image_->frames[static_cast<std::size_t>(frame)].delay;
  }
  current_frame_ = frame;
  next_frame_ = frame + 1;
  // A frame outside the picture has delay 0 and is due again as soon as `now` moves on.
  next_due_ = now + delay * 1000;
}

// Loops over the idle range: with {2, 5}, a next frame of 5 goes back to 2. An empty range leaves
// the frame and its due time as they were.
void Icon::idle_step(int next, std::int64_t now) {
  const FrameRange& idle = frames_.idle;
  if (idle.begin >= idle.end) return;
  show(contains(idle, next) ? next : idle.begin, now);
}

// Loops like idle_step; the default range holds one frame, so the picture's last frame stays up.
void Icon::down_step(int next, std::int64_t now) {
  const FrameRange& down = frames_.down;
  if (down.begin >= down.end) return;
  show(contains(down, next) ? next : down.begin, now);
}

void Icon::animate(std::int64_t now) {
  // Frames stand still while holder_ is alive. A due time equal to `now` still waits, so a step
  // needs a later clock value.
  if (!holder_.expired() || !image_ || next_due_ >= now) return;
  const int next = next_frame_;
  switch (state_) {
    case Up:
      if (contains(frames_.up, next)) {
        show(next, now);
        return;
      }
      // The up range plays once. When it is {0, 0}, the first step lands here at once, and
      // measuring can begin with the next frame.
      state_ = Idle;
      idle_step(frames_.idle.begin, now);
      return;
    case Idle:
      idle_step(next, now);
      return;
    case Action: {
      const bool single = image_->frames.size() == 1;
      const bool empty = is_empty_action(frames_.action);
      // A single frame or a missing action range has nothing to play, so the icon's size bounces
      // instead.
      if (single || empty) {
        if (bounce_ <= kBounceSteps) {
          ++bounce_;
          // bounce_ is raised first, so the scale starts at 1 + 0.3 / 2 = 1.15, then 1.075,
          // halving the excess each time; step 10 is set to exactly 1.
          scale_ = bounce_ == kBounceSteps ? 1.0f
                                           : static_cast<float>(1.0 + kBounceHeight * std::pow(2.0, -bounce_));
          if (empty) {
            // The idle frames run on under the bounce, so their delays set its pace.
            idle_step(next, now);
          } else {
            current_frame_ = frames_.action.begin;
            next_due_ = now;
          }
          return;
        }
        scale_ = 1.0f;
        finish_action(now);
        return;
      }
      if (contains(frames_.action, next)) {
        show(next, now);
        return;
      }
      finish_action(now);
      return;
    }
    case Down:
      down_step(next, now);
      return;
  }
}

void Icon::finish_action(std::int64_t now) {
  if (action_ == ActionCommand && armed_command_ != CommandNone) {
    // The command armed by trigger runs once the action animation is over, not on the tick.
    // Clearing it afterwards keeps it from running again.
    run_command(armed_command_);
    armed_command_ = CommandNone;
  }
  if (mode_ == PhonicMode::OneShot) {
    state_ = Down;
    down_step(frames_.down.begin, now);
    return;
  }
  state_ = Idle;
  if (frames_.idle.begin < frames_.idle.end) {
    // Without action frames the idle loop ran on during the bounce, so it continues from its
    // current frame; otherwise it starts from the beginning.
    show(is_empty_action(frames_.action) ? current_frame_ : frames_.idle.begin, now);
  }
}

void Icon::run_command(std::int32_t command) {
  const std::shared_ptr<Model> model = owner_.lock();
  if (!model) return;
  const std::shared_ptr<ICore> core = model->engine.lock();
  if (!core || command != CommandForward) return;
  // post_next queues the step for the engine thread, so the session does not move on inside this
  // call.
  core->post_next();
}

void Icon::on_tick(const ItemLock& lock, std::int64_t now, const TickData& tick, MidiTracker* midi) {
  // The grid counts from the start of the scene's loop, so that items stay on its bars after a
  // cue change of a timeline (its global tick runs on across cues).
  if (quantize_allows(quantize_.bits, static_cast<std::uint64_t>(tick.tick))) {
    // The age is counted in on_tick calls, apart from the loop's tick: a hit latched at 40 and a
    // step at 43 give 3, which fires if it is below kLatchTicks.
    const auto age = static_cast<std::uint64_t>(tick_count_) - static_cast<std::uint64_t>(latched_tick_);
    if (latched_tick_ != 0 && age < kLatchTicks) trigger(lock, now, tick, midi);
    // Each quantize step uses up the hit, even one too old to fire.
    latched_tick_ = 0;
  }
  ++tick_count_;
}

void Icon::trigger(const ItemLock& lock, std::int64_t now, const TickData& tick, MidiTracker* midi) {
  switch (action_) {
    case ActionSound:
      if (prepared_.samples && sampler_) {
        // A negative offset starts the sound at the beginning of the buffer.
        const std::uint64_t offset = tick.offset > 0 ? static_cast<std::uint64_t>(tick.offset) : 0;
        const AudioSampler::PlayHandle handle = sampler_->add_track(prepared_, offset, gain_function());
        // The animation starts just when the sampler accepted the track; an id of 0 means that it
        // did not.
        if (handle.id != 0) start_action(lock);
      }
      break;
    case ActionMidi:
      if (midi && midi->send(this, message_, static_cast<std::uint32_t>(mode_), now)) start_action(lock);
      break;
    case ActionCommand:
      armed_command_ = command_;
      start_action(lock);
      break;
    default:
      break;
  }
  // Set whether or not anything started, so a one-shot icon is spent after its first trigger in
  // any case.
  triggered_ = true;
  ++fires_;
}

// Latches a hit without measured motion; on_tick treats it like a measured one. Refused in the
// same cases in which measure ignores motion.
bool Icon::latch_hit(const ItemLock&) {
  if (measured_frame() < 0) return false;
  latched_tick_ = tick_count_;
  return true;
}

std::function<AudioVolume::Gain()> Icon::gain_function() const {
  // The track lives in the icon's own sampler, which only the icon's process_audio mixes, so the
  // icon outlives every call. A plain pointer neither keeps a removed icon alive nor makes the
  // audio thread allocate when the icon fires.
  const AudioVolumeItemImpl* volume = this;
  return [volume] { return volume->live_gain(); };
}

void Icon::start_action(const ItemLock&) {
  state_ = Action;
  bounce_ = 0;
  // Without action frames the current idle frame stays, and animate continues from it.
  if (!is_empty_action(frames_.action)) {
    current_frame_ = frames_.action.begin;
    next_frame_ = frames_.action.begin;
  }
  next_due_ = kNow;
}

bool Icon::process_audio(AudioBuffer& output, AudioBuffer& scratch) {
  if (!sampler_) return false;
  // The scratch buffer is shared by its callers, so leftovers must go before the sampler writes;
  // the result is added to what `output` already holds.
  scratch.clear();
  const bool played = sampler_->process(scratch);
  AudioBufferBase::add(output, output, scratch);
  return played;
}

bool Icon::hit_test(const ItemLock& lock, const cv::Point2f& point) const { return hit_test(hit_shape(lock), point); }

// Copying a cv::Mat shares its pixels, so the shape is cheap to take under the lock and can be
// tested after it. The first idle frame's mask is used, which keeps the clickable area steady
// while the icon animates.
Icon::HitShape Icon::hit_shape(const ItemLock&) const {
  HitShape shape{rect_, cv::Mat()};
  const int k = frames_.idle.begin;
  if (k >= 0 && static_cast<std::size_t>(k) < masks_.size()) shape.mask = masks_[static_cast<std::size_t>(k)];
  return shape;
}

bool Icon::hit_test(const HitShape& shape, const cv::Point2f& point) {
  const Rect2f& r = shape.rect;
  if (!rect_contains(r, point.x, point.y)) return false;
  const cv::Mat& mask = shape.mask;
  if (mask.empty()) return true;
  const cv::Size size(static_cast<int>(std::nearbyint(r.width)), static_cast<int>(std::nearbyint(r.height)));
  if (size.width < 1 || size.height < 1) return true;
  lock_holds::note_work("scaling an icon's mask to test a point");
  cv::Mat work;
  cv::resize(mask, work, size, 0, 0, cv::INTER_LINEAR);
  // The empty kernel means 3 x 3, so ten passes widen the mask by 10 pixels on each side and make
  // thin shapes easier to hit.
  cv::dilate(work, work, cv::Mat(), cv::Point(-1, -1), 10);
  // Maps from the exact width to the rounded one: 50.2 into a width of 100.4 is column 50 of 100.
  const int column = static_cast<int>((point.x - r.x) * static_cast<float>(work.cols) / r.width);
  const int row = static_cast<int>((point.y - r.y) * static_cast<float>(work.rows) / r.height);
  if (column < 0 || column >= work.cols || row < 0 || row >= work.rows) return true;
  return work.at<std::uint8_t>(row, column) != 0;
}

TextureDraw Icon::drawing(int frame, const Transform2f& transform) const {
  if (!image_ || frame < 0 || static_cast<std::size_t>(frame) >= image_->frames.size()) return {};
  return {image_->frames[static_cast<std::size_t>(frame)].texture, to_mat3(transform)};
}

TextureDraw Icon::frame_drawing(const ItemLock&, int frame, float scale) const {
  Transform2f t = transform_;
  // Scaling just these four keeps the centre in place while the icon bounces.
  t.a *= scale;
  t.b *= scale;
  t.c *= scale;
  t.d *= scale;
  return drawing(frame, t);
}

void Icon::render_frame(const ItemLock& lock, const IGraphicsContext& context, int frame, float scale) const {
  frame_drawing(lock, frame, scale).draw(context);
}

void Icon::render_preview(const ItemLock& lock, const IGraphicsContext& context, int frame, float dx, float dy,
                          float dw, float dh) const {
  preview_drawing(lock, frame, dx, dy, dw, dh).draw(context);
}

TextureDraw Icon::preview_drawing(const ItemLock&, int frame, float dx, float dy, float dw, float dh) const {
  const Rect2f& r = rect_;
  return drawing(frame,
                 make_rect_matrix(r.x + r.width / 2 + dx, r.y + r.height / 2 + dy, r.width / 2 + dw, r.height / 2 + dh));
}

void Icon::render_highlight(const ItemLock&, const IGraphicsContext& context, bool selected, bool hovered,
                            bool focused, bool mirror) {
  const IGraphicsContext::Color& color =
      hovered ? kHoverColor : (selected ? (focused ? kSelectedFocusedColor : kSelectedColor) : kPlainColor);
  const Matrix3 matrix = to_mat3(transform_);
  if (selected) {
    context.fill_rect(matrix, kSelectedFill);
    context.draw_rect_points(matrix, color, 6.0f, 1.0f);
  } else {
    context.draw_rect(matrix, color, 1.0f);
  }
  label_.update_icon(context, this, mirror);
  draw_tip_icon(context, action_, transform_, static_cast<int>(std::nearbyint(rect_.width)),
                static_cast<int>(std::nearbyint(rect_.height)), mirror);
}

void Icon::render_level_meter(const ItemLock& lock, const IGraphicsContext& context) const {
  level_meter_drawing(lock).draw(context);
}

FillDraw Icon::level_meter_drawing(const ItemLock&) const {
  // The bar is full at kHitLevel, above which measure latches a hit; half that level gives 0.5.
  const float c = static_cast<float>(std::min(level_, kHitLevel)) / static_cast<float>(kHitLevel);
  const Transform2f bar = transform_.translate(-1.0f, -1.0f).scale(0.1f, c).translate(0.0f, 1.0f);
  return {to_mat3(bar), kLevelColor};
}

}  // namespace yoreva::core
