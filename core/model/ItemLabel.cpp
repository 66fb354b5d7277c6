/*
 * Turns the action of an icon or block cell into a line of text and shows it as a small textured
 * quad. The update functions lock the item, pick its text and hand it with the rectangle to
 * render(), which keeps the last texture along with the text and width it was made for. On a
 * mismatch draw_text() makes a new bitmap for the texture manager to turn into a texture.
 */
#include "core/model/ItemLabel.h"

#include "common/util/Format.h"
#include "common/util/StringUtil.h"
#include "common/util/Utf.h"
#include "core/model/BlockElement.h"
#include "core/model/ICore.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"

#include <cairo.h>

#include <cstring>

namespace yoreva::core {
namespace {

// The canvas's height in window pixels times this is the largest item height without a label.
constexpr double kLabelFreeHeight = ItemLabel::kHeight * kCanvasHeight;

}  // namespace

ItemLabel::ItemLabel(const std::shared_ptr<Model>& owner) {
  if (!owner) return;
  if (const std::shared_ptr<ICore> engine = owner->engine.lock()) texture_manager_ = engine->getShared();
}

ItemLabel::~ItemLabel() = default;

std::wstring ItemLabel::icon_text(const Icon& icon, const ItemLock& lock) {
  switch (icon.action(lock)) {
    case ActionSound:
      return strip_bracket_prefix(icon.name(lock));
    case ActionMidi: {
      const MidiMessage message = icon.midi_message(lock);
      // The message counts channels from 0, the label from 1: channel 9 with note 36 reads "Ch:10
      // Note:36".
      const int channel = (message.channel & 0xFF) + 1;
      if (message.kind == MidiMessage::NoteOn) return wformat(L"Ch:%d Note:%d", channel, int{message.number});
      if (message.kind == MidiMessage::ControlChange) return wformat(L"Ch:%d CC:%d", channel, int{message.number});
      return std::wstring();
    }
    default:
      return std::wstring();
  }
}

std::wstring ItemLabel::element_text(const BlockElement& element, const ItemLock& lock) {
  switch (element.action(lock)) {
    case ActionSound:
      return strip_bracket_prefix(element.name(lock));
    case ActionMidi:
      return element.midi_message(lock).ToString();
    default:
      return std::wstring();
  }
}

void ItemLabel::update_icon(const IGraphicsContext& context, Icon* icon, bool mirror) {
  if (!icon) return;
  // Held until render() returns, because position() hands out a reference that render() still
  // reads.
  ItemLock lock(*icon);
  render(context, icon_text(*icon, lock), icon->position(lock), mirror);
}

void ItemLabel::update_block(const IGraphicsContext& context, BlockElement* element, bool mirror) {
  if (!element) return;
  ItemLock lock(*element);
  render(context, element_text(*element, lock), element->rect(lock), mirror);
}

cv::Mat ItemLabel::draw_text(const std::wstring& text, int width) {
  cv::Mat picture(kHeight, std::max(width, 0), CV_8UC3, cv::Scalar(0, 0, 0));
  if (width <= 0) return picture;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, kHeight);
  // Cairo reports a failed creation through the surface's status, never as a null pointer, so a
  // failed surface is destroyed too.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return picture;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontHeight);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  // Left aligned in the box (0, 1, width, 14), the line's height centred in it.
  const double top = 1.0 + (kHeight - (font.ascent + font.descent)) / 2.0;
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The current point is the text's baseline, not its top. With ascent 11 and descent 3, top is 1
  // + (14 - 14) / 2 = 1 and the baseline lies at 12.
  cairo_move_to(cr, 0, top + font.ascent);
  const std::string utf8 = to_utf8(text);
  cairo_show_text(cr, utf8.c_str());
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  // Each pixel is a 32-bit word x, r, g, b; three of its bytes are taken as they lie.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (data) {
    for (int y = 0; y < kHeight; ++y) {
      const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
      auto* out = picture.ptr<std::uint8_t>(y);
      for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, row + 4 * x, 3);
    }
  }
  cairo_surface_destroy(surface);
  return picture;
}

void ItemLabel::render(const IGraphicsContext& context, const std::wstring& text, const Rect2f& rect, bool mirror) {
  const cv::Size window = context.size();
  // Both sides of the height test are multiplied by kCanvasHeight: in a window half as high as the
  // canvas, an item 28 canvas pixels tall is 14 on screen and gets no label. A window height of 0
  // returns here too, before the divisions below.
  if (text.empty() || window.width <= 0 || static_cast<double>(window.height) * rect.height <= kLabelFreeHeight) return;
  const auto w = static_cast<std::int32_t>(static_cast<double>(window.width) * rect.width / kCanvasWidth);

  // A missing texture also passes this test, so an attempt that gave none is repeated on the next
  // call.
  if (!texture_ || w != width_ || height_ != kHeight || text != text_) {
    width_ = w;
    height_ = kHeight;
    text_ = text;
    const cv::Mat picture = draw_text(text, w);
    if (const std::shared_ptr<ITextureManager> manager = texture_manager_.lock()) {
      texture_ = manager->CreateTexture(cv::Size(w, kHeight), picture, cv::Point(0, 0)).get();
    }
  }
  if (!texture_) return;

  // Half extents in canvas pixels: the label's top-left corner on the item's, w x 14 on screen.
  const float m = kCanvasHeight / 2.0f / static_cast<float>(window.height) * kHeight;
  const float k = kCanvasWidth / 2.0f / static_cast<float>(window.width) * static_cast<float>(w);
  // The half extents move the corner to the label's centre. In a window half as high as the
  // canvas, m is 14, so the label spans 28 canvas pixels.
  Transform2f place = make_rect_matrix(rect.x + k, rect.y + m, k, m);
  if (mirror) {
    place.a = -place.a;
    place.b = -place.b;
  }
  context.draw_texture(texture_.get(), to_mat3(place), Matrix3(), kAlpha);
}

}  // namespace yoreva::core
