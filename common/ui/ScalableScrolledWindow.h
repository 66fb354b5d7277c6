#pragma once
// A horizontally scrolling and zooming cairo-drawn view. Below the view lies a track with a
// thumb: dragging its middle scrolls, dragging either end changes the zoom (a narrower thumb
// zooms in). The subclass sets the view and the track (device pixels, the track as wide as the
// view and at the same x) and draws the scaled content. GUI thread only.
#include "common/ui/CairoRenderer.h"

#include <cstdint>

namespace yoreva::ui {

class ScalableScrolledWindow : public CairoRendererWindow {
 public:
  static constexpr float kMinScale = 0.5f;
  static constexpr float kMaxScale = 32.0f;

  ScalableScrolledWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxPanelNameStr);
  ~ScalableScrolledWindow() override;

  // Recomputes the virtual size, clamps the offset and recomputes the thumb.
  void UpdateScrollBar();
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
  // Derives a new scale and offset from a proposed thumb (pixels); a scale outside 0.5 to 32 is
  // ignored.
  void change_scale(const wxRect& thumb);

  void Draw(cairo_t* context, const wxSize& size) override;
  virtual void DrawBackground(cairo_t* context, const wxSize& size) = 0;
  // Paints the whole scaled content from (0, 0) in logical units; clip and shift are applied.
  virtual void DrawContents(cairo_t* context, const wxSize& virtualSize) = 0;
  // Paints the thumb (logical units): a fill and six grip lines.
  virtual void DrawThumb(cairo_t* context, const wxRect& thumb);
  // The unscaled width of the content in pixels.
  virtual int GetContentWidth() = 0;
  virtual void OnScaleChanged(float scale) = 0;

  void SetView(const wxRect& view) { view_ = view; }
  void SetTrack(const wxRect& track) { track_ = track; }
  void SetThumbColour(std::uint32_t rgba) { thumbColour_ = rgba; }
  void SetActiveThumbColour(std::uint32_t rgba) { activeThumbColour_ = rgba; }
  void SetFitScale(float s) { fitScale_ = s; }
  void SetScale(float s) { scale_ = s; }
  void SetOffset(float o) { offset_ = o; }

  const wxSize& virtualSize() const { return virtualSize_; }
  const wxRect& view() const { return view_; }
  const wxRect& track() const { return track_; }
  const wxRect& thumb() const { return thumb_; }
  float offset() const { return offset_; }
  float scale() const { return scale_; }
  float fitScale() const { return fitScale_; }
  int zoomMode() const { return zoomMode_; }
  bool dragging() const { return dragging_; }
  bool hover() const { return hover_; }

 protected:
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  // The content width that the scale applies to: short content counts as one view at the fit scale.
  float EffectiveWidth();
  bool AtLeftEnd(int x) const;
  bool AtRightEnd(int x) const;

  wxSize virtualSize_{0, 0};
  wxRect view_;
  wxRect track_;
  wxRect thumb_;
  std::uint32_t thumbColour_ = 0;
  std::uint32_t activeThumbColour_ = 0;
  float offset_ = 0.0f;
  float fitScale_ = 1.0f;
  float scale_ = 1.0f;
  bool dragging_ = false;
  int zoomMode_ = 0;
  int dragOffset_ = 0;
  bool hover_ = false;

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::ui
