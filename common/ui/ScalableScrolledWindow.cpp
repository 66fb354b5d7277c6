/*
 * Maps a scroll offset and a zoom factor to a thumb on a track, and back. UpdateScrollBar goes
 * forward, from content width, scale and offset to virtual size and thumb; Refresh runs it before
 * asking for a repaint, and drawing and hit tests use the rectangles it left. change_scale goes
 * backward, from a proposed thumb to scale and offset, and thumb_ follows at the next
 * UpdateScrollBar, so its callers refresh afterwards. A press in the track picks one of three drag
 * modes, which moves follow while the mouse is captured.
 */
#include "common/ui/ScalableScrolledWindow.h"

#include "common/logger/Logger.h"

#include <algorithm>
#include <cmath>

namespace yoreva::ui {

namespace {
// The grip zone at each end of the thumb, and the thumb's least width, in logical units.
constexpr int kGrip = 6;
// The least width of a thumb dragged by its left end, in pixels.
constexpr int kMinDragWidth = 20;
}  // namespace

wxBEGIN_EVENT_TABLE(ScalableScrolledWindow, CairoRendererWindow)
  EVT_LEFT_DOWN(ScalableScrolledWindow::OnLeftDown)
  EVT_LEFT_UP(ScalableScrolledWindow::OnLeftUp)
  EVT_MOTION(ScalableScrolledWindow::OnMotion)
  EVT_MOUSE_CAPTURE_LOST(ScalableScrolledWindow::OnCaptureLost)
wxEND_EVENT_TABLE()

ScalableScrolledWindow::ScalableScrolledWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                               const wxSize& size, long style, const wxString& name)
    : CairoRendererWindow(parent, id, pos, size, style, name) {
  // Turns off the separate background erase; DrawBackground paints that area as part of Draw.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
}

ScalableScrolledWindow::~ScalableScrolledWindow() = default;

float ScalableScrolledWindow::EffectiveWidth() {
  // With a view of 800 and a fit scale of 0.5 this is 1600: content 1000 wide then counts as 1600
  // and exactly fills the view at scale 0.5. The fit scale must be above 0.
  const float fit = view_.width / fitScale_;
  const float w = static_cast<float>(GetContentWidth());
  return w >= fit ? w : fit;
}

void ScalableScrolledWindow::UpdateScrollBar() {
  const int vw = static_cast<int>(EffectiveWidth() * scale_);
  virtualSize_ = wxSize(vw, view_.height);
  // Written as a negation so that a NaN offset is reset too; a plain test for less than 0 would
  // let it pass.
  if (!(offset_ >= 0.0f) || vw <= view_.width) {
    offset_ = 0.0f;
  } else if (view_.width + offset_ > vw) {
    offset_ = static_cast<float>(vw - view_.width);
  }
  if (vw > view_.width) {
    // View and track 800 wide, a virtual width of 1600 and an offset of 400 give a thumb 200 from
    // the track's start and 400 wide. The position uses the view's width and the size the track's,
    // which agree because both are equally wide.
    const int x = static_cast<int>(float(view_.width) * offset_ / float(vw) + float(track_.x));
    const int w = std::max(track_.width * view_.width / vw, FromDIP(kGrip));
    thumb_ = wxRect(x, track_.y, w, track_.height);
  } else {
    // When everything fits, the thumb fills the track, and its ends can still be dragged to zoom
    // in.
    thumb_ = track_;
  }
}

void ScalableScrolledWindow::Refresh(bool eraseBackground, const wxRect* rect) {
  UpdateScrollBar();
  CairoRendererWindow::Refresh(eraseBackground, rect);
}

void ScalableScrolledWindow::change_scale(const wxRect& r) {
  const float w = EffectiveWidth();
  // Solves the thumb width formula of UpdateScrollBar for the scale. With track and view 800 wide,
  // a width of 1600 and a thumb 200 wide at 100 from the track's start, the scale is 2 and the
  // offset below 100 * 3200 / 800 = 400.
  const float s = float(track_.width) * float(view_.width) / (float(r.width) * w);
  // Also refuses NaN (a thumb or content of no width).
  if (!(s >= kMinScale && s <= kMaxScale)) return;
  scale_ = s;
  offset_ = float(r.x - track_.x) * (w * s) / float(view_.width);
  LOG(log::Verbose, "change_scale scale=%g offset=%g", double(scale_), double(offset_));
  // thumb_ and virtualSize_ still belong to the old scale here; a handler that needs the new ones
  // must have UpdateScrollBar run first.
  OnScaleChanged(s);
}

void ScalableScrolledWindow::Draw(cairo_t* context, const wxSize& size) {
  DrawBackground(context, size);
  const wxRect view(ToDIP(view_.GetPosition()), ToDIP(view_.GetSize()));
  cairo_save(context);
  cairo_rectangle(context, view.x, view.y, view.width, view.height);
  // Clipping before the shift keeps the clip on the view while the content moves beneath it.
  cairo_clip(context);
  cairo_translate(context, view.x - ToDIP(static_cast<int>(offset_)), view.y);
  DrawContents(context, ToDIP(virtualSize_));
  cairo_restore(context);
  if (thumb_.width > 0) DrawThumb(context, wxRect(ToDIP(thumb_.GetPosition()), ToDIP(thumb_.GetSize())));
}

void ScalableScrolledWindow::DrawThumb(cairo_t* context, const wxRect& t) {
  SetSourceRGBA(context, hover_ ? activeThumbColour_ : thumbColour_);
  cairo_rectangle(context, t.x, t.y, t.width, t.height);
  cairo_fill(context);
  cairo_set_source_rgb(context, 107 / 255.0, 107 / 255.0, 112 / 255.0);
  cairo_set_line_width(context, 1.0);
  // At half units a line of width 1 covers one whole unit. A thumb at x 10 and 100 wide gets lines
  // at 12.5, 14.5 and 16.5, and mirrored at 107.5, 105.5 and 103.5.
  for (const double dx : {2.5, 4.5, 6.5}) {
    for (const double x : {t.x + dx, t.x + t.width - dx}) {
      cairo_move_to(context, x, t.y + 2);
      cairo_line_to(context, x, t.y + 2 + (t.height - 4));
    }
  }
  cairo_stroke(context);
}

bool ScalableScrolledWindow::AtLeftEnd(int x) const {
  // Looks at x alone; the callers check that the pointer is within the track's height.
  const int d = x - thumb_.x;
  return d >= 0 && d < FromDIP(kGrip);
}

bool ScalableScrolledWindow::AtRightEnd(int x) const {
  const int d = (thumb_.x + thumb_.width - 1) - x;
  return d >= 0 && d < FromDIP(kGrip);
}

void ScalableScrolledWindow::OnLeftDown(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (p.y >= track_.y && p.y < track_.y + track_.height) {
    // The ends are tested before the middle, because thumb_.Contains holds for them too. On a very
    // narrow thumb, where the two zones overlap, the left one wins.
    if (AtLeftEnd(p.x)) {
      CaptureMouse();
      zoomMode_ = 1;
    } else if (AtRightEnd(p.x)) {
      CaptureMouse();
      zoomMode_ = 2;
    } else if (thumb_.Contains(p)) {
      CaptureMouse();
      dragOffset_ = p.x - thumb_.x;
      dragging_ = true;
    }
  }
  event.Skip();
}

void ScalableScrolledWindow::OnMotion(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  const bool over = thumb_.Contains(p);
  if (over != hover_) {
    hover_ = over;
    Refresh();
  }
  bool handled = false;
  if (HasCapture()) {
    if (zoomMode_ == 1) {
      const int right = thumb_.x + thumb_.width;
      // The right edge stays put. With a thumb from 300 to 500, a pointer at 490 is held at 480,
      // which leaves 20 pixels.
      const int x = std::min(std::max(p.x, track_.x), right - kMinDragWidth);
      const wxRect candidate(x, thumb_.y, right - x, thumb_.height);
      // An unchanged thumb is skipped: its pixels are rounded, so deriving the scale from them
      // could alter the zoom without any movement.
      if (candidate != thumb_) change_scale(candidate);
      Refresh();
      handled = true;
    } else if (zoomMode_ == 2) {
      const int right = std::max(std::min(p.x, track_.x + track_.width - 1), thumb_.x + kMinDragWidth);
      const wxRect candidate(thumb_.x, thumb_.y, right - thumb_.x - 1, thumb_.height);
      if (candidate != thumb_) change_scale(candidate);
      Refresh();
      handled = true;
    } else if (dragging_) {
      // A track shrunk to nothing during a drag (a resize) leaves the offset as it is.
      if (track_.width > 0) offset_ = float((p.x - dragOffset_ - track_.x) * virtualSize_.x / track_.width);
      // The pointer may be past either end of the track, so the new offset is clamped here. With a
      // track of 800 and a virtual width of 3200, 100 pixels of thumb travel scroll by 400.
      UpdateScrollBar();
      Refresh();
      handled = true;
    }
  }
  if (!handled) {
    const bool in_band = p.y >= track_.y && p.y < track_.y + track_.height;
    // wxNullCursor restores the default cursor. During a drag this is skipped, so the cursor keeps
    // its shape wherever the pointer goes.
    SetCursor(in_band && (AtLeftEnd(p.x) || AtRightEnd(p.x)) ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
  }
  event.Skip();
}

void ScalableScrolledWindow::OnLeftUp(wxMouseEvent& event) {
  if (HasCapture()) {
    if (zoomMode_ == 1 || zoomMode_ == 2) {
      zoomMode_ = 0;
    } else {
      dragging_ = false;
    }
    ReleaseMouse();
  }
  event.Skip();
}

void ScalableScrolledWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
  if (HasCapture()) ReleaseMouse();
  zoomMode_ = 0;
  dragging_ = false;
}

}  // namespace yoreva::ui
