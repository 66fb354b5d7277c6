/*
 * Runs one cell of a block: it turns camera motion inside the cell's rectangle into a hit level,
 * starts the cell's sound or MIDI message, and steps the animation that follows. A trigger that
 * starts something sets the animation to its first frame, and later hit_level calls move it on, so
 * measuring also drives the animation. The last level, the fired flag and the frame index link
 * these calls and are cleared together by reset_play_state. Editing calls keep the cell to one
 * action, a sound or a message. The cell holds its block weakly, so calls that need the block or
 * its model check that it still exists.
 */
#include "core/model/BlockElement.h"

#include <cmath>
#include <limits>

#include "core/audio/AudioSampler.h"
#include "core/function/TickData.h"
#include "core/graphics/gl/CoreRenderer.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/media/SoundResource.h"
#include "core/midi/MidiTracker.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Block.h"
#include "core/model/BlockLayout.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/SceneMedia.h"
#include "core/model/UIState.h"
#include "core/module/DiffModule.h"

namespace yoreva::core {

BlockElement::BlockElement(const std::shared_ptr<Block>& block)
    : ItemImpl(block->owner()),
      NameItemImpl(block->owner()),
      ActionItemImpl(block->owner()),
      AudioVolumeItemImpl(block->owner()),
      block_(block),
      label_(block->owner().lock()) {}

// The last level, the fired flag, the animation frame and the rate connection are not taken from
// the other cell. The copy follows rate changes only once bind_owner has run on it.
BlockElement::BlockElement(const std::shared_ptr<Block>& block, const BlockElement& other)
    : LockableInterface(other),
      ItemImpl(other),
      NameItemImpl(other),
      ActionItemImpl(other),
      AudioVolumeItemImpl(other),
      std::enable_shared_from_this<BlockElement>(),
      block_(block),
      rect_(other.rect_),
      transform_(other.transform_),
      animation_transform_(other.animation_transform_),
      label_(block->owner().lock()) {}

BlockElement::~BlockElement() = default;

// Binding waits until make_shared has returned, because bind_owner calls shared_from_this, which
// throws inside a constructor.
std::shared_ptr<BlockElement> BlockElement::make(const std::shared_ptr<Block>& block) {
  auto element = std::make_shared<BlockElement>(block);
  element->bind_owner();
  return element;
}

void BlockElement::lock() { audio_waits::lock(mutex_, "block cell"); }
void BlockElement::unlock() { mutex_.unlock(); }
bool BlockElement::try_lock() { return mutex_.try_lock(); }

void BlockElement::bind_owner() {
  const std::shared_ptr<Block> block = block_.lock();
  if (!block) return;
  const std::shared_ptr<Model> model = block->owner().lock();
  if (!model) return;
  const std::shared_ptr<BlockElement> self = shared_from_this();
  decltype(model->rate_changed)::slot_type handler([this](std::uint32_t rate) { on_rate_changed(rate); });
  // The signal holds the cell only while it calls; the connection ends with the cell.
  rate_connection_ = model->rate_changed.connect(handler.track_foreign(std::weak_ptr<BlockElement>(self)));
}

void BlockElement::on_rate_changed(std::uint32_t rate) { follow_rate(rate); }

// Audio wins when a record holds both audio and a message. Volume, range and action are set here
// without waiting for the sound, and the callback's strong pointer keeps the cell alive until the
// sound is delivered or the callback is dropped.
void BlockElement::load_record(const std::shared_ptr<Resource>& container, const Record& record,
                               ResourceLoadBatch<SoundResource>& sounds) {
  ItemLock lock(*this);
  name_ = record.name;
  if (!record.audio.empty()) {
    const std::shared_ptr<BlockElement> self = shared_from_this();
    request_document_medium(sounds, record.audio, container,
                            [self](const std::shared_ptr<SoundResource>& sound) { self->set_loaded_sound(sound); });
    load_volume(record.audio_volume);
    range_ = AudioData::Range{record.audio_range.begin, record.audio_range.end};
    action_ = ActionSound;
  } else if (record.midi.kind != MidiMessage::None) {
    message_ = record.midi;
    action_ = ActionMidi;
  }
}

// The choice follows the sound held, not the action; a cell with neither sound nor message writes
// just its name.
void BlockElement::to_record(Record& record) {
  ItemLock lock(*this);
  record.name = name_;
  if (sound_) {
    record.audio = sound_->entry.path;
    record.audio_volume = volume_;
    record.audio_range = AudioRange{range_.begin, range_.end};
  } else if (message_.kind != MidiMessage::None) {
    record.midi = message_;
  }
}

void BlockElement::count_change() const {
  if (const std::shared_ptr<Block> block = block_.lock()) block->count_change();
}

void BlockElement::assign(BlockElement& other) {
  ItemLock lock(*this);
  ItemLock theirs(other);
  set_name(lock, other.name_);
  set_sound(lock, other.ready_sound(theirs));
  set_volume(lock, other.volume_);
  set_midi_message(lock, other.message_);
}

void BlockElement::set_sound_entry(const ItemLock& lock, const ReadySound& loaded) {
  const std::shared_ptr<Block> block = block_.lock();
  const std::shared_ptr<Model> model = block ? block->owner().lock() : nullptr;
  if (!model) return;
  if (!loaded.sound || !loaded.sound->audio.samples) return;
  // The message goes first, so the cell does not hold a message and a sound together.
  if (message_.kind != MidiMessage::None) set_midi_message(lock, MidiMessage());
  set_name(lock, entry_file_name(loaded.sound->entry.path));
  set_sound(lock, loaded);
  model->mark_modified();
}

void BlockElement::set_midi_action(const ItemLock& lock, const MidiMessage& message) {
  const std::shared_ptr<Block> block = block_.lock();
  const std::shared_ptr<Model> model = block ? block->owner().lock() : nullptr;
  if (!model) return;
  if (message.kind != MidiMessage::None) {
    if (sound_) set_sound(lock, nullptr, AudioData::Range{0, -1});
    set_name(lock, std::wstring());
    set_midi_message(lock, message);
  }
  model->mark_modified();
}

// The block's lock is taken here while the cell's is already held. To keep the order of block
// before cell, the caller must hold the block's lock first; the recursive mutex then lets it be
// taken again. The block's animation size must be up to date before this call. With a rectangle at
// 100, 50 of 200 by 100 and an animation of 80 by 80, the matrix gets centre 200, 100 and half
// sizes 40, 40.
void BlockElement::set_rect(const ItemLock&, const Rect2f& rect) {
  rect_ = rect;
  transform_ = rect_transform(rect);
  if (const std::shared_ptr<Block> block = block_.lock()) {
    ItemLock block_lock(*block);
    const cv::Size2f& size = block->animation_size(block_lock);
    animation_transform_ =
        make_rect_matrix(rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f, size.width / 2.0f, size.height / 2.0f);
  }
}

// Returns the level only when it exceeds that of the previous call, otherwise 0. Starting from 0,
// levels 10, 30, 30, 20, 25 return 10, 30, 0, 0, 25. A one-shot cell that has fired measures 0,
// yet its animation still advances.
std::uint32_t BlockElement::hit_level(const ItemLock&, const DiffModule& diff, const cv::Rect& block_rect,
                                      const cv::Mat& scaled_mask, PhonicMode mode, std::int64_t now,
                                      const std::shared_ptr<ImageResource>& animation) {
  std::uint32_t level = 0;
  if (!(mode == PhonicMode::OneShot && fired_)) {
    const cv::Rect part = clip_cell_to_block(canvas_to_camera(rect_, diff.size()), block_rect);
    // The mask starts at the block's corner, so the cell's camera rectangle is shifted by it: a
    // part at x 60 in a block at x 40 reads the mask from column 20.
    const cv::Rect in_mask(part.x - block_rect.x, part.y - block_rect.y, part.width, part.height);
    // The block sizes its scaled mask to its own camera rectangle; a mask of another size is
    // not read outside its bounds.
    if (!scaled_mask.empty() && part.width > 0 && part.height > 0 &&
        (in_mask & cv::Rect(0, 0, scaled_mask.cols, scaled_mask.rows)) == in_mask) {
      level = diff.hit_level(part, scaled_mask(in_mask));
    }
  }
  const std::uint32_t rise = level > last_level_ ? level : 0;
  last_level_ = level;

  // Index -1 means no animation and 0 means just triggered. With three frames the index goes 0, 1,
  // 2, -1, at most one step per call. Each deadline counts from the current time, so a late call
  // delays the remaining frames instead of skipping them.
  if (animation && frame_index_ >= 0) {
    const auto count = static_cast<std::int64_t>(animation->frames.size());
    if (frame_index_ == 0) {
      frame_deadline_ = now + (count >= 2 ? animation->frames[1].delay : 0) * 1000;
      frame_index_ = 1;
    } else if (frame_index_ <= count && frame_deadline_ < now) {
      if (frame_index_ + 1 < count) {
        frame_deadline_ = now + animation->frames[static_cast<std::size_t>(frame_index_ + 1)].delay * 1000;
        ++frame_index_;
      } else {
        frame_index_ = -1;
      }
    }
  }
  return rise;
}

void BlockElement::trigger(const ItemLock&, std::int64_t now, const TickData& tick,
                           const std::shared_ptr<AudioSampler>& sampler, MidiTracker* midi, PhonicMode mode) {
  if (action_ == ActionSound) {
    if (sampler && prepared_.samples) {
      // Asked on the audio thread for every mixed buffer, without the cell's lock, so a volume
      // change is heard at once. The track holds the cell: one dropped from its block may still
      // sound in the block's sampler. A plain pointer keeps the function small enough to be
      // stored without allocating, here on the audio thread.
      const BlockElement* cell = this;
      const auto gain = [cell] { return cell->live_gain(); };
      // A negative offset becomes 0, since casting it to unsigned would give an enormous delay.
      const auto delay = static_cast<std::uint64_t>(tick.offset < 0 ? 0 : tick.offset);
      if (sampler->add_track(prepared_, delay, gain, {}, {}, shared_from_this()).id != 0) start_animation();
    }
  } else if (action_ == ActionMidi) {
    const std::shared_ptr<Block> block = block_.lock();
    if (midi && block && midi->send(block.get(), message_, static_cast<std::uint32_t>(mode), now)) start_animation();
  }
  // Set whether or not anything started; in one-shot mode hit_level then reports 0 until
  // reset_play_state.
  fired_ = true;
}

// A new trigger during a running animation restarts it from the first frame. The deadline is
// replaced at the next hit_level call that has an animation.
void BlockElement::start_animation() {
  frame_index_ = 0;
  frame_deadline_ = std::numeric_limits<std::int64_t>::min();
}

void BlockElement::draw_overlay(const ItemLock&, const IGraphicsContext& context, const Color& color,
                                const UIState& state, bool mirror) {
  const Matrix3 matrix = to_mat3(transform_);
  // The selection shade is drawn before the outline, so it does not darken it.
  if (state.selection.ContainsElement(shared_from_this())) context.fill_rect(matrix, Color(0.0f, 0.0f, 0.0f, 0.15f));
  context.draw_rect(matrix, color, 1.0f);
  label_.update_block(context, this, mirror);
  draw_tip_icon(context, action_, transform_, static_cast<int>(std::nearbyint(rect_.width)),
                static_cast<int>(std::nearbyint(rect_.height)), mirror);
}

void BlockElement::reset_play_state(const ItemLock&) {
  frame_index_ = -1;
  // With 0 as the last level, the first motion above 0 counts as a rise.
  last_level_ = 0;
  fired_ = false;
}

}  // namespace yoreva::core
