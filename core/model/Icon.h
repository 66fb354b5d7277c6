#pragma once
// An icon: a picture, possibly animated, placed on the stage. When the performer moves over its
// visible shape in the camera picture, the icon fires on the tick grid: it plays its sound, sends
// its MIDI message or runs a command. It owns one alpha mask per picture frame (movement counts
// only over the visible shape), an animation over four frame ranges (up, idle, action, down), its
// own sampler and the latch that carries a detected hit to the next allowed tick.
//
// Threads: the GUI thread edits the icon, the loader threads deliver its picture and sound, the
// engine thread measures the hit level and draws once per frame, the audio thread fires it once
// per tick (from the loop tracker, while the engine holds the playback session's lock). All of
// that runs under the icon's recursive mutex, but for the drawing of a ready or playing scene:
// the engine reads what to draw under it (frame_drawing) and draws once it is released, so that
// the audio thread never waits for the drawing; a mask is fitted to the camera picture with it
// released too (frame_update). process_audio alone runs without it: it touches
// only the sampler, whose gain callback reads the icon's live gain (ItemImpl.h) without the
// lock. A wait of the audio thread for the lock is noted (AudioThreadWaits.h), and every hold is
// counted on its thread (LockHolds.h).
//
// Lock order: the icon, then the model's rate lock (set_sound); the icon, then the sampler's list
// lock (trigger).
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "common/util/LockHolds.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/model/ItemImpl.h"
#include "core/model/ItemLabel.h"
#include "core/model/ItemPicture.h"
#include "core/model/ItemSound.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/TextureDraw.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class AudioSampler;
class DiffModule;
class GrabAction;
class ImageResource;
class MidiTracker;
class Resource;
class SoundResource;
struct TickData;

class Icon : public ItemImpl,
             public NameItemImpl,
             public ImageItemInterface,
             public PositionItemImpl,
             public ActionItemImpl,
             public AudioVolumeItemImpl,
             public QuantizeItemImpl,
             public PhonicModeItemImpl,
             public AudioProcessInterface,
             public std::enable_shared_from_this<Icon> {
 public:
  class Wrapper;
  using Record = model::YorevaSoundSet::Icon;
  // Frame ranges are begin to end - 1; -1 stands for "the picture's default".
  using FrameRange = model::YorevaSoundSet::FrameRange;
  using AnimationFrames = model::YorevaSoundSet::AnimationFrames;

  enum State : std::int32_t { Up = 0, Idle = 1, Action = 2, Down = 3 };
  // The commands of action kind 3.
  enum Command : std::int32_t { CommandNone = 0, CommandForward = 1 };

  // "At once" for the animation's next step.
  static constexpr std::int64_t kNow = std::numeric_limits<std::int64_t>::min();
  // A latched hit is dropped when the grid brings no firing tick within one beat.
  static constexpr std::uint64_t kLatchTicks = 24;
  // Hit levels are mean differences times 256; an icon is hit above this.
  static constexpr std::uint32_t kHitLevel = 256;

  // A new icon with a fresh GUID id.
  static std::shared_ptr<Icon> create(const std::shared_ptr<Model>& model);
  // An icon built from its record, its picture and sound requested from the batches (they arrive
  // when the batches are drained); empty for an empty model.
  static std::shared_ptr<Icon> create_from_record(const std::shared_ptr<Model>& model,
                                                  const std::shared_ptr<Resource>& container, const Record& record,
                                                  ResourceLoadBatch<ImageResource>& images,
                                                  ResourceLoadBatch<SoundResource>& sounds);

  // `frames` with the defaults of `image` put in for each range that has a negative number:
  // up (0, 0), idle (0, 1), action (1, n) when the first frame is a hidden default image and
  // (0, n) otherwise, down (n - 1, n). All (-1, -1) without an image or frames.
  static AnimationFrames default_frames(const std::shared_ptr<ImageResource>& image, const AnimationFrames& frames);

  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;
  ~Icon() override;

  void lock() override;
  void unlock() override;
  bool try_lock() override;

  // A copy with the same id and properties, fresh signals, its own sampler, an empty holder and
  // the starting play state. Takes this icon's lock.
  std::shared_ptr<Icon> clone();
  // Undo and redo: the other icon's picture, frames, name, position, sound, message, action,
  // command, phonic mode, quantize, masks and transform; the volume stays. Locks this icon, then
  // the other.
  void assign(Icon& other);

  // Fills a new icon from `record`; the picture and sound arrive through the batches. Takes the
  // icon's lock. Throws std::bad_weak_ptr when the icon is not held by a shared pointer.
  void load_record(const Record& record, const std::shared_ptr<Resource>& container,
                   ResourceLoadBatch<ImageResource>& images, ResourceLoadBatch<SoundResource>& sounds);
  // Writes the icon into `record`: its sound if it has one, else its message, else its command.
  // Takes the icon's lock.
  void to_record(Record& record);

  // The picture with its default frame ranges. Makes the picture's masks under the lock unless
  // the icon shows that picture already: an edit of an icon that may be playing sets an
  // ItemPicture made beforehand instead.
  void set_image(const ItemLock& lock, const std::shared_ptr<ImageResource>& image) override;
  std::shared_ptr<ImageResource> image(const ItemLock& lock) const override;
  boost::signals2::connection connect_image(const ItemLock& lock, const ImageSignal::slot_type& slot) override;
  // A change also moves the transform.
  bool set_position(const ItemLock& lock, const Rect2f& rect) override;
  // A change also reaches the sampler.
  bool set_phonic_mode(const ItemLock& lock, PhonicMode mode) override;

  // Notifies the owner when the picture or a range differs, then applies them as given. The
  // image version makes the masks as set_image does.
  void set_animation_frames(const ItemLock& lock, const ItemPicture& picture, const AnimationFrames& frames);
  void set_animation_frames(const ItemLock& lock, const std::shared_ptr<ImageResource>& image,
                            const AnimationFrames& frames);
  // Stores picture, masks and ranges and emits the image signal; does not notify the owner.
  void apply_image(const ItemLock& lock, const ItemPicture& picture, const AnimationFrames& frames);
  // A picture dropped on the icon: the rectangle shrinks around its centre to the picture's
  // aspect ratio and the play state starts over. Nothing when the model is gone or the picture
  // has no size.
  void set_image_fitted(const ItemLock& lock, const ItemPicture& picture);
  // A sound file dropped on the icon (load_sound_entry, ItemSound.h, decodes it beforehand): it
  // becomes the icon's sound and name, replacing a MIDI message. Nothing when the model is gone
  // or the file did not decode.
  void set_sound_entry(const ItemLock& lock, const ReadySound& loaded);
  // A MIDI source dropped on the icon: a message with a kind replaces sound and name.
  void set_midi_action(const ItemLock& lock, const MidiMessage& message);

  // Engine thread, once per frame: measures the hit level under the current frame's mask
  // (latching a hit above 256) and steps the animation. `now` is the steady clock in ns. A mask
  // that does not fit the icon's area of the camera picture is fitted here, under the lock.
  void frame_update(const ItemLock& lock, std::int64_t now, const DiffModule& diff);
  // The same, taking the icon's lock: a mask that does not fit is fitted beforehand, with the
  // lock released, so that the audio thread does not wait for the scaling.
  void frame_update(std::int64_t now, const DiffModule& diff);
  // Audio thread, once per tick: on the icon's grid a hit latched less than a beat ago fires and
  // the latch is cleared; every tick is counted.
  void on_tick(const ItemLock& lock, std::int64_t now, const TickData& tick, MidiTracker* midi);
  // Fires the action: the sound into the sampler at the tick's frame offset, the message through
  // `midi` (may be null), or arms the command. A fired sound or message starts the action
  // animation.
  void trigger(const ItemLock& lock, std::int64_t now, const TickData& tick, MidiTracker* midi);
  void start_action(const ItemLock& lock);
  // What trigger hands the track of its sound: the icon's live gain, asked for every mixed buffer
  // without the icon's lock. It refers to the icon, which outlives every call as long as only
  // the icon's own sampler holds it.
  std::function<AudioVolume::Gain()> gain_function() const;
  // The starting play state: no level or latch, state up on the up range's first frame.
  void reset_play_state(const ItemLock& lock);
  // A hit as a hand moving inside the icon makes it (a level above kHitLevel): latched for the
  // next tick of its grid, unless the icon measures nothing now (it is coming up, or a one-shot
  // that fired). False when nothing was latched.
  bool latch_hit(const ItemLock& lock);

  // Audio thread, without the icon's lock.
  bool process_audio(AudioBuffer& output, AudioBuffer& scratch) override;

  // Whether a canvas point lies on the icon's visible shape (the idle frame's mask, widened by
  // ten pixels); inside the rectangle without a mask, true.
  bool hit_test(const ItemLock& lock, const cv::Point2f& point) const;
  // What hit_test reads of the icon: its rectangle and the idle range's first mask (empty for
  // none, which hits the whole rectangle). The test itself needs no lock, so a caller that may
  // meet a playing icon copies the shape under the lock and tests it afterwards.
  struct HitShape {
    Rect2f rect;
    cv::Mat mask;
  };
  HitShape hit_shape(const ItemLock& lock) const;
  static bool hit_test(const HitShape& shape, const cv::Point2f& point);

  // Engine thread, drawing. The frame's texture on the icon's quad grown by `scale` about its
  // centre; nothing for a frame without a texture.
  void render_frame(const ItemLock& lock, const IGraphicsContext& context, int frame, float scale) const;
  // What render_frame draws, to be drawn once the lock is released; no texture for a frame
  // without one.
  TextureDraw frame_drawing(const ItemLock& lock, int frame, float scale) const;
  // The frame's texture on the icon's rectangle moved by (dx, dy) and grown by (dw, dh) in half
  // extents: how a grab action draws the icon it holds.
  void render_preview(const ItemLock& lock, const IGraphicsContext& context, int frame, float dx, float dy, float dw,
                      float dh) const;
  // What render_preview draws, to be drawn once the lock is released.
  TextureDraw preview_drawing(const ItemLock& lock, int frame, float dx, float dy, float dw, float dh) const;
  // The creator's frame around the icon, then its label and the tip of its action kind.
  void render_highlight(const ItemLock& lock, const IGraphicsContext& context, bool selected, bool hovered,
                        bool focused, bool mirror);
  // A bar on the icon's left edge that grows with the hit level, full at 256.
  void render_level_meter(const ItemLock& lock, const IGraphicsContext& context) const;
  // What render_level_meter draws, to be drawn once the lock is released.
  FillDraw level_meter_drawing(const ItemLock& lock) const;

  const std::string& id() const { return id_; }
  const std::weak_ptr<Model>& owner() const { return owner_; }
  // Made by init and never replaced.
  const std::shared_ptr<AudioSampler>& sampler() const { return sampler_; }

  // The engine's grab action that holds the icon; the animation stands still while it lives.
  const std::weak_ptr<GrabAction>& holder(const ItemLock&) const { return holder_; }
  void set_holder(const ItemLock&, const std::weak_ptr<GrabAction>& holder) { holder_ = holder; }

  std::int32_t command(const ItemLock&) const { return command_; }
  const AnimationFrames& frames(const ItemLock&) const { return frames_; }
  const Transform2f& transform(const ItemLock&) const { return transform_; }
  const std::vector<cv::Mat>& masks(const ItemLock&) const { return masks_; }
  std::uint32_t level(const ItemLock&) const { return level_; }
  std::int64_t latched_tick(const ItemLock&) const { return latched_tick_; }
  std::int64_t tick_count(const ItemLock&) const { return tick_count_; }
  bool triggered(const ItemLock&) const { return triggered_; }
  // How often trigger ran, counted from the icon's making.
  std::uint64_t fires(const ItemLock&) const { return fires_; }
  State state(const ItemLock&) const { return state_; }
  float scale(const ItemLock&) const { return scale_; }
  std::int32_t current_frame(const ItemLock&) const { return current_frame_; }

 protected:
  Icon(const std::shared_ptr<Model>& model, std::string id);
  // A copy for clone(): the properties, without sampler, holder or connections.
  Icon(const Icon& other, const ItemLock& proof);

 private:
  // Creates the sampler and connects the rate and volume handlers. Throws std::bad_weak_ptr
  // when the icon is not held by a shared pointer.
  void init();
  void measure(const DiffModule& diff);
  // The frame whose mask measure reads, -1 for none.
  int measured_frame() const;
  void animate(std::int64_t now);
  void show(int frame, std::int64_t now);
  // The idle step with `next` as the frame to go on from.
  void idle_step(int next, std::int64_t now);
  void down_step(int next, std::int64_t now);
  // The end of the action animation: runs an armed command, then idle (or down for one-shot).
  void finish_action(std::int64_t now);
  void run_command(std::int32_t command);
  TextureDraw drawing(int frame, const Transform2f& transform) const;

  lock_holds::Counted<std::recursive_mutex> mutex_{"icon"};
  std::weak_ptr<GrabAction> holder_;
  std::weak_ptr<Model> owner_;
  std::string id_;
  std::shared_ptr<ImageResource> image_;
  ImageSignal image_changed_;
  std::int32_t command_ = CommandNone;
  std::int32_t armed_command_ = CommandNone;
  Transform2f transform_;
  std::vector<cv::Mat> masks_;
  std::vector<cv::Mat> scaled_masks_;
  std::uint32_t level_ = 0;
  std::int64_t latched_tick_ = 0;
  bool triggered_ = false;
  std::uint64_t fires_ = 0;
  State state_ = Up;
  float scale_ = 1.0f;
  std::int32_t bounce_ = 0;
  std::int32_t current_frame_ = 0;
  std::int32_t next_frame_ = 0;
  AnimationFrames frames_;
  std::int64_t next_due_ = 0;
  std::int64_t tick_count_ = 1;
  std::shared_ptr<AudioSampler> sampler_;
  // Drawn on the engine thread only.
  ItemLabel label_;
};

class Icon::Wrapper final : public Icon {
 public:
  Wrapper(const std::shared_ptr<Model>& model, std::string id) : Icon(model, std::move(id)) {}
  Wrapper(const Icon& other, const ItemLock& proof) : Icon(other, proof) {}
};

}  // namespace yoreva::core
