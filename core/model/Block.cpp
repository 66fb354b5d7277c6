/*
 * Plays a block of cells by motion: detect_hits measures the camera difference over each cell and
 * keeps the strongest hit in hit_, on_tick triggers that cell at the next tick the quantization
 * allows, and process_audio mixes what the block's sampler plays into the output. latch_hit fills
 * the same hit_ without a camera picture. The transform, the animation size and the cells'
 * rectangles are derived from rect_, vertical and animation_scale_, so code that changes one of
 * these must run set_transform_from_position or layout_elements afterwards. Where a cell's lock is
 * needed together with the block's, the block's is taken first.
 */
#include "core/model/Block.h"

#include <algorithm>
#include <variant>

#include <opencv2/core.hpp>

#include "common/util/Guid.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioSampler.h"
#include "core/function/Quantize.h"
#include "core/function/TickData.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/io/ResourceLocator.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/BlockElement.h"
#include "core/model/BlockLayout.h"
#include "core/model/ICore.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/SceneMedia.h"
#include "core/model/UIState.h"
#include "core/module/DiffModule.h"

namespace yoreva::core {

namespace {

// The animation that "Convert to Block" gives every cell, and its size in canvas pixels.
constexpr const wchar_t* kConvertedAnimation = L"res:animation/wa.png";
constexpr float kConvertedAnimationSize = 200.0f;

using Color = IGraphicsContext::Color;
const Color kHoverColor(1.0f, 0.0f, 0.5f, 1.0f);

// Edges of the item square as the drawing context numbers them.
enum Edge { EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3 };

}  // namespace

Block::Block(const std::shared_ptr<Model>& model, std::string id)
    : ItemImpl(model),
      PositionItemImpl(model),
      AudioVolumeItemImpl(model),
      QuantizeItemImpl(model),
      PhonicModeItemImpl(model),
      id_(std::move(id)) {}

// Copies the block's own state but neither its cells, its sampler nor its hit state: a cell refers
// to the block it belongs to, so clone makes new ones for the copy. enable_shared_from_this is
// default-constructed because the copy gets an owner of its own. The id is copied too, so the copy
// has the same id as its source.
Block::Block(const Block& other, const ItemLock&)
    : LockableInterface(other),
      ItemImpl(other),
      ImageItemInterface(other),
      PositionItemImpl(other),
      AudioVolumeItemImpl(other),
      QuantizeItemImpl(other),
      PhonicModeItemImpl(other),
      AudioProcessInterface(other),
      std::enable_shared_from_this<Block>(),
      vertical(other.vertical),
      id_(other.id_),
      image_(other.image_),
      transform_(other.transform_),
      animation_(other.animation_),
      animation_size_(other.animation_size_),
      animation_scale_(other.animation_scale_),
      mask_(other.mask_),
      scaled_mask_(other.scaled_mask_) {}

Block::~Block() = default;

// The constructor leaves sampler_ unset, so create, load and clone each call init_sampler once the
// block exists.
std::shared_ptr<Block> Block::create(const std::shared_ptr<Model>& model) {
  std::shared_ptr<Block> block = std::make_shared<Block::Wrapper>(model, make_guid_string());
  block->init_sampler();
  return block;
}

// Unlike create, keeps the id stored in the record, so a saved block is the same block after
// loading.
std::shared_ptr<Block> Block::load(const std::shared_ptr<Model>& model, const std::shared_ptr<Resource>& container,
                                   const Record& record, ResourceLoadBatch<ImageResource>& images,
                                   ResourceLoadBatch<SoundResource>& sounds) {
  if (!model) return nullptr;
  std::shared_ptr<Block> block = std::make_shared<Block::Wrapper>(model, record.id);
  block->init_sampler();
  block->load_record(container, record, images, sounds);
  return block;
}

// Reads everything it needs under the icon's lock and lets that go before it locks the new block,
// so the two locks are never held together. Null without an engine or an icon, or when the icon's
// picture is missing or has no area.
std::shared_ptr<Block> Block::create_from_icon(const std::shared_ptr<Model>& model, const std::shared_ptr<Icon>& icon) {
  const std::shared_ptr<ICore> engine = model ? model->engine.lock() : nullptr;
  if (!engine || !icon) return nullptr;
  ItemPicture picture;
  Rect2f icon_rect;
  Quantize quantize;
  PhonicMode mode = PhonicMode::Poly;
  std::int32_t action = ActionNone;
  ReadySound sound;
  MidiMessage message;
  {
    ItemLock icon_lock(*icon);
    picture.image = icon->image(icon_lock);
    const std::shared_ptr<ImageResource>& image = picture.image;
    if (!image || image->width == 0 || image->height == 0) return nullptr;
    // The icon's first mask is the alpha of the picture's first frame: the block's mask.
    const std::vector<cv::Mat>& masks = icon->masks(icon_lock);
    if (!masks.empty()) picture.masks.push_back(masks.front());
    icon_rect = icon->position(icon_lock);
    quantize = icon->quantize(icon_lock);
    mode = icon->phonic_mode(icon_lock);
    action = icon->action(icon_lock);
    sound = icon->ready_sound(icon_lock);
    message = icon->midi_message(icon_lock);
  }

  std::shared_ptr<Block> block = create(model);
  ItemLock lock(*block);
  block->set_picture(lock, picture);
  // A square picture counts as vertical: 300 by 300 gives true, 301 wide by 300 high gives false.
  block->vertical = picture.image->height >= picture.image->width;
  // The rectangle is written directly, not through set_position, so the transform is worked out by
  // hand here and the cells are laid out at the end, once the cell and the animation scale exist.
  block->rect_ = icon_rect;
  block->set_transform_from_position();
  block->quantize_ = quantize;
  block->set_phonic_mode(lock, mode);
  {
    std::shared_ptr<BlockElement> cell = BlockElement::make(block);
    ItemLock cell_lock(*cell);
    // Any other action leaves the cell without a sound or a message.
    switch (action) {
      case ActionSound:
        cell->set_sound(cell_lock, sound);
        break;
      case ActionMidi:
        cell->set_midi_message(cell_lock, message);
        break;
      default:
        break;
    }
    block->elements.push_back(cell);
  }

  const auto animation = ImageResource::make(ResourceLocator::instance().resolve(kConvertedAnimation, nullptr));
  std::vector<std::uint8_t> work;
  // When the animation can't be loaded, animation_ stays null and append_element_drawings draws
  // nothing for the cells.
  if (animation->load(work, engine->getShared())) block->animation_ = animation;
  // The scale is the animation's size relative to the block's, so the animation grows with the
  // block: an icon 100 wide gives 200 / 100 = 2, and resizing the block to 150 makes the animation
  // 300 wide. A side of 0 skips the division; layout_elements then multiplies by 0 and gets 0.
  block->animation_scale_ =
      cv::Size2f(icon_rect.width != 0 ? kConvertedAnimationSize / icon_rect.width : kConvertedAnimationSize,
                 icon_rect.height != 0 ? kConvertedAnimationSize / icon_rect.height : kConvertedAnimationSize);
  block->layout_elements(lock);
  return block;
}

// Holds the source's lock while all of its cells are copied, so the copy shows one consistent
// state. Null once the block's owner is gone.
std::shared_ptr<Block> Block::clone() {
  if (ItemImpl::owner_.expired()) return nullptr;
  std::shared_ptr<Block> copy;
  {
    ItemLock lock(*this);
    copy = std::make_shared<Block::Wrapper>(*this, lock);
    copy->elements.reserve(elements.size());
    for (const auto& element : elements) {
      ItemLock element_lock(*element);
      // The new cell is built from the old one but given the copy as its block.
      auto cell = std::make_shared<BlockElement>(copy, *element);
      cell->bind_owner();
      copy->elements.push_back(cell);
    }
  }
  copy->init_sampler();
  return copy;
}

void Block::init_sampler() {
  sampler_ = AudioSampler::create();
  sampler_->set_mode(mode_);
}

// Fills the block at once except for its picture and animation, which the image batch delivers
// through callbacks. Each callback holds a shared pointer to the block, which keeps it alive until
// the callback itself is destroyed, and takes the block's lock for its change.
void Block::load_record(const std::shared_ptr<Resource>& container, const Record& record,
                        ResourceLoadBatch<ImageResource>& images, ResourceLoadBatch<SoundResource>& sounds) {
  const std::shared_ptr<Block> self = shared_from_this();
  ItemLock lock(*this);
  rect_ = record.position;
  mode_ = record.phonic_mode;
  quantize_ = record.quantize;
  vertical = record.vertical;

  elements.assign(record.elements.size(), nullptr);
  for (std::size_t i = 0; i < record.elements.size(); ++i) {
    auto cell = std::make_shared<BlockElement>(self);
    cell->bind_owner();
    cell->load_record(container, record.elements[i], sounds);
    elements[i] = cell;
  }

  // The record stores the animation's absolute size, the block keeps a ratio: a saved width of 50
  // on a block 100 wide becomes 0.5, and layout_elements below turns it back into 50.
  const model::YorevaSoundSet::Size2f& size = record.animation_size;
  animation_scale_ = cv::Size2f(rect_.width != 0 ? size.width / rect_.width : size.width,
                                rect_.height != 0 ? size.height / rect_.height : size.height);
  load_volume(record.audio_volume);

  request_document_medium(images, record.image, container, [self](const std::shared_ptr<ImageResource>& image) {
    const ItemPicture picture = make_item_picture(image, 1);
    ItemLock loaded(*self);
    self->set_picture(loaded, picture);
  });
  request_document_medium(images, record.animation, container, [self](const std::shared_ptr<ImageResource>& image) {
    ItemLock loaded(*self);
    self->animation_ = image;
    self->count_change();
  });
  // init_sampler ran before the record was read, so the sampler still has the mode the block was
  // constructed with.
  if (sampler_) sampler_->set_mode(mode_);
  set_transform_from_position();
  layout_elements(lock);
}

void Block::to_record(Record& record) {
  ItemLock lock(*this);
  record.id = id_;
  record.image = image_ ? image_->path : std::wstring();
  record.position = rect_;
  record.quantize = quantize_;
  record.phonic_mode = mode_;
  record.vertical = vertical;
  record.audio_volume = volume_;
  record.elements.assign(elements.size(), BlockElement::Record());
  for (std::size_t i = 0; i < elements.size(); ++i) elements[i]->to_record(record.elements[i]);
  record.animation = animation_ ? animation_->path : std::wstring();
  record.animation_size.width = animation_size_.width;
  record.animation_size.height = animation_size_.height;
}

// Goes through audio_waits so that a wait of the audio thread for this lock is measured and
// reported under "block"; an uncontended lock costs one try_lock.
void Block::lock() { audio_waits::lock(mutex_, "block"); }
void Block::unlock() { mutex_.unlock(); }
bool Block::try_lock() { return mutex_.try_lock(); }

// The cells are notified before the block itself, each under its own lock.
void Block::notify(const ItemLock& lock) {
  for (const auto& element : elements) {
    ItemLock element_lock(*element);
    element->notify(element_lock);
  }
  ItemImpl::notify(lock);
}

void Block::set_image(const ItemLock& lock, const std::shared_ptr<ImageResource>& image) {
  set_picture(lock, make_item_picture(image, 1));
}

// The fields are complete before image_changed_ is emitted, because its slots run inside this
// call, with the caller still holding the block's lock. Releasing a cv::Mat drops only this
// block's reference, so another block that shares the pixels through copy_appearance keeps them.
void Block::set_picture(const ItemLock&, const ItemPicture& picture) {
  image_ = picture.image;
  if (picture.masks.empty() || picture.masks.front().empty()) {
    mask_.release();
  } else {
    mask_ = picture.masks.front();
  }
  // It was scaled from the mask just replaced; detect_hits fits a new one.
  scaled_mask_.release();
  count_change();
  image_changed_(image_);
}

std::shared_ptr<ImageResource> Block::image(const ItemLock&) const { return image_; }

boost::signals2::connection Block::connect_image(const ItemLock&, const ImageSignal::slot_type& slot) {
  return image_changed_.connect(slot);
}

// False, with nothing recomputed, when the base class reports no change.
bool Block::set_position(const ItemLock& lock, const Rect2f& rect) {
  if (!PositionItemImpl::set_position(lock, rect)) return false;
  set_transform_from_position();
  layout_elements(lock);
  return true;
}

bool Block::set_phonic_mode(const ItemLock& lock, PhonicMode mode) {
  if (!PhonicModeItemImpl::set_phonic_mode(lock, mode)) return false;
  if (sampler_) sampler_->set_mode(mode_);
  return true;
}

// Ignores a picture without an area, so the fitting never gets a side of 0. Listeners are notified
// even when the fitted rectangle equals the old one, since the picture has changed.
void Block::set_image_fitted(const ItemLock& lock, const ItemPicture& picture) {
  const std::shared_ptr<ImageResource>& image = picture.image;
  if (ItemImpl::owner_.expired() || !image || image->width == 0 || image->height == 0) return;
  set_picture(lock, picture);
  set_position(lock, fit_rect_to_picture(rect_, image->width, image->height));
  notify_changed();
}

// Takes the other block's lock while the caller holds this one's. The masks are shared, not
// duplicated, as copying a cv::Mat copies only its header. The copied animation size is replaced
// by layout_elements, which applies the copied scale to this block's own rectangle: a scale of 2
// gives 200 on a block 100 wide, but 100 on one 50 wide.
void Block::copy_appearance(const ItemLock& lock, const std::shared_ptr<Block>& other) {
  if (!other || ItemImpl::owner_.expired()) return;
  {
    ItemLock theirs(*other);
    image_ = other->image_;
    mask_ = other->mask_;
    scaled_mask_ = other->scaled_mask_;
    animation_ = other->animation_;
    animation_size_ = other->animation_size_;
    animation_scale_ = other->animation_scale_;
  }
  layout_elements(lock);
  notify_changed();
}

// Takes over the other block's state but keeps this block's id. Going through the setters lets the
// sampler, the transform and the signals follow each change.
void Block::assign(Block& other) {
  ItemLock lock(*this);
  ItemLock theirs(other);
  set_picture(lock, ItemPicture{other.image_, {other.mask_}});
  set_position(lock, other.rect_);
  set_phonic_mode(lock, other.mode_);
  set_quantize(lock, other.quantize_);
  set_volume(lock, other.volume_);
  if (other.vertical != vertical) {
    vertical = other.vertical;
    layout_elements(lock);
    vertical_changed(vertical);
    notify_changed();
  }
  // Makes the two lists equally long, which the loop below relies on when it indexes the other's
  // cells; both locks are held, so neither count should change in between.
  set_element_count(lock, other.elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) elements[i]->assign(*other.elements[i]);
  animation_ = other.animation_;
  animation_size_ = other.animation_size_;
  animation_scale_ = other.animation_scale_;
  // Needed again because the animation scale was copied after the earlier layouts.
  layout_elements(lock);
}

// Adds or removes cells at the end, so the remaining ones keep their index and content: going from
// 4 to 2 notifies and drops cells 2 and 3. All cells are then laid out again, as each rectangle
// depends on the count.
void Block::set_element_count(const ItemLock& lock, std::size_t count) {
  if (count == elements.size()) return;
  if (count < elements.size()) {
    for (std::size_t i = count; i < elements.size(); ++i) {
      ItemLock element_lock(*elements[i]);
      elements[i]->notify(element_lock);
    }
    elements.resize(count);
  } else {
    const std::shared_ptr<Block> self = shared_from_this();
    while (elements.size() < count) {
      auto cell = std::make_shared<BlockElement>(self);
      cell->bind_owner();
      elements.push_back(cell);
    }
  }
  layout_elements(lock);
  element_count_changed(static_cast<std::uint64_t>(count));
  notify_changed();
}

// Recomputes everything that follows from the rectangle, the direction, the cell count and the
// animation scale. It takes each cell's lock in turn, so the caller must hold none of them.
void Block::layout_elements(const ItemLock&) {
  animation_size_ = cv::Size2f(rect_.width * animation_scale_.width, rect_.height * animation_scale_.height);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    ItemLock element_lock(*elements[i]);
    elements[i]->set_rect(element_lock, block_cell_rect(rect_, vertical, i, elements.size()));
  }
  count_change();
}

void Block::notify_changed() {
  count_change();
  notify_owner(ItemImpl::owner_);
}

// Takes the block's lock itself. The first cell in list order that contains the point wins; null
// when none does.
std::shared_ptr<BlockElement> Block::ElementAt(const cv::Point2f& point) {
  ItemLock lock(*this);
  for (const std::shared_ptr<BlockElement>& element : elements) {
    ItemLock element_lock(*element);
    if (rect_contains(element->rect(element_lock), point.x, point.y)) return element;
  }
  return nullptr;
}

void Block::set_transform_from_position() { transform_ = rect_transform(rect_); }

// Adds one camera frame to the hit state; on_tick later uses it. The cell that fired last can't be
// a candidate, so motion that stays on it doesn't fire it at two allowed ticks in a row.
void Block::detect_hits(const ItemLock&, const DiffModule& diff, std::int64_t now) {
  if (elements.empty()) return;
  const cv::Rect camera = canvas_to_camera(rect_, diff.size());
  if (camera.width < 1 || camera.height < 1) {
    scaled_mask_.release();
    return;
  }
  fit_mask(mask_, scaled_mask_, camera.size());

  std::int32_t candidate = -1;
  std::uint32_t candidate_level = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::uint32_t level;
    {
      ItemLock element_lock(*elements[i]);
      level = elements[i]->hit_level(element_lock, diff, camera, scaled_mask_, mode_, now, animation_);
    }
    const auto index = static_cast<std::int32_t>(i);
    // Strictly higher, so that the lowest index wins among equal levels.
    if (index != hit_.last_fired_index && level > Icon::kHitLevel && level > candidate_level) {
      candidate = index;
      candidate_level = level;
    }
  }
  if (candidate < 0) return;
  // The best hit is collected over all frames since the last allowed tick. If one frame gives cell
  // 0 a level 9 above the threshold and the next gives cell 2 a level 5 above it, cell 0 stays the
  // best, but the weaker hit still renews last_hit_tick below and so keeps the latch from
  // expiring.
  if (hit_.best_level < candidate_level) {
    hit_.best_level = candidate_level;
    hit_.best_index = candidate;
  }
  hit_.last_hit_tick = hit_.tick_counter;
}

// Scales the mask between two short holds of the lock, so that other threads, the audio thread
// among them, don't wait for the scaling. The block may be moved or given another picture
// meanwhile, so the locked overload works out the camera rectangle again and fits the mask to it.
void Block::detect_hits(const DiffModule& diff, std::int64_t now) {
  MaskFitting fitting;
  {
    ItemLock lock(*this);
    if (!elements.empty()) fitting = MaskFitting(mask_, scaled_mask_, canvas_to_camera(rect_, diff.size()).size());
  }
  fitting.run();
  ItemLock lock(*this);
  fitting.keep(mask_, scaled_mask_);
  detect_hits(lock, diff, now);
}

// Picks the first cell that isn't the one fired last and, in one-shot mode, hasn't fired yet. With
// three cells outside one-shot mode, repeated calls with a firing after each alternate between
// cells 0 and 1. False when no cell qualifies, for example when the only cell has just fired.
bool Block::latch_hit(const ItemLock&) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (index == hit_.last_fired_index) continue;
    {
      ItemLock element_lock(*elements[i]);
      if (mode_ == PhonicMode::OneShot && elements[i]->fired(element_lock)) continue;
    }
    // The lowest level that detect_hits would accept, so a stronger hit from the camera replaces
    // this one, and a hit already latched is kept.
    const std::uint32_t level = Icon::kHitLevel + 1;
    if (hit_.best_index < 0 || hit_.best_level < level) {
      hit_.best_level = level;
      hit_.best_index = index;
    }
    hit_.last_hit_tick = hit_.tick_counter;
    return true;
  }
  return false;
}

// Fires at most one cell. A tick that the quantization refuses only advances the counter, so a hit
// waits for the next allowed tick, unless kLatchTicks or more ticks pass first.
void Block::on_tick(const ItemLock&, std::int64_t now, const TickData& tick, MidiTracker* midi) {
  // Counted from the start of the scene's loop, as the icons do.
  if (!quantize_allows(quantize_.bits, static_cast<std::uint64_t>(tick.tick))) {
    ++hit_.tick_counter;
    return;
  }
  const std::int32_t index = hit_.best_index;
  // The index may be out of range by now, as cells can be removed after the hit was latched.
  if (hit_.tick_counter - hit_.last_hit_tick < Icon::kLatchTicks && index >= 0 &&
      static_cast<std::size_t>(index) < elements.size()) {
    const std::shared_ptr<BlockElement>& cell = elements[static_cast<std::size_t>(index)];
    ItemLock element_lock(*cell);
    cell->trigger(element_lock, now, tick, sampler_, midi, mode_);
    ++fires_;
  }
  // Cleared whether or not a cell fired, so a hit that came too late is dropped and not kept for a
  // later tick.
  hit_.best_level = 0;
  hit_.best_index = -1;
  // Becomes -1 when nothing was latched, which frees the cell again. Under steady motion over cell
  // 2 alone, it fires at one allowed tick, is passed over until the next, and can fire at the one
  // after that.
  hit_.last_fired_index = index;
  hit_.last_hit_tick = 0;
  ++hit_.tick_counter;
}

// Adds to the output rather than overwriting it, so several sources can share one buffer. The
// scratch buffer is cleared even when there is no sampler. The result tells whether the sampler
// played.
bool Block::process_audio(AudioBuffer& output, AudioBuffer& scratch) {
  // Widened before multiplying, so the product is computed as std::size_t and not in a narrower
  // type.
  if (scratch.data) std::fill(scratch.data, scratch.data + std::size_t{scratch.channels} * scratch.stride, 0.0f);
  if (!sampler_) return false;
  const bool played = sampler_->process(scratch);

  const AudioVolume::Gain live = live_gain();
  const float left = live.left;
  const float right = live.right;
  const std::uint32_t frames = std::min(output.frames, scratch.frames);
  const auto add = [&](std::uint32_t row, float gain) {
    float* out = output.channel(row);
    const float* in = scratch.channel(row);
    for (std::uint32_t f = 0; f < frames; ++f) out[f] += in[f] * gain;
  };
  // Further output rows are left alone. With one output row, gains of 1.0 left and 0.5 right give
  // 0.75.
  if (output.channels >= 2 && scratch.channels >= 2) {
    add(0, left);
    add(1, right);
  } else if (output.channels == 1 && scratch.channels >= 1) {
    // The sampler mixes both sides into the one row; so does the block's gain.
    add(0, (left + right) * 0.5f);
  }
  return played;
}

TextureDraw Block::background_drawing(const ItemLock&) const {
  if (!image_ || image_->frames.empty()) return {};
  return {image_->frames[0].texture, to_mat3(transform_)};
}

// A negative frame index shows frame 0 and one past the end shows nothing: with 10 frames, -1
// draws the first and 10 is skipped.
void Block::append_element_drawings(const ItemLock&, TextureDraws& draws) const {
  if (!animation_) return;
  for (const auto& element : elements) {
    ItemLock element_lock(*element);
    const std::int32_t index = std::max(element->frame_index(element_lock), 0);
    if (static_cast<std::size_t>(index) >= animation_->frames.size()) continue;
    const auto& texture = animation_->frames[static_cast<std::size_t>(index)].texture;
    if (texture) draws.push_back({texture, to_mat3(element->animation_transform(element_lock))});
  }
}

void Block::draw_background(const ItemLock& lock, const IGraphicsContext& context) {
  background_drawing(lock).draw(context);
}

void Block::draw_elements(const ItemLock& lock, const IGraphicsContext& context) {
  TextureDraws draws;
  append_element_drawings(lock, draws);
  for (const TextureDraw& draw : draws) draw.draw(context);
}

// Later drawings cover earlier ones: the block's frame, the cells' overlays, the hover frame, then
// the insertion edge. The focus holds one alternative at a time, so the block and a cell are never
// both shown as hovered.
void Block::draw_overlay(const ItemLock&, const IGraphicsContext& context, const UIState& state, bool mirror) {
  if (elements.empty()) return;
  const std::shared_ptr<Block> self = shared_from_this();
  const Matrix3 matrix = to_mat3(transform_);

  const bool selected = state.selection.ContainsBlock(self);
  const auto* hovered_block = std::get_if<std::shared_ptr<Block>>(&state.focus);
  const auto* hovered_cell = std::get_if<std::shared_ptr<BlockElement>>(&state.focus);
  const bool block_hovered = hovered_block && *hovered_block == self;
  const bool cell_hovered = hovered_cell && *hovered_cell && (*hovered_cell)->block().lock() == self;

  Color color(0.0f, 0.0f, 0.0f, 0.3f);
  if (selected) {
    color = state.stage_focused ? Color(0.0f, 0.5f, 1.0f, 1.0f) : Color(0.0f, 0.0f, 0.0f, 1.0f);
    context.draw_rect_points(matrix, color, 6.0f, 1.0f);
  } else {
    context.draw_rect(matrix, color, 1.0f);
  }
  // The cells receive the frame's colour, so they show the selection too.
  for (const auto& element : elements) {
    ItemLock element_lock(*element);
    element->draw_overlay(element_lock, context, color, state, mirror);
  }

  if (block_hovered) context.draw_rect(matrix, kHoverColor, 1.0f);
  if (cell_hovered) {
    ItemLock element_lock(**hovered_cell);
    context.draw_rect(to_mat3((*hovered_cell)->transform(element_lock)), kHoverColor, 1.0f);
  }

  if (state.insert_block == self) {
    // With an insert_element, the edge before it is marked: its top in a vertical block, otherwise
    // its left. Without one, the new cell goes last, so the far edge of the last cell is marked;
    // back() is valid because an empty block returned above.
    const std::shared_ptr<BlockElement>& target = state.insert_element ? state.insert_element : elements.back();
    const bool before = static_cast<bool>(state.insert_element);
    const int edge = vertical ? (before ? EdgeTop : EdgeBottom) : (before ? EdgeLeft : EdgeRight);
    ItemLock element_lock(*target);
    context.draw_edge(to_mat3(target->transform(element_lock)), kHoverColor, 1.0f, edge);
  }
}

// Starts the tick counter again along with the latched hit and the last fired cell, so any cell
// may fire first. The count of fires and the sampler are left as they are.
void Block::reset_play_state() {
  ItemLock lock(*this);
  hit_ = HitState();
  for (const auto& element : elements) {
    ItemLock element_lock(*element);
    element->reset_play_state(element_lock);
  }
}

}  // namespace yoreva::core
