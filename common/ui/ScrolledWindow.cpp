/*
 * Keeps one vertical position and derives the content shift and the thumb from it. SetScroll, the
 * wheel and thumb drags all pass through DoSetScroll, which clamps, places the thumb and sends the
 * event. Refresh sends the stored position through it again, so new content, view or track sizes
 * take effect there, and that alone can change the position and send the event. Positions are
 * device pixels, converted to logical units for drawing and for GetVisibleRect.
 */
#include "common/ui/ScrolledWindow.h"

#include "common/logger/Logger.h"

namespace yoreva::ui {

wxBEGIN_EVENT_TABLE(ScrolledWindow, CairoRendererWindow)
  EVT_LEFT_DOWN(ScrolledWindow::OnLeftDown)
  EVT_LEFT_DCLICK(ScrolledWindow::OnLeftDClick)
  EVT_LEFT_UP(ScrolledWindow::OnLeftUp)
  EVT_MOTION(ScrolledWindow::OnMotion)
  EVT_MOUSE_CAPTURE_LOST(ScrolledWindow::OnCaptureLost)
  EVT_LEAVE_WINDOW(ScrolledWindow::OnLeave)
  EVT_MOUSEWHEEL(ScrolledWindow::OnMouseWheel)
wxEND_EVENT_TABLE()

ScrolledWindow::ScrolledWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxString& name)
    : CairoRendererWindow(parent, id, pos, size, style, name) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
}

ScrolledWindow::~ScrolledWindow() = default;

void ScrolledWindow::SetScroll(int position) {
  LOG(log::Debug, "SetScroll:%d", position);
  DoSetScroll(position);
  // Goes past this class's own Refresh, which would run DoSetScroll a second time.
  wxWindow::Refresh(true, nullptr);
}

void ScrolledWindow::DoSetScroll(int p) {
  const int h = contentSize_.y;
  const int v = view_.height;
  if (p < 0 || h <= v) {
    p = 0;
  } else if (p + v > h) {
    // Content 1000 high in a view of 300 allows positions up to 700.
    p = h - v;
  }
  if (h > 0 && h > v) {
    // With those sizes and a track of 300, position 700 puts the thumb 210 below the track's top
    // and 90 high, so it ends exactly at the track's end.
    thumb_ = wxRect(track_.x, track_.y + v * p / h, track_.width, v * track_.height / h);
  } else {
    // An empty rectangle contains no point, so hover and presses cannot hit a thumb that is not
    // there.
    thumb_ = wxRect(0, 0, 0, 0);
  }
  if (p != position_) {
    // Stored before the event goes out: a handler reads the new position, and if it calls Refresh
    // with the sizes unchanged, no second event follows.
    position_ = p;
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, GetId(), p, wxVERTICAL);
    event.SetEventObject(this);
    ProcessWindowEvent(event);
  }
}

void ScrolledWindow::Refresh(bool eraseBackground, const wxRect* rect) {
  DoSetScroll(position_);
  CairoRendererWindow::Refresh(eraseBackground, rect);
}

wxRect ScrolledWindow::ToLogical(const wxRect& r) const {
  return wxRect(ToDIP(r.GetPosition()), ToDIP(r.GetSize()));
}

wxRect ScrolledWindow::GetVisibleRect() const {
  // Content shorter than the view cuts the result: 120 pixels of content in a view of 300 give a
  // height of 120.
  const wxRect visible(0, position_, view_.width, view_.height);
  return ToLogical(visible.Intersect(wxRect(wxPoint(0, 0), contentSize_)));
}

wxPoint ScrolledWindow::ToContentPoint(const wxPoint& point) const {
  if (!view_.Contains(point)) return wxPoint(-1, -1);
  return wxPoint(point.x - view_.x, point.y - view_.y + position_);
}

void ScrolledWindow::Draw(cairo_t* context, const wxSize& size) {
  const wxRect view = ToLogical(view_);
  DrawBackground(context, size);
  cairo_save(context);
  cairo_rectangle(context, view.x, view.y, view.width, view.height);
  cairo_clip(context);
  cairo_translate(context, view.x, view.y - ToDIP(position_));
  DrawContents(context, ToDIP(contentSize_));
  cairo_restore(context);
  if (contentSize_.x > 0 && contentSize_.y > 0 && thumb_.height > 0) {
    const wxRect thumb = ToLogical(thumb_);
    // dragging_ keeps the active colour when the pointer slips off the thumb during a drag.
    SetSourceColour(context, (hover_ || dragging_) ? activeThumbColour_ : thumbColour_);
    cairo_rectangle(context, thumb.x, thumb.y, thumb.width, thumb.height);
    cairo_fill(context);
  }
  DrawOverlay(context, size);
}

void ScrolledWindow::DragTo(int y) {
  // A track shrunk to nothing during a drag (a resize) leaves the position as it is.
  if (track_.height <= 0) return;
  // Reverses the thumb formula: with a track of 300 and content of 1000, a thumb top 90 below the
  // track's top asks for position 300. DoSetScroll clamps requests from beyond the ends.
  DoSetScroll((y - track_.y - dragOffset_) * contentSize_.y / track_.height);
}

void ScrolledWindow::OnLeftDown(wxMouseEvent& event) {
  if (thumb_.Contains(event.GetPosition())) {
    CaptureMouse();
    // Remembers where the thumb was gripped, so that it does not jump to the pointer at the first
    // move.
    dragOffset_ = event.GetY() - thumb_.y;
    dragging_ = true;
  }
  event.Skip();
}

void ScrolledWindow::OnMotion(wxMouseEvent& event) {
  const bool over = thumb_.Contains(event.GetPosition());
  if (over != hover_) {
    hover_ = over;
    Refresh();
  }
  if (dragging_ && HasCapture()) {
    DragTo(event.GetY());
    Refresh();
  }
  event.Skip();
}

void ScrolledWindow::OnLeftUp(wxMouseEvent& event) {
  if (dragging_ && HasCapture()) {
    // Applies the release point as well, since it may differ from the last move. This must come
    // before the capture is released, which the condition above tests.
    DragTo(event.GetY());
    Refresh();
  }
  if (HasCapture()) ReleaseMouse();
  dragging_ = false;
  event.Skip();
}

void ScrolledWindow::OnLeftDClick(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  event.Skip();
}

void ScrolledWindow::OnCaptureLost(wxMouseCaptureLostEvent&) { dragging_ = false; }

void ScrolledWindow::OnLeave(wxMouseEvent& event) {
  hover_ = false;
  event.Skip();
}

void ScrolledWindow::OnMouseWheel(wxMouseEvent& event) {
  const int rotation = event.GetWheelRotation();
  // A rotation of 120 with a delta of 120 moves 8 pixels, towards the top when positive.
  // Multiplying before dividing keeps partial steps: 30 of 120 still moves 2 pixels.
  const int delta = event.GetWheelDelta();
  LOG(log::Verbose, "scroll wheel %d/%d %d", rotation, delta, static_cast<int>(event.GetWheelAxis()));
  // A wheel event without a delta carries no distance.
  if (delta != 0) DoSetScroll(position_ - rotation * 8 / delta);
  Refresh();
}

}  // namespace yoreva::ui
