#pragma once
// A block: a rectangle on the stage, drawn from a picture, divided into a row of cells (the
// BlockElements), stacked top to bottom or side by side. Each cell plays its own sound or sends
// its own MIDI message when the performer moves inside it. The block has one position, picture
// and hit mask, volume, quantize grid and phonic mode for all its cells, and one sampler in
// which all their sounds play.
//
// While a performance plays, the engine thread calls detect_hits once per drawn frame and the
// audio thread calls on_tick once per tick: between two quantize steps the block remembers the
// cell with the strongest rising motion, and a step fires at most that one cell.
//
// Threads and locks: the block's recursive mutex guards all its state; the GUI thread edits,
// the loader threads deliver pictures, the engine thread measures and draws, the audio thread
// fires, all under it (a ready or playing scene is drawn from what the engine read under it,
// after its release, and the mask is fitted to the camera picture with it released too).
// process_audio alone runs without it. A block is locked before its cells.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/signal.hpp>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "common/util/LockHolds.h"
#include "core/model/ItemImpl.h"
#include "core/model/ItemPicture.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/TextureDraw.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class AudioBuffer;
class AudioSampler;
class BlockElement;
class DiffModule;
class Icon;
class IGraphicsContext;
class ImageResource;
class MidiTracker;
class Model;
class Resource;
class SoundResource;
struct TickData;
struct UIState;

class Block : public ItemImpl,
              public ImageItemInterface,
              public PositionItemImpl,
              public AudioVolumeItemImpl,
              public QuantizeItemImpl,
              public PhonicModeItemImpl,
              public AudioProcessInterface,
              public std::enable_shared_from_this<Block> {
 public:
  class Wrapper;
  using Record = model::YorevaSoundSet::Block;
  using ElementList = std::vector<std::shared_ptr<BlockElement>>;
  using VerticalSignal = boost::signals2::signal<void(bool)>;
  using ElementCountSignal = boost::signals2::signal<void(std::uint64_t)>;

  // The hit state between two quantize steps.
  struct HitState {
    // The highest rising level since the last step, and the cell that had it (-1: none).
    std::uint32_t best_level = 0;
    std::int32_t best_index = -1;
    // The cell considered at the last step; it cannot be the candidate at the next one.
    std::int32_t last_fired_index = -1;
    // The tick counter at the last frame that had a candidate.
    std::uint64_t last_hit_tick = 0;
    // Counts the ticks seen by on_tick.
    std::uint64_t tick_counter = 1;
  };

  // A new empty block with a fresh id and its sampler.
  static std::shared_ptr<Block> create(const std::shared_ptr<Model>& model);
  // A block built from its record, its pictures and sounds requested from the batches; empty
  // for an empty model.
  static std::shared_ptr<Block> load(const std::shared_ptr<Model>& model, const std::shared_ptr<Resource>& container,
                                     const Record& record, ResourceLoadBatch<ImageResource>& images,
                                     ResourceLoadBatch<SoundResource>& sounds);
  // "Convert to Block": a block of one cell with the icon's picture, position, quantize, phonic
  // mode and action, and the built-in animation. Empty when the engine is gone or the icon has
  // no picture of a positive size. The icon's lock is held only to copy what the block takes;
  // the block is built, and the animation loaded, after it is released.
  static std::shared_ptr<Block> create_from_icon(const std::shared_ptr<Model>& model, const std::shared_ptr<Icon>& icon);

  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() override;

  // A deep copy with the same id: shared pictures, new cells bound to the copy, the initial
  // hit state and a sampler of its own. Empty when the model is gone. Takes the block's lock.
  std::shared_ptr<Block> clone();

  // Makes the block's sampler with the block's phonic mode.
  void init_sampler();

  // Fills a new block from `record`. Takes the block's lock.
  void load_record(const std::shared_ptr<Resource>& container, const Record& record,
                   ResourceLoadBatch<ImageResource>& images, ResourceLoadBatch<SoundResource>& sounds);
  // Writes the block and its cells into `record`. Takes the block's lock.
  void to_record(Record& record);

  void lock() override;
  void unlock() override;
  bool try_lock() override;

  // Notifies every cell (each emits its own change signal), then the block itself.
  void notify(const ItemLock& lock) override;
  // Stores the picture (no comparison), takes its first frame's alpha as the mask and emits the
  // image signal. Does not notify the owner. set_image makes the mask under the lock; an edit of
  // a block that may be playing sets an ItemPicture made beforehand (its first mask is used).
  void set_image(const ItemLock& lock, const std::shared_ptr<ImageResource>& image) override;
  void set_picture(const ItemLock& lock, const ItemPicture& picture);
  std::shared_ptr<ImageResource> image(const ItemLock& lock) const override;
  boost::signals2::connection connect_image(const ItemLock& lock, const ImageSignal::slot_type& slot) override;
  // A change also moves the block's transform and lays the cells out again.
  bool set_position(const ItemLock& lock, const Rect2f& rect) override;
  // A change also reaches the sampler.
  bool set_phonic_mode(const ItemLock& lock, PhonicMode mode) override;

  // A picture dropped on the block: the rectangle shrinks around its centre to the picture's
  // aspect ratio. Nothing when the model is gone or the picture has no size.
  void set_image_fitted(const ItemLock& lock, const ItemPicture& picture);
  // A block file dropped on the block: its picture, mask and animation; the cells stay.
  void copy_appearance(const ItemLock& lock, const std::shared_ptr<Block>& other);
  // Undo and redo: the other block's state through the setters. Locks this block, then the other.
  void assign(Block& other);
  // Grows or shrinks the row of cells; the cells dropped emit their change signal. Nothing for
  // the current count.
  void set_element_count(const ItemLock& lock, std::size_t count);
  // Recomputes the cells' rectangles and the animation size; emits nothing.
  void layout_elements(const ItemLock& lock);
  // Marks the owning model modified and emits its change signal; nothing when it is gone.
  void notify_changed();
  // The first cell, in layout order, whose rectangle holds the canvas point (left and top edges
  // inside, right and bottom outside); empty for none. Takes the block's lock, then each cell's.
  std::shared_ptr<BlockElement> ElementAt(const cv::Point2f& point);

  // Engine thread, once per drawn frame while a performance plays: the rising motion of the
  // cells, remembered until the next quantize step. A mask that does not fit the block's area of
  // the camera picture is fitted here, under the lock.
  void detect_hits(const ItemLock& lock, const DiffModule& diff, std::int64_t now);
  // The same, taking the block's lock: a mask that does not fit is fitted beforehand, with the
  // lock released, so that the audio thread does not wait for the scaling.
  void detect_hits(const DiffModule& diff, std::int64_t now);
  // Audio thread, once per tick: on a quantize step fires the best cell seen within the last
  // beat, then clears the hit state. Allocates nothing unless a cell fires.
  void on_tick(const ItemLock& lock, std::int64_t now, const TickData& tick, MidiTracker* midi);
  // Audio thread, without the block's lock: mixes the cells' sounds, scaled by the block's gain,
  // into rows 0 and 1 of `output` (a one-row output gets their mean). `scratch` has the
  // output's layout. True when the sampler had a track to mix.
  bool process_audio(AudioBuffer& output, AudioBuffer& scratch) override;
  // Engine thread: the picture, every drawn frame.
  void draw_background(const ItemLock& lock, const IGraphicsContext& context);
  // Engine thread: the cells' animations, while a performance plays.
  void draw_elements(const ItemLock& lock, const IGraphicsContext& context);
  // What the two draw, to be drawn once the lock is released: the picture (no texture without
  // one), and the cells' animation frames appended to `draws` in cell order. Locks the cells.
  TextureDraw background_drawing(const ItemLock& lock) const;
  void append_element_drawings(const ItemLock& lock, TextureDraws& draws) const;
  // Engine thread: the creator's overlay (frame, cells, hover and drop marks).
  void draw_overlay(const ItemLock& lock, const IGraphicsContext& context, const UIState& state, bool mirror);
  // The start state of a performance for the block and its cells; the sampler keeps playing.
  // Takes the block's lock.
  void reset_play_state();

  const std::string& id() const { return id_; }
  const std::weak_ptr<Model>& owner() const { return ItemImpl::owner_; }
  const Transform2f& transform(const ItemLock&) const { return transform_; }
  const std::shared_ptr<ImageResource>& animation(const ItemLock&) const { return animation_; }
  // Stores the animation picture as it is (a copy of the same picture in another container);
  // emits nothing and leaves the sizes alone.
  void set_animation(const ItemLock&, std::shared_ptr<ImageResource> animation) {
    animation_ = std::move(animation);
    count_change();
  }
  // Size of the animation in each cell, in canvas pixels, and that size over the block's size.
  const cv::Size2f& animation_size(const ItemLock&) const { return animation_size_; }
  const cv::Size2f& animation_scale(const ItemLock&) const { return animation_scale_; }
  const cv::Mat& mask(const ItemLock&) const { return mask_; }
  const cv::Mat& scaled_mask(const ItemLock&) const { return scaled_mask_; }
  const HitState& hit_state(const ItemLock&) const { return hit_; }
  // How often on_tick fired a cell, counted from the block's making.
  std::uint64_t fires(const ItemLock&) const { return fires_; }
  // A hit as a hand moving evenly over the block makes it: the lowest cell that may be the
  // candidate (not the one of the last step, not a one-shot that fired) becomes it at a level
  // above the hit level, for the next step of the grid. False when no cell may.
  bool latch_hit(const ItemLock& lock);
  // Made by init_sampler and never replaced.
  const std::shared_ptr<AudioSampler>& sampler() const { return sampler_; }

  // Open to the editing commands, under the block's lock. A command that changes the division
  // stores the flag, calls layout_elements, emits vertical_changed and calls notify_changed; one
  // that replaces the cells calls layout_elements, emits element_count_changed when the count
  // changed, and calls notify_changed.
  bool vertical = true;
  VerticalSignal vertical_changed;
  // Index 0 is the top or the left cell.
  ElementList elements;
  ElementCountSignal element_count_changed;

 protected:
  Block(const std::shared_ptr<Model>& model, std::string id);
  // A copy for clone(): item parts, id, pictures, transform and division; no cells, the initial
  // hit state, no sampler.
  Block(const Block& other, const ItemLock& proof);

 private:
  void set_transform_from_position();

  lock_holds::Counted<std::recursive_mutex> mutex_{"block"};
  std::string id_;
  std::shared_ptr<ImageResource> image_;
  ImageSignal image_changed_;
  Transform2f transform_;
  std::shared_ptr<ImageResource> animation_;
  cv::Size2f animation_size_{0, 0};
  cv::Size2f animation_scale_{0, 0};
  cv::Mat mask_;
  cv::Mat scaled_mask_;
  HitState hit_;
  std::uint64_t fires_ = 0;
  std::shared_ptr<AudioSampler> sampler_;
};

class Block::Wrapper final : public Block {
 public:
  Wrapper(const std::shared_ptr<Model>& model, std::string id) : Block(model, std::move(id)) {}
  Wrapper(const Block& other, const ItemLock& proof) : Block(other, proof) {}
};

}  // namespace yoreva::core
