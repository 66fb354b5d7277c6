/*
 * Turns vertical mouse movement and typed numbers into one integer and draws it as a pointer. A
 * press records the value and point it started from; moves and the release compute from that
 * record, so errors do not add up over a drag. Drags and typed text both end in Change, which
 * announces first and stores through SetValue afterwards.
 */
#include "common/ui/KnobCtrl.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace yoreva::ui {

wxBEGIN_EVENT_TABLE(KnobCtrl, CairoRendererWindow)
  EVT_LEFT_DOWN(KnobCtrl::OnLeftDown)
  EVT_LEFT_UP(KnobCtrl::OnLeftUp)
  EVT_MOTION(KnobCtrl::OnMotion)
  EVT_MOUSE_CAPTURE_LOST(KnobCtrl::OnCaptureLost)
  EVT_LEFT_DCLICK(KnobCtrl::OnLeftDClick)
wxEND_EVENT_TABLE()

KnobCtrl::KnobCtrl(wxWindow* parent, int maximum, const wxSize& size, wxWindowID, const wxPoint&, long,
                   const wxString&)
    : CairoRendererWindow(parent, wxID_ANY, wxDefaultPosition, size, 0, "panel"), maximum_(maximum) {
  // Without wxTE_PROCESS_ENTER the entry would send no wxEVT_TEXT_ENTER, and OnEntryEnter would
  // not run.
  entry_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(30, 16)),
                          wxBORDER_NONE | wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
  entry_->Hide();
  entry_->Bind(wxEVT_TEXT_ENTER, &KnobCtrl::OnEntryEnter, this);
  entry_->Bind(wxEVT_KILL_FOCUS, &KnobCtrl::OnEntryKillFocus, this);
}

// entry_ is a child window, which wxWidgets destroys with its parent, so nothing is deleted here.
KnobCtrl::~KnobCtrl() = default;

void KnobCtrl::SetValue(int value) {
  // Done before the comparison, so an open entry shows the number even if the value stays the
  // same. ChangeValue sends no text event.
  if (entry_->IsShown()) entry_->ChangeValue(FormatValue(value));
  if (value != value_) {
    value_ = value;
    Refresh();
  }
}

bool KnobCtrl::ClampValue(int& value) {
  value = std::min(std::max(value, minimum_), maximum_);
  return true;
}

wxString KnobCtrl::FormatValue(int value) { return wxString::Format("%d", value); }

std::optional<int> KnobCtrl::ParseValue(const wxString& text) {
  long parsed = 0;
  if (!text.ToLong(&parsed, 10)) return std::nullopt;
  // Where long has 64 bits, 3000000000 becomes INT_MAX here and then the maximum in ClampValue; a
  // bare cast would wrap to a negative number.
  int value = static_cast<int>(std::min<long>(std::max<long>(parsed, INT_MIN), INT_MAX));
  if (!ClampValue(value)) return std::nullopt;
  return value;
}

int KnobCtrl::DragValue(int y) const {
  // y grows downwards, hence the subtraction: a press at y 100 with value 40, moved to y 90, gives
  // 50.
  const long v = long(dragStartValue_) + dragStartPoint_.y - y;
  return static_cast<int>(std::min<long>(std::max<long>(v, minimum_), maximum_));
}

void KnobCtrl::Change(int value) {
  if (value == value_) return;
  // A listener that calls GetValue still gets the old value, and a value it sets itself is
  // overwritten by the next line.
  value_changed(value);
  SetValue(value);
}

void KnobCtrl::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  dragStartValue_ = value_;
  dragStartPoint_ = event.GetPosition();
  OnBeginDrag();
  CaptureMouse();
}

void KnobCtrl::OnMotion(wxMouseEvent& event) {
  if (!HasCapture()) return;
  const int value = DragValue(event.GetY());
  OnDragValue(value);
  Change(value);
  Refresh();
}

void KnobCtrl::OnLeftUp(wxMouseEvent& event) {
  if (!HasCapture()) return;
  const int value = DragValue(event.GetY());
  OnDragValue(value);
  // The hooks come first on release: OnDragValue, OnEndDrag, then the signal if the value differs.
  OnEndDrag();
  Change(value);
  Refresh();
  ReleaseMouse();
}

void KnobCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
  if (HasCapture()) ReleaseMouse();
  // Values announced during the drag stay in force; dragStartValue_ is not restored.
  OnCancelDrag();
}

void KnobCtrl::OnLeftDClick(wxMouseEvent& event) {
  entry_->ChangeValue(FormatValue(value_));
  const wxSize knob = GetSize();
  const wxSize size = entry_->GetSize();
  entry_->Move((knob.x - size.x) / 2, (knob.y - size.y) / 2);
  entry_->Show();
  entry_->SelectAll();
  entry_->SetFocus();
  event.Skip();
}

void KnobCtrl::ApplyEntry() {
  if (const auto value = ParseValue(entry_->GetValue())) {
    // Runs for each accepted text, even when the number equals the current value and Change does
    // nothing.
    OnTextValue(*value);
    Change(*value);
  }
}

void KnobCtrl::OnEntryEnter(wxCommandEvent& event) {
  ApplyEntry();
  // Emptied before hiding, so that the focus loss that follows applies nothing a second time.
  entry_->ChangeValue(wxEmptyString);
  entry_->Hide();
  event.Skip();
}

void KnobCtrl::OnEntryKillFocus(wxFocusEvent& event) {
  ApplyEntry();
  entry_->Hide();
  event.Skip();
}

void KnobCtrl::Draw(cairo_t* context, const wxSize& size) {
  const int w = size.x;
  const int h = size.y;
  cairo_set_source_rgb(context, 0.1, 0.1, 0.1);
  cairo_rectangle(context, 0, 0, w, w);
  cairo_fill(context);
  // A knob without a range keeps its pointer at the minimum.
  const int range = maximum_ - minimum_;
  // SetValue does not clamp, so the pointer is limited here.
  const int value = std::min(std::max(value_, minimum_), maximum_);
  // Cairo angles start at the right and grow clockwise here, so the added 90 puts the minimum at
  // the bottom. With a range of 100, 25 gives 180 degrees (left) and 50 gives 270 (top).
  const int degrees = (range > 0 ? (value - minimum_) * 360 / range : 0) + 90;
  const double angle = degrees * M_PI / 180.0;
  const double cx = w / 2;
  const double cy = h / 2;
  const double radius = 0.8 * std::min(cx, cy);
  cairo_set_source_rgb(context, 0.7, 0.7, 0.7);
  // With equal angles the arc adds just its point on the circle, so the path is one line from
  // there to the centre.
  cairo_arc(context, cx, cy, radius, angle, angle);
  cairo_line_to(context, cx, cy);
  cairo_stroke(context);
}

}  // namespace yoreva::ui
