/*
 * Draws text at device resolution and paints it into cairo at logical size, which keeps it sharp
 * on scaled displays.
 */
#include "app/component/LabelBitmap.h"

#include "app/component/Colours.h"
#include "common/ui/CairoRenderer.h"

#include <wx/dcmemory.h>

#include <cmath>

namespace yoreva::app {

wxBitmap RenderLabelBitmap(wxWindow* window, double width, double height, double scale, const wxColour& fill,
                           const std::vector<LabelText>& texts) {
  const long w = std::lround(width * scale);
  const long h = std::lround(height * scale);
  if (w <= 0 || h <= 0) return wxBitmap();
  wxBitmap bitmap;
  if (!bitmap.Create(static_cast<int>(w), static_cast<int>(h), 24)) return wxBitmap();
  {
    // The inner scope ends the DC, and with it the selection of the bitmap, before the bitmap is
    // handed out.
    wxMemoryDC dc(bitmap);
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The fill's alpha is dropped, since a 24-bit bitmap has none.
    dc.SetBrush(wxBrush(wxColour(fill.Red(), fill.Green(), fill.Blue(), 255)));
    dc.DrawRectangle(0, 0, static_cast<int>(w), static_cast<int>(h));
    dc.SetFont(window->GetFont());
    dc.SetTextForeground(*wxWHITE);
    for (const LabelText& t : texts) dc.DrawLabel(t.text, wxNullBitmap, t.rect, wxALIGN_CENTER_VERTICAL);
  }
  return bitmap;
}

void FillGreyRect(cairo_t* context, const wxRect& rect) {
  ui::SetSourceColour(context, colours::kPlaceholderGrey);
  cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(context);
}

void PaintBitmapScaled(cairo_t* context, const wxBitmap& bitmap, double x, double y, double width, double height) {
  if (!context || !bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return;
  cairo_surface_t* surface = ui::CreateSurfaceFromBitmap(bitmap);
  if (!surface) return;
  cairo_save(context);
  // Translating before scaling keeps x and y in logical units. A bitmap 200 pixels wide painted at
  // width 100 gets a factor of 0.5.
  cairo_translate(context, x, y);
  cairo_scale(context, width / bitmap.GetWidth(), height / bitmap.GetHeight());
  cairo_set_source_surface(context, surface, 0, 0);
  cairo_paint(context);
  cairo_restore(context);
  // The surface belongs to this function; the context's own reference to it ended with the
  // restore.
  cairo_surface_destroy(surface);
}

}  // namespace yoreva::app
