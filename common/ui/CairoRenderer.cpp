/*
 * Draws with cairo into memory and exchanges pixels with wxWidgets bitmaps and OpenCV matrices. On
 * a paint event a window fits its renderer to the client size, lets Draw fill the surface, copies
 * that into a bitmap and puts the bitmap on the screen. CairoImage owns one picture surface and
 * works out where it lands in a rectangle. Wherever pixel bytes are touched directly, the surface
 * is flushed before the access and, after writing, marked dirty.
 */
#include "common/ui/CairoRenderer.h"

#include <wx/dcclient.h>
#include <wx/rawbmp.h>

#include <algorithm>
#include <utility>

namespace yoreva::ui {

// ----- CairoRenderer -----

CairoRenderer::~CairoRenderer() { Release(); }

// The size is in logical units, while the bitmap and the surface have device pixels. A real change
// discards the old picture and any state set on the old context.
void CairoRenderer::Resize(int width, int height, double scale) {
  if (surface_) {
    if (width == width_ && height == height_ && scale == scale_) return;
    Release();
  }
  if (width > 0 && height > 0) {
    bitmap_.CreateWithDIPSize(wxSize(width, height), scale, 24);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap_.GetWidth(), bitmap_.GetHeight());
    context_ = cairo_create(surface_);
    // Uses the real quotient instead of `scale`, because the bitmap's size is rounded to whole
    // pixels: 101 units at 1.25 give 126 pixels, so the factor is 126/101, and drawing 101 units
    // wide ends exactly at the edge.
    cairo_scale(context_, double(bitmap_.GetWidth()) / width, double(bitmap_.GetHeight()) / height);
  }
  width_ = width;
  height_ = height;
  scale_ = scale;
}

// Nulling both pointers lets this run again without harm, as when the destructor follows an
// explicit call.
void CairoRenderer::Release() {
  if (context_) cairo_destroy(context_);
  if (surface_) cairo_surface_destroy(surface_);
  context_ = nullptr;
  surface_ = nullptr;
  if (bitmap_.IsOk()) bitmap_ = wxBitmap();
}

wxBitmap CairoRenderer::GetBitmap() {
  if (!surface_ || !bitmap_.IsOk()) return bitmap_;
  wxNativePixelData data(bitmap_);
  if (!data) return bitmap_;
  // Finishes pending drawing, so that the bytes read below are up to date.
  cairo_surface_flush(surface_);
  const unsigned char* src = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // The smaller of the two sizes bounds the loops, so neither buffer is overrun should they
  // differ.
  const int rows = std::min(cairo_image_surface_get_height(surface_), data.GetHeight());
  const int cols = std::min(cairo_image_surface_get_width(surface_), data.GetWidth());
  // The surface holds blue, green, red, alpha in memory; the toolkit's pixel data is addressed by
  // channel, whatever its native order.
  wxNativePixelData::Iterator row_start(data);
  for (int y = 0; y < rows; ++y) {
    // Rows are found by stride, which may exceed four bytes times the width.
    const unsigned char* s = src + std::ptrdiff_t(y) * stride;
    wxNativePixelData::Iterator p = row_start;
    for (int x = 0; x < cols; ++x, ++p, s += 4) {
      // The surface's colours are premultiplied, so dropping alpha shows the picture as if on
      // black: white at half opacity is stored as 128, 128, 128 and comes out grey.
      p.Blue() = s[0];
      p.Green() = s[1];
      p.Red() = s[2];
    }
    row_start.OffsetY(data, 1);
  }
  return bitmap_;
}

// ----- CairoRendererWindow -----

wxBEGIN_EVENT_TABLE(CairoRendererWindow, wxWindow)
  EVT_PAINT(CairoRendererWindow::OnPaint)
  EVT_SIZE(CairoRendererWindow::OnSize)
wxEND_EVENT_TABLE()

CairoRendererWindow::CairoRendererWindow(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize& size,
                                         long style, const wxString& name)
    : wxWindow(parent, id, wxDefaultPosition, size, style, name) {
  // Stops the toolkit from erasing the background before a paint, which would flicker; Draw has to
  // cover the whole window itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
}

CairoRendererWindow::~CairoRendererWindow() = default;

void CairoRendererWindow::OnPaint(wxPaintEvent&) {
  // Made before the early return, since a paint handler must create a paint DC even when it draws
  // nothing; on Windows the area would otherwise stay invalid and be painted again and again.
  wxPaintDC dc(this);
  const wxSize size = ToDIP(GetClientSize());
  if (size.x <= 0 || size.y <= 0) return;
  renderer_.Resize(size.x, size.y, GetContentScaleFactor());
  // The context lives on to the next paint, so Draw must undo any transform or clip it sets, or
  // they would add up.
  Draw(renderer_.context(), size);
  const wxBitmap bitmap = renderer_.GetBitmap();
  if (bitmap.IsOk()) dc.DrawBitmap(bitmap, 0, 0, false);
}

void CairoRendererWindow::OnSize(wxSizeEvent& event) {
  Refresh(true, nullptr);
  // Lets the default size handling and other handlers see the event as well.
  event.Skip();
}

// ----- CairoImage -----

CairoImage::CairoImage(CairoImage&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), scale_(other.scale_) {}

CairoImage& CairoImage::operator=(CairoImage&& other) noexcept {
  // Without this test a self-move would destroy the surface and then keep the dangling pointer.
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    scale_ = other.scale_;
  }
  return *this;
}

CairoImage::~CairoImage() {
  if (surface_) cairo_surface_destroy(surface_);
}

// The held reference is dropped first, so passing the surface already held needs an extra
// reference taken beforehand.
void CairoImage::Reset(cairo_surface_t* surface, double scale) {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = surface;
  scale_ = scale;
}

// The bytes are taken as they are, so colours with partial alpha must already be premultiplied to
// blend correctly in cairo.
void CairoImage::SetMat(const cv::Mat& image) { Load(image, 1.0, false); }

void update_cairo_surface(CairoImage& target, const cv::Mat& image, double scale) {
  target.Load(image, scale, true);
}

void CairoImage::Load(const cv::Mat& image, double scale, bool premultiply) {
  scale_ = scale;
  // A surface of the right size is reused. This check comes before the one for an empty matrix
  // because it also clears the image: an empty matrix has 0 columns, which differs from the width
  // held.
  if (surface_ && (cairo_image_surface_get_width(surface_) != image.cols ||
                   cairo_image_surface_get_height(surface_) != image.rows)) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  if (!image.data || image.empty()) return;
  // The code below treats each pixel as four bytes; another matrix type throws cv::Exception here.
  CV_Assert(image.type() == CV_8UC4);
  if (!surface_) surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.cols, image.rows);
  cairo_surface_flush(surface_);
  // A matrix header over the surface's own memory, using its stride. Size and type equal the
  // input's, so copyTo writes in place instead of allocating a new buffer.
  cv::Mat wrapper(image.rows, image.cols, CV_8UC4, cairo_image_surface_get_data(surface_),
                  static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)));
  if (!premultiply) {
    image.copyTo(wrapper);
  } else {
    for (int y = 0; y < image.rows; ++y) {
      const cv::Vec4b* s = image.ptr<cv::Vec4b>(y);
      cv::Vec4b* d = wrapper.ptr<cv::Vec4b>(y);
      for (int x = 0; x < image.cols; ++x) {
        const unsigned a = s[x][3];
        // For example, 200 at alpha 128 becomes 200 * 128 / 255 = 100. The product is at most
        // 65025, so it cannot overflow.
        d[x] = cv::Vec4b(static_cast<uchar>(s[x][0] * a / 255), static_cast<uchar>(s[x][1] * a / 255),
                         static_cast<uchar>(s[x][2] * a / 255), static_cast<uchar>(a));
      }
    }
  }
  // Tells cairo that the pixels changed behind its back, so that it does not use stale cached
  // content.
  cairo_surface_mark_dirty(surface_);
}

// The outputs are left alone when this returns false. Without wxEXPAND the size comes from scale_
// alone, so a large picture can reach beyond the rectangle.
bool CairoImage::Place(const wxRect& rect, int flags, double& x, double& y, double& factor) const {
  if (!surface_) return false;
  const int iw = cairo_image_surface_get_width(surface_);
  const int ih = cairo_image_surface_get_height(surface_);
  if (iw < 1 || ih < 1) return false;
  const auto place_x = [&](double m) {
    if (flags & wxALIGN_CENTER_HORIZONTAL) return rect.x + (rect.width - iw * m) * 0.5;
    // A picture drawn 40 wide in a rectangle 100 wide at 0 starts at 59 and ends at 99.
    if (flags & wxALIGN_RIGHT) return rect.x + rect.width - 1 - iw * m;
    return double(rect.x);
  };
  const auto place_y = [&](double m) {
    if (flags & wxALIGN_CENTER_VERTICAL) return rect.y + (rect.height - ih * m) * 0.5;
    if (flags & wxALIGN_BOTTOM) return rect.y + rect.height - 1 - ih * m;
    return double(rect.y);
  };
  const bool expand = (flags & wxEXPAND) != 0;
  // Compares rect.width / iw with rect.height / ih by cross-multiplying, which keeps it in
  // integers. A 200x100 picture in a 100x100 rectangle gives 10000 < 20000, so the width limits:
  // the factor is 0.5, the drawn height 50, and centring puts y 25 below the top.
  if (ih * rect.width < iw * rect.height) {
    // Wider than the rectangle's proportions: the width limits.
    if (expand) {
      factor = double(rect.width) / iw;
      x = rect.x;
    } else {
      // Turns image pixels into logical units: at 2 pixels per unit the factor is 0.5.
      factor = 1.0 / scale_;
      x = place_x(factor);
    }
    y = place_y(factor);
  } else {
    if (expand) {
      factor = double(rect.height) / ih;
      y = rect.y;
    } else {
      factor = 1.0 / scale_;
      y = place_y(factor);
    }
    x = place_x(factor);
  }
  return true;
}

void CairoImage::Paint(cairo_t* context, const wxRect& rect, int flags, float alpha) const {
  double x = 0, y = 0, m = 1;
  if (!Place(rect, flags, x, y, m)) return;
  cairo_save(context);
  // Translating before scaling keeps x and y in the caller's units; the other way round they would
  // be multiplied by the factor.
  cairo_translate(context, x, y);
  cairo_scale(context, m, m);
  cairo_set_source_surface(context, surface_, 0, 0);
  if (alpha != 1.0f) {
    cairo_paint_with_alpha(context, alpha);
  } else {
    cairo_paint(context);
  }
  // Brings back the caller's transform and source, so the context no longer refers to this image's
  // surface.
  cairo_restore(context);
}

// ----- helpers -----

void SetSourceRGBA(cairo_t* context, std::uint32_t v) {
  // The top byte needs no mask in a 32-bit value. 0xFF800080 gives red 1, green 0.502, blue 0 and
  // alpha 0.502; cairo takes the colour unpremultiplied here.
  cairo_set_source_rgba(context, (v >> 24) / 255.0, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0,
                        (v & 0xFF) / 255.0);
}

void SetSourceColour(cairo_t* context, const wxColour& colour) {
  cairo_set_source_rgb(context, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0);
}

cairo_surface_t* CreateSurfaceFromBitmap(const wxBitmap& bitmap) {
  if (!bitmap.IsOk()) return nullptr;
  const int depth = bitmap.GetDepth();
  if (depth != 24 && depth != 32) return nullptr;
  wxBitmap& source = const_cast<wxBitmap&>(bitmap);  // the pixel-data classes take a non-const bitmap
  cairo_surface_t* surface =
      cairo_image_surface_create(depth == 24 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, bitmap.GetWidth(),
                                 bitmap.GetHeight());
  cairo_surface_flush(surface);
  unsigned char* base = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copies pixel by pixel; `put` writes one surface pixel from the toolkit's iterator.
  const auto copy = [&](auto& data, auto put) {
    auto row_start = typename std::decay_t<decltype(data)>::Iterator(data);
    const int rows = std::min(data.GetHeight(), cairo_image_surface_get_height(surface));
    const int cols = std::min(data.GetWidth(), cairo_image_surface_get_width(surface));
    for (int y = 0; y < rows; ++y) {
      unsigned char* d = base + std::ptrdiff_t(y) * stride;
      auto p = row_start;
      for (int x = 0; x < cols; ++x, ++p, d += 4) put(p, d);
      row_start.OffsetY(data, 1);
    }
  };
  bool ok = false;
  if (depth == 24) {
    wxNativePixelData data(source);
    if (data) {
      copy(data, [](wxNativePixelData::Iterator& p, unsigned char* d) {
        // The fourth byte is left alone, since RGB24 does not use it.
        d[0] = p.Blue();
        d[1] = p.Green();
        d[2] = p.Red();
      });
      ok = true;
    }
  } else {
    wxAlphaPixelData data(source);
    if (data) {
      // GTK hands out straight alpha; cairo's ARGB32 wants it premultiplied.
      copy(data, [](wxAlphaPixelData::Iterator& p, unsigned char* d) {
        const unsigned a = p.Alpha();
        d[0] = static_cast<unsigned char>(p.Blue() * a / 255);
        d[1] = static_cast<unsigned char>(p.Green() * a / 255);
        d[2] = static_cast<unsigned char>(p.Red() * a / 255);
        d[3] = static_cast<unsigned char>(a);
      });
      ok = true;
    }
  }
  // The bitmap's pixels could not be accessed, so the surface is given up here; the caller gets no
  // handle to destroy.
  if (!ok) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

void PaintBitmap(cairo_t* context, const wxBitmap& bitmap, const wxPoint& position) {
  if (!context || !bitmap.IsOk()) return;
  cairo_surface_t* surface = CreateSurfaceFromBitmap(bitmap);
  if (!surface) return;
  const wxSize logical = bitmap.GetLogicalSize();
  cairo_save(context);
  cairo_translate(context, position.x, position.y);
  // Maps bitmap pixels to logical units: 200 pixels that stand for 100 units are drawn at 0.5.
  cairo_scale(context, double(logical.x) / bitmap.GetWidth(), double(logical.y) / bitmap.GetHeight());
  cairo_set_source_surface(context, surface, 0, 0);
  cairo_paint(context);
  cairo_restore(context);
  // Gives up the reference from CreateSurfaceFromBitmap. Each call copies all the pixels anew, so
  // a picture painted often is cheaper to hold as a CairoImage.
  cairo_surface_destroy(surface);
}

// ----- StaticImage -----

StaticImage::~StaticImage() = default;

// Copies the pixels, so the caller may reuse the matrix afterwards. Nothing is drawn yet: Refresh
// asks for a paint event, which leads to Draw. An empty matrix clears the picture.
void StaticImage::SetImage(const cv::Mat& image) {
  update_cairo_surface(image_, image, 1.0);
  Refresh(true, nullptr);
}

void StaticImage::Draw(cairo_t* context, const wxSize& size) {
  // The surface still holds the last paint, so the background fill is what removes the old
  // picture, also when there is no new one.
  SetSourceColour(context, GetBackgroundColour());
  cairo_rectangle(context, 0, 0, size.x, size.y);
  cairo_fill(context);
  if (image_.surface()) {
    // wxEXPAND enlarges small pictures too: 50x50 in a 200x100 window gets the factor 2 and starts
    // at x = 50.
    image_.Paint(context, wxRect(wxPoint(0, 0), size),
                 wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL, 1.0f);
  }
}

}  // namespace yoreva::ui
