#pragma once
// The base of the vertically scrolling, cairo-drawn lists. A subclass sets the content size, the
// view and the thumb track (device pixels, window coordinates; the track as tall as the view);
// this class keeps the position within bounds, draws the content shifted under a clip, draws
// its own thumb, follows thumb drags and the wheel, and sends wxEVT_SCROLL_CHANGED on every
// change of position. GUI thread only.
#include "common/ui/CairoRenderer.h"

namespace yoreva::ui {

class ScrolledWindow : public CairoRendererWindow {
 public:
  ScrolledWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxPanelNameStr);
  ~ScrolledWindow() override;

  // Logs, sets the position and repaints.
  void SetScroll(int position);
  // Clamps and stores the position, recomputes the thumb and sends the scroll event on a change.
  void DoSetScroll(int position);
  // Brings the position and thumb in line with the current geometry first.
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

  // The part of the content that the view shows, in logical units and content coordinates.
  wxRect GetVisibleRect() const;
  // A window point in content pixels; (-1, -1) outside the view.
  wxPoint ToContentPoint(const wxPoint& point) const;

  int GetScrollPosition() const { return position_; }
  const wxRect& thumb() const { return thumb_; }
  bool dragging() const { return dragging_; }
  bool hover() const { return hover_; }

  void SetThumbColour(const wxColour& c) { thumbColour_ = c; }
  void SetActiveThumbColour(const wxColour& c) { activeThumbColour_ = c; }
  void SetContentSize(const wxSize& size) { contentSize_ = size; }
  void SetView(const wxRect& view) { view_ = view; }
  void SetTrack(const wxRect& track) { track_ = track; }
  const wxSize& contentSize() const { return contentSize_; }
  const wxRect& view() const { return view_; }
  const wxRect& track() const { return track_; }

  void Draw(cairo_t* context, const wxSize& size) override;
  // Paints behind the view; `size` is the window's logical size.
  virtual void DrawBackground(cairo_t* context, const wxSize& size) {}
  // Paints the whole content from (0, 0) in logical units; clip and shift are applied.
  virtual void DrawContents(cairo_t* context, const wxSize& contentSize) {}
  // Paints over everything, unclipped.
  virtual void DrawOverlay(cairo_t* context, const wxSize& size) {}

 protected:
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);

  // The position a thumb drag with the pointer at `y` asks for.
  void DragTo(int y);
  wxRect ToLogical(const wxRect& r) const;

  wxColour thumbColour_;
  wxColour activeThumbColour_;
  int position_ = 0;
  bool dragging_ = false;
  int dragOffset_ = 0;
  bool hover_ = false;
  wxSize contentSize_{0, 0};
  wxRect view_;
  wxRect track_;
  wxRect thumb_;

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::ui
