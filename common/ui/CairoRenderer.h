#pragma once
// Off-screen cairo drawing for the own windows and widgets: the renderer that owns a surface,
// its context and the bitmap that receives the finished picture; windows that repaint through
// it; a picture held as a cairo surface; and the small colour and bitmap helpers.
//
// Everything here runs on the GUI thread. Drawing code works in logical units
// (device-independent pixels); the renderer's context is scaled to the device pixels.
#include <cairo.h>
#include <opencv2/core.hpp>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/window.h>

#include <cstdint>

namespace yoreva::ui {

class CairoRenderer {
 public:
  CairoRenderer() = default;
  CairoRenderer(const CairoRenderer&) = delete;
  CairoRenderer& operator=(const CairoRenderer&) = delete;
  virtual ~CairoRenderer();

  // Makes the surface, context and bitmap fit a logical size at a content scale. Nothing changes
  // when all three equal the last request; a side of 0 or less leaves no surface (the values are
  // stored all the same).
  void Resize(int width, int height, double scale);
  // Destroys the context and the surface; a valid bitmap is replaced by an empty one.
  void Release();
  // Copies the surface's colour bytes into the 24-bit bitmap (alpha dropped) and returns it.
  wxBitmap GetBitmap();

  cairo_surface_t* surface() const { return surface_; }
  cairo_t* context() const { return context_; }
  int width() const { return width_; }
  int height() const { return height_; }
  double scale() const { return scale_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 0.0;
  wxBitmap bitmap_;
};

// A window that repaints all of itself through a CairoRenderer on every paint event. The
// renderer's surface lives from one paint to the next and is rebuilt only when the logical size
// or the content scale changes.
class CairoRendererWindow : public wxWindow {
 public:
  // The position is not applied: the window starts at the default position (sizers place it).
  CairoRendererWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = 0,
                      const wxString& name = wxPanelNameStr);
  ~CairoRendererWindow() override;

  // Draws the whole window; `size` is its logical size.
  virtual void Draw(cairo_t* context, const wxSize& size) = 0;

  const CairoRenderer& renderer() const { return renderer_; }

 protected:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);

  CairoRenderer renderer_;

 private:
  wxDECLARE_EVENT_TABLE();
};

// A window that draws only when its size changes and paints the cached picture in between.
template <class Window>
class CairoStaticRendererWindow : public Window {
 public:
  CairoStaticRendererWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize, long style = 0,
                            const wxString& name = wxPanelNameStr)
      : Window(parent, id, pos, size, style, name) {
    this->Bind(wxEVT_PAINT, &CairoStaticRendererWindow::OnPaint, this);
    this->Bind(wxEVT_SIZE, &CairoStaticRendererWindow::OnSize, this);
    this->SetBackgroundStyle(wxBG_STYLE_PAINT);
  }

  virtual void Draw(cairo_t* context, const wxSize& size) = 0;

  const wxBitmap& picture() const { return picture_; }

 protected:
  void OnSize(wxSizeEvent& event) {
    const wxSize size = event.GetSize();
    renderer_.Resize(size.x, size.y, 1.0);
    if (renderer_.context() && renderer_.surface()) {
      Draw(renderer_.context(), size);
      picture_ = renderer_.GetBitmap();
    }
    this->Refresh(true, nullptr);
    event.Skip();
  }
  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0, false);
  }

  CairoRenderer renderer_;
  wxBitmap picture_;
};

// A picture held as an ARGB32 cairo surface, one image pixel per surface pixel, painted fitted
// and aligned. `scale` is image pixels per logical unit.
class CairoImage {
 public:
  CairoImage() = default;
  CairoImage(const CairoImage&) = delete;
  CairoImage& operator=(const CairoImage&) = delete;
  CairoImage(CairoImage&& other) noexcept;
  CairoImage& operator=(CairoImage&& other) noexcept;
  ~CairoImage();

  // Loads an 8-bit, 4-channel matrix (blue, green, red, alpha) byte for byte; the scale becomes 1.
  // An empty matrix leaves the image empty.
  void SetMat(const cv::Mat& image);

  // Where Paint puts the picture in `rect`: the top-left corner and the factor. False when there
  // is nothing to paint.
  bool Place(const wxRect& rect, int flags, double& x, double& y, double& factor) const;
  // Paints the picture into `rect` keeping its proportions, placed by wxEXPAND,
  // wxALIGN_CENTER_HORIZONTAL, wxALIGN_RIGHT, wxALIGN_CENTER_VERTICAL and wxALIGN_BOTTOM (centring
  // wins; right and bottom end one pixel inside the far edge). An alpha other than 1 paints with
  // that opacity.
  void Paint(cairo_t* context, const wxRect& rect, int flags, float alpha) const;

  // Takes over one reference of `surface` (may be null) and drops the one held; the scale
  // becomes `scale`.
  void Reset(cairo_surface_t* surface = nullptr, double scale = 1.0);

  cairo_surface_t* surface() const { return surface_; }
  double scale() const { return scale_; }

 private:
  friend void update_cairo_surface(CairoImage& target, const cv::Mat& image, double scale);
  // The common steps of SetMat and update_cairo_surface.
  void Load(const cv::Mat& image, double scale, bool premultiply);

  cairo_surface_t* surface_ = nullptr;
  double scale_ = 1.0;
};

// Like CairoImage::SetMat, but every colour is premultiplied by its alpha (truncating) and the
// scale becomes `scale`.
void update_cairo_surface(CairoImage& target, const cv::Mat& image, double scale);

// The source colour from 0xRRGGBBAA, each channel / 255.
void SetSourceRGBA(cairo_t* context, std::uint32_t rgba);
// An opaque source colour from a toolkit colour; its alpha is ignored.
void SetSourceColour(cairo_t* context, const wxColour& colour);
// A new surface with a copy of a 24- or 32-bit bitmap's pixels (RGB24 or ARGB32); null for other
// depths or when the pixels cannot be read. The caller destroys it.
cairo_surface_t* CreateSurfaceFromBitmap(const wxBitmap& bitmap);
// Paints a bitmap at a position at its logical size.
void PaintBitmap(cairo_t* context, const wxBitmap& bitmap, const wxPoint& position);

// Shows one picture scaled to fit and centred, on the window's background colour.
class StaticImage : public CairoRendererWindow {
 public:
  using CairoRendererWindow::CairoRendererWindow;
  ~StaticImage() override;

  void SetImage(const cv::Mat& image);
  void Draw(cairo_t* context, const wxSize& size) override;

  const CairoImage& image() const { return image_; }

 private:
  CairoImage image_;
};

}  // namespace yoreva::ui
