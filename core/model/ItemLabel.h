#pragma once
// The small text in the top-left corner of an icon or a block cell on the stage: the item's
// name (without a leading bracketed tag) or a short description of its MIDI message. The text
// is drawn into a bitmap with cairo, made into a texture by the stage's texture manager and
// drawn half transparent; it is drawn again only when its text or its width on screen changes.
//
// Engine thread only: the item draws its label while it draws itself. A new texture is waited
// for on the engine thread (the texture thread never waits on it).
#include "core/function/ItemValues.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/graphics/gl/ITexture.h"
#include "core/graphics/gl/ITextureManager.h"
#include "core/model/LockableInterface.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace yoreva::core {

class BlockElement;
class Icon;
class Model;

class ItemLabel {
 public:
  // Height of a label in window pixels; items at most this tall on screen get no label.
  static constexpr std::int32_t kHeight = 14;
  static constexpr int kFontHeight = kHeight - 2;
  static constexpr float kAlpha = 0.5f;

  // Takes the texture manager of the model's engine, when both are there; without one the
  // label never gets a texture.
  explicit ItemLabel(const std::shared_ptr<Model>& owner);
  ~ItemLabel();
  ItemLabel(const ItemLabel&) = delete;
  ItemLabel& operator=(const ItemLabel&) = delete;

  // The item's text and rectangle, read under its lock, then render(). A null item does nothing.
  void update_icon(const IGraphicsContext& context, Icon* icon, bool mirror);
  void update_block(const IGraphicsContext& context, BlockElement* element, bool mirror);
  // Draws `text` over the top-left corner of `rect` (canvas pixels), rendering it first when the
  // text or the width changed. Nothing for an empty text or an item of at most 14 window pixels
  // in height. `mirror` turns the text right to left in its place.
  void render(const IGraphicsContext& context, const std::wstring& text, const Rect2f& rect, bool mirror);

  // The text of an icon: a sound's name without its bracketed tag, "Ch:%d Note:%d" or
  // "Ch:%d CC:%d" for a MIDI message, empty otherwise. The caller holds the icon's lock.
  static std::wstring icon_text(const Icon& icon, const ItemLock& lock);
  // The text of a block cell: its name without the tag, or its whole message. The caller holds
  // the cell's lock.
  static std::wstring element_text(const BlockElement& element, const ItemLock& lock);
  // `text` drawn white on black into a `width` x 14 picture of three 8-bit channels; black
  // where nothing could be drawn.
  static cv::Mat draw_text(const std::wstring& text, int width);

  const std::shared_ptr<ITexture>& texture() const { return texture_; }
  std::int32_t width() const { return width_; }
  const std::wstring& text() const { return text_; }

 private:
  std::weak_ptr<ITextureManager> texture_manager_;
  std::shared_ptr<ITexture> texture_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::wstring text_;
};

}  // namespace yoreva::core
