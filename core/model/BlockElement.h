#pragma once
// One cell of a block: a part of the block's rectangle with its own name, its own action (play a
// sound into the block's sampler or send a MIDI message) and its own volume. The block lays its
// cells out, picks per frame the cell with the strongest rising motion and, on a quantize step,
// tells that cell to fire; the cell measures its own level under its part of the block's mask,
// fires, and steps the block's animation inside its rectangle afterwards.
//
// Threads: the GUI thread edits cells, the engine thread measures and draws them, the audio
// thread fires them, the loader threads deliver their sounds. All of them hold the cell's
// recursive mutex; a caller that holds the cell's block locks the block first. The audio thread
// reads a playing sound's gain without it (the live gain, ItemImpl.h).
#include <cstdint>
#include <memory>
#include <mutex>

#include <boost/signals2/connection.hpp>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "common/util/LockHolds.h"
#include "core/model/ItemImpl.h"
#include "core/model/ItemLabel.h"
#include "core/model/ItemSound.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class AudioSampler;
class Block;
class DiffModule;
class IGraphicsContext;
class ImageResource;
class MidiTracker;
class Resource;
class SoundResource;
struct TickData;
struct UIState;

class BlockElement : public ItemImpl,
                     public NameItemImpl,
                     public ActionItemImpl,
                     public AudioVolumeItemImpl,
                     public std::enable_shared_from_this<BlockElement> {
 public:
  using Record = model::YorevaSoundSet::BlockElement;
  // Red, green, blue, alpha, each 0 to 1.
  using Color = cv::Vec4f;

  // A new cell of `block`, owned by the block's model.
  explicit BlockElement(const std::shared_ptr<Block>& block);
  // A copy of `other` for `block`: its name, action, volume, rectangle and transforms; the play
  // state starts fresh.
  BlockElement(const std::shared_ptr<Block>& block, const BlockElement& other);
  BlockElement(const BlockElement&) = delete;
  BlockElement& operator=(const BlockElement&) = delete;
  ~BlockElement() override;

  // A new cell of `block` in a shared pointer, bound with bind_owner.
  static std::shared_ptr<BlockElement> make(const std::shared_ptr<Block>& block);

  // Follows the model's output rate: each reported rate prepares the cell's sound for it. Called
  // once after the cell is put in a shared pointer; nothing when the block or model is gone.
  void bind_owner();

  void lock() override;
  void unlock() override;
  bool try_lock() override;
  // A change of the cell is a change of its block, counted in the block's scene.
  void count_change() const override;

  // The block the cell belongs to; set at construction and never changed, so it may be read
  // without the cell's lock.
  std::weak_ptr<Block> block() const { return block_; }

  // Fills the cell from `record`; a sound path is requested from `sounds` (a record with a sound
  // and a MIDI message loads as a sound cell). Takes the cell's lock.
  void load_record(const std::shared_ptr<Resource>& container, const Record& record,
                   ResourceLoadBatch<SoundResource>& sounds);
  // Writes the cell into `record`: the sound with its volume and range, or else its message.
  void to_record(Record& record);

  // Undo and redo: the other cell's name, sound and range, volume and message, through the
  // setters. Locks this cell, then the other.
  void assign(BlockElement& other);

  // A sound file dropped on the cell (load_sound_entry, ItemSound.h, decodes it beforehand):
  // clears a MIDI message, names the cell after the file and plays the whole sound. Nothing when
  // the sound did not decode or the block or model is gone. The caller holds the cell's lock.
  void set_sound_entry(const ItemLock& lock, const ReadySound& loaded);
  // A MIDI source dropped on the cell: a message with a kind replaces the sound and the name.
  // Marks the model modified in any case (nothing when the block or model is gone).
  void set_midi_action(const ItemLock& lock, const MidiMessage& message);

  // From the block's layout: stores the rectangle and recomputes the cell's transform and the
  // transform of the block's animation centred in the cell (the block is locked for its
  // animation size).
  void set_rect(const ItemLock& lock, const Rect2f& rect);
  const Rect2f& rect(const ItemLock&) const { return rect_; }
  const Transform2f& transform(const ItemLock&) const { return transform_; }
  const Transform2f& animation_transform(const ItemLock&) const { return animation_transform_; }

  // The rise of the cell's motion level since the previous frame: the level under its part of
  // `block_rect` (camera pixels) with `scaled_mask`, when that is above the last frame's level,
  // else 0. Also steps the animation after a firing. A fired one-shot cell measures nothing.
  // Engine thread, once per drawn frame.
  std::uint32_t hit_level(const ItemLock& lock, const DiffModule& diff, const cv::Rect& block_rect,
                          const cv::Mat& scaled_mask, PhonicMode mode, std::int64_t now,
                          const std::shared_ptr<ImageResource>& animation);

  // Fires the cell's action: its sound starts in `sampler` at the tick's frame offset, or its
  // message goes out through `midi` with the block as the owner. Audio thread, on a quantize
  // step of the block.
  void trigger(const ItemLock& lock, std::int64_t now, const TickData& tick,
               const std::shared_ptr<AudioSampler>& sampler, MidiTracker* midi, PhonicMode mode);

  // The creator's overlay of the cell: selection fill, outline in `color`, label and action tip.
  void draw_overlay(const ItemLock& lock, const IGraphicsContext& context, const Color& color, const UIState& state,
                    bool mirror);

  // Idle again: frame -1, last level 0, not fired (the deadline stays).
  void reset_play_state(const ItemLock& lock);

  // The animation frame shown, -1 while idle (drawn as frame 0).
  std::int32_t frame_index(const ItemLock&) const { return frame_index_; }
  std::uint32_t last_level(const ItemLock&) const { return last_level_; }
  bool fired(const ItemLock&) const { return fired_; }

 private:
  void on_rate_changed(std::uint32_t rate);
  // The action animation starts at the next drawn frame.
  void start_animation();

  lock_holds::Counted<std::recursive_mutex> mutex_{"block cell"};
  const std::weak_ptr<Block> block_;
  Rect2f rect_;
  Transform2f transform_;
  Transform2f animation_transform_;
  std::int32_t frame_index_ = -1;
  // Steady clock, nanoseconds: when the shown frame ends.
  std::int64_t frame_deadline_ = 0;
  std::uint32_t last_level_ = 0;
  bool fired_ = false;
  boost::signals2::scoped_connection rate_connection_;
  // Drawn on the engine thread only.
  ItemLabel label_;
};

}  // namespace yoreva::core
