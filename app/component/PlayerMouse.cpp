// The stage's mouse editing: selecting, moving and resizing items, and dragging a block's cell.
#include "app/component/Player.h"

#include "app/Config.h"
#include "app/Images.h"
#include "app/component/StageDataObjects.h"
#include "app/component/StageHitTests.h"
#include "app/creator/ItemCommands.h"
#include "common/logger/Logger.h"
#include "common/ui/CairoRenderer.h"
#include "common/ui/ywDropSource.h"
#include "common/util/StringUtil.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Scene.h"

#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace yoreva::app {
namespace {

// No item is made smaller than this by a resize, in stage units.
constexpr float kMinimumSize = 30.0f;
// A press this close to a cell's centre drags the cell itself (17.5 units, squared).
constexpr float kGripRadiusSquared = 306.25f;
// The drag picture of a cell, in device-independent units.
constexpr int kDragWidth = 120;
constexpr int kDragHeight = 30;

// Both ends are exclusive, so a radius of 0 matches nothing, not even the centre itself.
bool Within(float value, float centre, float radius) { return value > centre - radius && value < centre + radius; }

bool IsLeft(ResizeCorner corner) { return corner == kTopLeft || corner == kBottomLeft; }
bool IsTop(ResizeCorner corner) { return corner == kTopLeft || corner == kTopRight; }

// How far one side of a rectangle may grow and shrink when its low edge (at `start`), or else its
// high edge, moves: the fixed edge stays, the moving edge stops at the stage's border (or where it
// already lies beyond it), and at least 30 units stay on the stage (or the present size, when
// smaller).
struct SizeRange {
  // Both values are side lengths in stage units, not factors; ResizedRects divides them by the
  // present length.
  float largest;
  float smallest;
};

// With an extent of 1000, a side from 100 to 300 whose high edge moves may measure 30 to 900; if
// its low edge moves instead, 30 to 300.
SizeRange RangeOf(float start, float size, float extent, bool low_edge_moves) {
  if (low_edge_moves) {
    const float high = start + size;
    // The part hanging over the far border is added to the minimum: with a high edge at 1040 and
    // an extent of 1000, the side keeps at least 70 units, 30 of them on the stage.
    return {high - std::min(start, 0.0f), std::min(std::max(high - extent, 0.0f) + kMinimumSize, size)};
  }
  // The mirror case: a side starting at -50 keeps at least 80 units, unless it is already shorter
  // than that.
  return {std::max(start + size, extent) - start, std::min(std::max(-start, 0.0f) + kMinimumSize, size)};
}

// Measures from the centre of the cell's rectangle and compares squares, which avoids a root. The
// grip is a circle of fixed size in stage units, so in a small cell it can reach past the cell's
// edges.
bool InGrip(const std::shared_ptr<core::BlockElement>& element, const cv::Point2f& point) {
  core::ItemLock lock(*element);
  const core::Rect2f& r = element->rect(lock);
  const float dx = point.x - (r.x + r.width / 2);
  const float dy = point.y - (r.y + r.height / 2);
  return dx * dx + dy * dy < kGripRadiusSquared;
}

// The pixel size of what the item shows: an icon's current frame, a block's first. Only the size
// is read under the item's lock (the audio thread fires the item under it); no frame is made.
cv::Size PictureSize(const std::shared_ptr<core::IPositionItem>& item) {
  if (auto icon = std::dynamic_pointer_cast<core::Icon>(item)) {
    core::ItemLock lock(*icon);
    const std::shared_ptr<core::ImageResource> image = icon->image(lock);
    const std::int32_t index = icon->current_frame(lock);
    // Without an image, or with a negative frame index, control falls through to the empty size at
    // the end.
    if (image && index >= 0) return image->frame_size(static_cast<std::size_t>(index));
  } else if (auto block = std::dynamic_pointer_cast<core::Block>(item)) {
    core::ItemLock lock(*block);
    if (const std::shared_ptr<core::ImageResource> image = block->image(lock)) return image->frame_size(0);
  }
  // An empty size makes ResizedRects ignore the pointer and ask for the factor 1.
  return cv::Size();
}

}  // namespace

// Tests the top edge before the bottom and the left before the right. When a rectangle is so small
// that several corners lie within the radius, the top left one wins.
ResizeCorner HitTestCorner(const core::Rect2f& r, const cv::Point2f& p, float radius) {
  const auto horizontal = [&](ResizeCorner left, ResizeCorner right) {
    if (Within(p.x, r.x, radius)) return left;
    if (Within(p.x, r.x + r.width, radius)) return right;
    return kNoCorner;
  };
  if (Within(p.y, r.y, radius)) return horizontal(kTopLeft, kTopRight);
  if (Within(p.y, r.y + r.height, radius)) return horizontal(kBottomLeft, kBottomRight);
  return kNoCorner;
}

// Limits each axis on its own, so a drag blocked at one border still slides along it. The result
// is the permitted offset, not a position.
cv::Point2f LimitedMove(const core::Rect2f& bounds, float dx, float dy) {
  const auto axis = [](float start, float size, float delta, float extent) {
    // An item already over a border may stay there but go no further out: from -50, a delta of -20
    // yields 0.
    const float low = std::min(start, 0.0f);
    const float high = std::max(start + size, extent);
    float moved = std::max(start + delta, low);
    // With an extent of 1000, a side of 200 starting at 100 and a delta of 900, the position is
    // cut from 1000 to 800 and the offset becomes 700. As high is at least start + size, this cut
    // cannot push the side below low.
    if (moved + size > high) moved = high - size;
    return moved - start;
  };
  return cv::Point2f(axis(bounds.x, bounds.width, dx, core::kCanvasWidth),
                     axis(bounds.y, bounds.height, dy, core::kCanvasHeight));
}

// Applies one common factor to all rectangles, so each keeps its proportions up to rounding. Each
// is scaled about its own corner opposite the dragged one, not about a corner of the group. The
// result has the order and length of `start`.
std::vector<core::Rect2f> ResizedRects(const std::vector<core::Rect2f>& start, const core::Rect2f& grabbed,
                                       ResizeCorner corner, const cv::Point2f& p, int picture_width,
                                       int picture_height) {
  const bool left = IsLeft(corner);
  const bool top = IsTop(corner);
  // The factor that the pointer asks for, along the picture's longer side.
  float wanted = 1.0f;
  const float x0 = grabbed.x;
  const float y0 = grabbed.y;
  const float w0 = grabbed.width;
  const float h0 = grabbed.height;
  // Without a picture size or a grabbed area there is no side to measure along, and the wanted
  // factor stays 1.
  if (picture_width > 0 && picture_height > 0 && w0 > 0 && h0 > 0) {
    if (picture_height > picture_width) {
      wanted = top ? (y0 + h0 - std::min(p.y, y0 + h0)) / h0 : (std::max(p.y, y0) - y0) / h0;
    } else {
      // For a grabbed side from 100 to 300, a right corner pulled to 400 gives 300 / 200 = 1.5,
      // and a left corner pulled to 200 gives 0.5. A pointer beyond the fixed edge gives 0 instead
      // of a negative factor; the lower limit then raises it. Square pictures take this branch
      // too.
      wanted = left ? (x0 + w0 - std::min(p.x, x0 + w0)) / w0 : (std::max(p.x, x0) - x0) / w0;
    }
  }

  float lo = 0.0f;
  float hi = std::numeric_limits<float>::max();
  for (const core::Rect2f& r : start) {
    // A rectangle without area cannot be scaled and says nothing about the factor.
    if (r.width <= 0 || r.height <= 0) continue;
    const SizeRange width = RangeOf(r.x, r.width, core::kCanvasWidth, left);
    const SizeRange height = RangeOf(r.y, r.height, core::kCanvasHeight, top);
    // The tightest limit of the whole group counts: if one rectangle may grow 4.5 times and
    // another 3 times, both stop at 3.
    hi = std::min({hi, width.largest / r.width, height.largest / r.height});
    lo = std::max({lo, width.smallest / r.width, height.smallest / r.height});
  }
  if (lo > hi) return start;
  const float s = std::min(std::max(wanted, lo), hi);

  std::vector<core::Rect2f> resized;
  resized.reserve(start.size());
  for (const core::Rect2f& r : start) {
    // Passed through unchanged, not dropped, because ResizeTo pairs results with entries by index.
    if (r.width <= 0 || r.height <= 0) {
      resized.push_back(r);
      continue;
    }
    const float width = s * r.width;
    const float height = s * r.height;
    // Edges are rounded and the size is taken from their difference, so the fixed edge does not
    // jitter while the factor changes. With x 10, width 101, factor 0.5 and the left edge moving,
    // the edges become 61 and 111 and the width 50.
    const float new_left = std::round(left ? r.x + r.width - width : r.x);
    const float new_top = std::round(top ? r.y + r.height - height : r.y);
    const float new_right = std::round(left ? r.x + r.width : r.x + width);
    const float new_bottom = std::round(top ? r.y + r.height : r.y + height);
    resized.push_back(core::Rect2f{new_left, new_top, new_right - new_left, new_bottom - new_top});
  }
  return resized;
}

// A timeline session can be edited only while its status is Play; other sessions can be edited in
// any status.
bool Player::EditingAllowed() const {
  if (!session_) return false;
  if (!std::dynamic_pointer_cast<core::TimelineSession>(session_)) return true;
  return session_->GetStatus() == core::Status::Play;
}

// The handlers only change positions and selections; the engine has to be woken to draw the
// result.
void Player::Wake() {
  if (core_) core_->wake();
}

// The radius in stage units is inversely proportional to the window's width: 6 at a width of 960,
// 3 at 1920. Before the first size event it is 0, and no corner can be hit.
float Player::HandleRadius() const {
  const int width = StoredSize().x;
  return width > 0 ? 5760.0f / static_cast<float>(width) : 0.0f;
}

// Looks at selected items only, icons before blocks, and returns the first hit. `corner` is
// overwritten in every case and is kNoCorner exactly when the result is null.
std::shared_ptr<core::IPositionItem> Player::CornerAt(const core::ItemSelection& selection, const cv::Point2f& point,
                                                      ResizeCorner& corner) const {
  const float radius = HandleRadius();
  const auto test = [&](const std::shared_ptr<core::IPositionItem>& item) {
    core::ItemLock lock(*item);
    corner = HitTestCorner(item->position(lock), point, radius);
    return corner != kNoCorner;
  };
  for (const auto& icon : selection.icons) {
    if (test(icon)) return icon;
  }
  for (const auto& block : selection.blocks) {
    if (test(block)) return block;
  }
  // Needed for an empty selection, where the test never ran.
  corner = kNoCorner;
  return nullptr;
}

// Decides what the press begins, in this order: resizing at a corner of a selected item, dragging
// a cell by its grip, clearing or toggling the selection, or moving the selected items. Resizing
// and moving leave a pending command that motion events work from and FinishMove executes.
void Player::OnMouseLeftDown(wxMouseEvent& event) {
  if (HasCapture()) {
    LOG(log::Warning, "Player::OnMouseLeftDown HasCapture");
    ReleaseMouse();
  }
  event.Skip();
  if (!session_) return;
  click_selection_.Clear();
  {
    // Runs before the editing check, so a press ends a recording and drops the mouse hand even
    // when editing is not allowed. Both happen under the one lock.
    std::lock_guard<std::mutex> lock(hand_mutex_);
    if (const auto& recording = session_->audio_recording()) recording->end_recording();
    mouse_hand_.reset();
  }
  if (!EditingAllowed()) return;
  const std::shared_ptr<core::UILayer> ui = session_->ui_layer();
  if (!ui) return;
  const std::shared_ptr<core::Scene> scene = session_->GetScene();
  const cv::Point2f p = ToStageCoordinates(event.GetPosition());
  core::ItemSelection selection = ui->selection();

  resize_item_.reset();
  resize_corner_ = kNoCorner;
  resize_image_width_ = 0;
  resize_image_height_ = 0;
  // With Control held the corners are not tested, so a click near one can still toggle the item.
  if (!event.ControlDown()) {
    ResizeCorner corner = kNoCorner;
    if (auto item = CornerAt(selection, p, corner)) {
      const cv::Size picture = PictureSize(item);
      resize_item_ = item;
      resize_corner_ = corner;
      resize_image_width_ = picture.width;
      resize_image_height_ = picture.height;
    }
  }
  if (resize_item_) {
    {
      // The grabbed item's rectangle at the press; ResizeTo measures the pointer against it for
      // the whole gesture.
      core::ItemLock lock(*resize_item_);
      resize_start_ = resize_item_->position(lock);
    }
    CaptureMouse();
    // Made before any motion, so the entries' `before` rectangles are the starting positions. The
    // command covers the whole selection, not just the grabbed item.
    pending_move_ = MakePositionItemsCommand(scene, selection);
    Wake();
    return;
  }

  // Icons take precedence: a cell is looked up only when no icon lies under the pointer.
  const std::shared_ptr<core::Icon> icon = FindIconAt(scene, p);
  const std::shared_ptr<core::BlockElement> element = icon ? nullptr : FindBlockElementAt(scene, p);
  // Drag and drop takes over from here, so the mouse is not captured and no move is prepared.
  if (element && InGrip(element, p)) {
    StartElementDrag(element);
    Wake();
    return;
  }
  const std::shared_ptr<core::IItem> target =
      icon ? std::static_pointer_cast<core::IItem>(icon) : std::static_pointer_cast<core::IItem>(element);
  if (!target) {
    ui->set_selection(core::ItemSelection());
    Wake();
    return;
  }
  if (event.ControlDown()) {
    selection.Toggle(target);
    ui->set_selection(selection);
    Wake();
    return;
  }
  // Pressing an already selected item keeps the group, so that it can be dragged together.
  // Narrowing the selection to this item waits for OnMouseLeftUp, and any motion in between
  // cancels it.
  if (selection.Contains(target)) {
    click_selection_ = core::ItemSelection(target);
    selection.Add(target);
  } else {
    selection = core::ItemSelection(target);
  }
  ui->set_selection(selection);
  CaptureMouse();
  drag_start_ = p;
  pending_move_ = MakePositionItemsCommand(scene, selection);
  const std::vector<PositionItemsCommand::Entry>& entries = pending_move_->entries();
  if (!entries.empty()) {
    float x0 = std::numeric_limits<float>::max();
    float y0 = x0;
    // lowest() and not min(), which for a float is the smallest positive value and would be wrong
    // for negative coordinates.
    float x1 = std::numeric_limits<float>::lowest();
    float y1 = x1;
    for (const auto& entry : entries) {
      x0 = std::min(x0, entry.before.x);
      y0 = std::min(y0, entry.before.y);
      x1 = std::max(x1, entry.before.x + entry.before.width);
      y1 = std::max(y1, entry.before.y + entry.before.height);
    }
    // The box around all moved items: sides from 100 to 200 and from 300 to 450 give x 100 and
    // width 350. Limiting this box keeps the distances between the items when one reaches a
    // border.
    move_bounds_ = core::Rect2f{x0, y0, x1 - x0, y1 - y0};
  } else {
    move_bounds_ = core::Rect2f{};
  }
  Wake();
}

// Computes from the press point and the `before` rectangles, not from the last position. Nothing
// accumulates over many events, and returning the pointer to the press point restores the start.
// Requires a pending move.
void Player::MoveTo(const cv::Point2f& p) {
  const cv::Point2f offset = LimitedMove(move_bounds_, p.x - drag_start_.x, p.y - drag_start_.y);
  for (const auto& entry : pending_move_->entries()) {
    core::ItemLock lock(*entry.item);
    entry.item->set_position(lock, core::Rect2f{entry.before.x + offset.x, entry.before.y + offset.y,
                                                entry.before.width, entry.before.height});
  }
}

// Like MoveTo, starts from the `before` rectangles each time, so rounding errors do not add up
// over the gesture.
void Player::ResizeTo(const cv::Point2f& p) {
  const std::vector<PositionItemsCommand::Entry>& entries = pending_move_->entries();
  std::vector<core::Rect2f> start;
  start.reserve(entries.size());
  for (const auto& entry : entries) start.push_back(entry.before);
  const std::vector<core::Rect2f> resized =
      ResizedRects(start, resize_start_, resize_corner_, p, resize_image_width_, resize_image_height_);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    core::ItemLock lock(*entries[i].item);
    entries[i].item->set_position(lock, resized[i]);
  }
}

void Player::OnMouseMotion(wxMouseEvent& event) {
  // A press followed by motion is no longer a click, so the selection is not narrowed on release.
  click_selection_.Clear();
  if (!session_ || !session_->ui_layer()) return;
  const cv::Point2f p = ToStageCoordinates(event.GetPosition());
  if (pending_move_ && resize_corner_ == kNoCorner) {
    MoveTo(p);
    Wake();
  } else if (pending_move_ && resize_item_) {
    ResizeTo(p);
    Wake();
  } else if (!pending_move_) {
    ResizeCorner corner = kNoCorner;
    if (!event.ControlDown()) CornerAt(session_->ui_layer()->selection(), p, corner);
    wxStockCursor cursor = wxCURSOR_ARROW;
    if (corner != kNoCorner) {
      const bool falling = corner == kTopLeft || corner == kBottomRight;
      // The stage may be shown mirrored left to right, which swaps the two diagonals: a top left
      // corner then appears at the top right and needs the NESW cursor.
      cursor = falling != config_.settings().mirror.main ? wxCURSOR_SIZENWSE : wxCURSOR_SIZENESW;
    }
    SetCursor(wxCursor(cursor));
  }
  if (hide_cursor) {
    if (cursor_idle_ticks < 0) SetCursor(wxNullCursor);
    cursor_idle_ticks = 0;
  }
  event.Skip();
}

// Does nothing without a pending move, so a release after a lost capture does not execute the
// command twice.
void Player::FinishMove() {
  if (!pending_move_) return;
  ExecuteCommand(this, pending_move_);
  pending_move_.reset();
  Wake();
}

void Player::OnMouseLeftUp(wxMouseEvent& event) {
  event.Skip();
  if (!session_) return;
  FinishMove();
  resize_item_.reset();
  resize_corner_ = kNoCorner;
  // Still filled only if no motion came since the press. The release must also hit the pressed
  // item; otherwise the group stays selected.
  if (click_selection_.HasItems()) {
    const std::shared_ptr<core::Scene> scene = session_->GetScene();
    const cv::Point2f p = ToStageCoordinates(event.GetPosition());
    const std::shared_ptr<core::UILayer> ui = session_->ui_layer();
    const std::shared_ptr<core::Icon> icon = FindIconAt(scene, p);
    if (icon && click_selection_.ContainsIcon(icon)) {
      if (ui) ui->set_selection(click_selection_);
    } else if (const auto element = FindBlockElementAt(scene, p); element && click_selection_.ContainsElement(element)) {
      if (ui) ui->set_selection(click_selection_);
    }
    click_selection_.Clear();
  }
  // Presses that toggle, clear the selection or drag a cell capture nothing, hence the check.
  if (HasCapture()) ReleaseMouse();
}

void Player::OnMouseRightDown(wxMouseEvent& event) {
  event.Skip();
  if (!session_) return;
  const std::shared_ptr<core::UILayer> ui = session_->ui_layer();
  const std::shared_ptr<core::Scene> scene = session_->GetScene();
  if (!ui || !scene) return;
  core::ItemSelection selection = ui->selection();
  const cv::Point2f p = ToStageCoordinates(event.GetPosition());
  if (const std::shared_ptr<core::Icon> icon = FindIconAt(scene, p)) {
    // A plain press on an unselected item replaces the selection; on a selected one it keeps the
    // group. With Control the item is added, never removed, unlike with the left button.
    if (!event.ControlDown() && !selection.ContainsIcon(icon)) {
      selection = core::ItemSelection(icon);
    } else {
      selection.AddIcon(icon);
    }
  } else if (const std::shared_ptr<core::BlockElement> element = FindBlockElementAt(scene, p)) {
    if (!event.ControlDown() && !selection.ContainsElement(element)) {
      selection = core::ItemSelection(element);
    } else {
      selection.AddElement(element);
    }
  } else {
    selection = core::ItemSelection();
  }
  ui->set_selection(selection);
  Wake();
}

// wxWidgets expects a window that captures the mouse to handle this event; no button release need
// follow, so the gesture is ended here.
void Player::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  if (HasCapture()) ReleaseMouse();
  resize_item_.reset();
  resize_corner_ = kNoCorner;
  // The items stay where the motion left them, so the move is recorded: it can be undone.
  FinishMove();
}

// ----- dragging a cell -----

wxBitmap Player::ElementDragPicture(const std::shared_ptr<core::BlockElement>& element) {
  const double scale = GetContentScaleFactor();
  std::int32_t action = core::ActionNone;
  wxString text;
  {
    // The lock covers only the reading of the cell; drawing happens after it is released.
    core::ItemLock lock(*element);
    action = element->action(lock);
    if (action == core::ActionSound) text = extract_bracketed(element->name(lock));
    if (action == core::ActionMidi) text = element->midi_message(lock).ToString();
  }
  ui::CairoRenderer renderer;
  renderer.Resize(kDragWidth, kDragHeight, scale);
  if (!renderer.context()) return wxBitmap();
  cairo_t* cr = renderer.context();
  wxRect label;
  if (action == core::ActionSound || action == core::ActionMidi) {
    const bool sound = action == core::ActionSound;
    cairo_save(cr);
    cairo_translate(cr, 6, sound ? 6 : 7);
    if (sound) {
      res::drawSoundTab(cr);
    } else {
      res::drawMidiTab(cr);
    }
    cairo_restore(cr);
    // Tab and label share the 120 units: 28 + 92 for a sound, 26 + 94 for MIDI.
    label = sound ? wxRect(FromDIP(28), 0, FromDIP(92), FromDIP(30)) : wxRect(FromDIP(26), 0, FromDIP(94), FromDIP(30));
  }
  wxBitmap bitmap = renderer.GetBitmap();
  // Text exists only for the two actions that also set the label rectangle.
  if (!text.empty() && bitmap.IsOk()) {
    // The DC's scope ends before the return, which deselects the bitmap so that it can be used
    // elsewhere.
    wxMemoryDC dc(bitmap);
    dc.SetFont(GetFont().Bold());
    dc.SetTextForeground(*wxWHITE);
    dc.DrawLabel(text, label, wxALIGN_CENTER_VERTICAL);
  }
  return bitmap;
}

// Requires a session, which OnMouseLeftDown has checked. The cell becomes the sole selection
// before the drag begins.
void Player::StartElementDrag(const std::shared_ptr<core::BlockElement>& element) {
  if (const auto& ui = session_->ui_layer()) ui->set_selection(core::ItemSelection(element));
  const wxBitmap picture = ElementDragPicture(element);
  // Declared before the drop source, which refers to it, and so destroyed after it.
  BlockElementDataObject data;
  data.SetSharedPtr(std::make_shared<BlockElementDragData>(element));
  ui::ywDropSource source(data, this);
  source.SetBitmap(picture);
  // Returns only when the drag has ended, by a drop or a cancel; the locals above live until then.
  source.DoDragDrop(wxDrag_AllowMove);
}

}  // namespace yoreva::app
