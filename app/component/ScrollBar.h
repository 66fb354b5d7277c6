#pragma once
// A thin, flat horizontal scroll bar for a window that scrolls with the toolkit's wxScrolled
// mechanism, standing beside it in place of its own bar: the thumb shows where the visible part
// lies in the virtual width, dragging it scrolls the target, the wheel is passed on. The bar
// follows the target's size and scroll events (bound on the target, undone when the bar goes
// first). GUI thread only.
#include <wx/scrolwin.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace yoreva::app {

class ScrollBar : public wxWindow {
 public:
  template <class W>
  ScrollBar(wxWindow* parent, wxScrolled<W>* target, const wxSize& size)
      : ScrollBar(parent, target, static_cast<wxScrollHelper*>(target), size) {}
  ScrollBar(wxWindow* parent, wxWindow* target, wxScrollHelper* scrolling, const wxSize& size);
  ~ScrollBar() override;

  // Recomputes the thumb from the target's scrolling; no thumb (width 0) when all is visible.
  void UpdateThumb();
  // Scrolls the target so that the thumb's left edge goes to `x` (bar pixels).
  void ScrollTo(int x);

  const wxRect& thumb() const { return thumb_; }
  const wxColour& activeColour() const { return activeColour_; }
  bool dragging() const { return dragging_; }
  bool hover() const { return hover_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnTargetSize(wxSizeEvent& event);
  void OnTargetScroll(wxScrollWinEvent& event);

  // Binds (or unbinds) the handlers on the target.
  void BindTarget(bool bind);

  wxWeakRef<wxWindow> target_;
  wxScrollHelper* scrolling_ = nullptr;
  wxRect thumb_;
  wxColour activeColour_{120, 120, 120, 255};
  bool dragging_ = false;
  int grabOffset_ = 0;
  bool hover_ = false;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
