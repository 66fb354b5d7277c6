/*
 * Draws a horizontal thumb for a scrolled target and turns drags on it into scroll positions. The
 * thumb is derived from the target's view start, client width and virtual width, and is recomputed
 * at each paint, so the event handlers mostly just ask for a repaint. A drag runs from a press on
 * the thumb through motion to release, with the mouse captured and the grab offset kept between
 * events. The weak target reference is tested before the raw scrolling pointer is used, since both
 * stand for the same window.
 */
#include "app/component/ScrollBar.h"

#include <wx/dcbuffer.h>

#include <cmath>
#include <cstdint>

namespace yoreva::app {

namespace {
// Every scroll event type that the target can receive.
const wxEventTypeTag<wxScrollWinEvent> kScrollTypes[] = {
    wxEVT_SCROLLWIN_TOP,      wxEVT_SCROLLWIN_BOTTOM,   wxEVT_SCROLLWIN_LINEUP,     wxEVT_SCROLLWIN_LINEDOWN,
    wxEVT_SCROLLWIN_PAGEUP,   wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE,
};
}  // namespace

wxBEGIN_EVENT_TABLE(ScrollBar, wxWindow)
  EVT_PAINT(ScrollBar::OnPaint)
  EVT_LEFT_DOWN(ScrollBar::OnLeftDown)
  EVT_LEFT_DCLICK(ScrollBar::OnLeftDClick)
  EVT_LEFT_UP(ScrollBar::OnLeftUp)
  EVT_MOTION(ScrollBar::OnMotion)
  EVT_MOUSE_CAPTURE_LOST(ScrollBar::OnCaptureLost)
  EVT_LEAVE_WINDOW(ScrollBar::OnLeave)
  EVT_MOUSEWHEEL(ScrollBar::OnMouseWheel)
wxEND_EVENT_TABLE()

ScrollBar::ScrollBar(wxWindow* parent, wxWindow* target, wxScrollHelper* scrolling, const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size, 0, "panel"), target_(target), scrolling_(scrolling) {
  // wxAutoBufferedPaintDC needs this style: OnPaint clears the whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(parent->GetBackgroundColour());
  SetForegroundColour(wxColour(100, 100, 100, 255));
  BindTarget(true);
}

ScrollBar::~ScrollBar() {
  // wxWidgets does not allow a window to be destroyed while it still holds the mouse capture.
  if (HasCapture()) ReleaseMouse();
  BindTarget(false);
}

void ScrollBar::BindTarget(bool bind) {
  wxWindow* target = target_.get();
  if (!target) return;
  if (bind) {
    target->Bind(wxEVT_SIZE, &ScrollBar::OnTargetSize, this);
    for (const auto& type : kScrollTypes) target->Bind(type, &ScrollBar::OnTargetScroll, this);
  } else {
    target->Unbind(wxEVT_SIZE, &ScrollBar::OnTargetSize, this);
    for (const auto& type : kScrollTypes) target->Unbind(type, &ScrollBar::OnTargetScroll, this);
  }
}

void ScrollBar::UpdateThumb() {
  wxWindow* target = target_.get();
  if (!target || !scrolling_) {
    thumb_ = wxRect();
    return;
  }
  const wxSize bar = GetSize();
  const std::int64_t clientWidth = target->GetClientSize().x;
  const std::int64_t viewStartX = scrolling_->GetViewStart().x;
  int ppuX = 0, ppuY = 0;
  scrolling_->GetScrollPixelsPerUnit(&ppuX, &ppuY);
  const std::int64_t virtualWidth = target->GetVirtualSize().x;
  // This also keeps the divisions below from dividing by zero.
  if (virtualWidth <= 0 || clientWidth >= virtualWidth) {
    thumb_ = wxRect();
    return;
  }
  // The view start counts scroll units, so it is multiplied by the pixels per unit first. With a
  // bar of 200, a virtual width of 1000, a client width of 500, 10 pixels per unit and view start
  // 20, the thumb starts at 40 and is 100 wide. The 64-bit products keep wide contents from
  // overflowing int.
  thumb_ = wxRect(static_cast<int>(bar.x * std::int64_t{ppuX} * viewStartX / virtualWidth), 0,
                  static_cast<int>(clientWidth * bar.x / virtualWidth), bar.y);
}

void ScrollBar::ScrollTo(int x) {
  wxWindow* target = target_.get();
  if (!target || !scrolling_) return;
  int ppuX = 0, ppuY = 0;
  scrolling_->GetScrollPixelsPerUnit(&ppuX, &ppuY);
  const int barWidth = GetSize().x;
  if (ppuX <= 0 || barWidth <= 0) return;
  const double virtualWidth = target->GetVirtualSize().x;
  // Inverse of the thumb position: with the same numbers, x = 40 gives 40 * 1000 / (200 * 10) = 20
  // units.
  const int units = static_cast<int>(std::lround(x * virtualWidth / (double(barWidth) * ppuX)));
  scrolling_->Scroll(units, 0);
}

void ScrollBar::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  UpdateThumb();
  if (thumb_.width > 0) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(hover_ || dragging_ ? activeColour_ : GetForegroundColour()));
    dc.DrawRectangle(thumb_);
  }
}

void ScrollBar::OnLeftDown(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (thumb_.Contains(p)) {
    if (!HasCapture()) CaptureMouse();
    // Keeps the grabbed point under the pointer: a press at 55 on a thumb at 40 stores 15, and a
    // move to 75 then asks for a left edge of 60.
    grabOffset_ = p.x - thumb_.x;
    dragging_ = true;
  }
  event.Skip();
}

void ScrollBar::OnMotion(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  hover_ = thumb_.Contains(p);
  if (dragging_ && HasCapture()) ScrollTo(p.x - grabOffset_);
  Refresh();
  event.Skip();
}

void ScrollBar::OnLeftUp(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  hover_ = thumb_.Contains(p);
  if (dragging_ && HasCapture()) ScrollTo(p.x - grabOffset_);
  dragging_ = false;
  if (HasCapture()) ReleaseMouse();
  Refresh();
  event.Skip();
}

void ScrollBar::OnLeftDClick(wxMouseEvent& event) {
  if (HasCapture()) {
    dragging_ = false;
    ReleaseMouse();
  }
  event.Skip();
}

// The capture is already gone here, so only the drag state is reset and ReleaseMouse is not
// called.
void ScrollBar::OnCaptureLost(wxMouseCaptureLostEvent&) {
  dragging_ = false;
  Refresh();
}

void ScrollBar::OnLeave(wxMouseEvent& event) {
  hover_ = false;
  Refresh();
  event.Skip();
}

void ScrollBar::OnMouseWheel(wxMouseEvent& event) {
  if (target_ && scrolling_) scrolling_->HandleOnMouseWheel(event);
}

void ScrollBar::OnTargetSize(wxSizeEvent& event) {
  UpdateThumb();
  Refresh();
  event.Skip();
}

void ScrollBar::OnTargetScroll(wxScrollWinEvent& event) {
  // The target scrolls after this handler (the event is skipped to it), so the bar repaints as
  // soon as the event is done rather than with the old position.
  event.Skip();
  Refresh();
  CallAfter([this] {
    Refresh();
    Update();
  });
}

}  // namespace yoreva::app
