#pragma once
// Drawing of the cairo-drawn views and lists. Text is drawn by the toolkit into a 24-bit bitmap at
// the window's content scale, which is then painted into the cairo picture scaled back to logical
// units. GUI thread only.
#include <cairo.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/window.h>

#include <vector>

namespace yoreva::app {

// One text of a label bitmap: drawn left-aligned and centred vertically in `rect` (bitmap pixels).
struct LabelText {
  wxString text;
  wxRect rect;
};

// A 24-bit bitmap of round(width × scale) × round(height × scale) pixels filled with `fill`, the
// texts drawn over it in white in the window's font. An invalid bitmap when a side would be 0 or
// less, or when it cannot be made.
wxBitmap RenderLabelBitmap(wxWindow* window, double width, double height, double scale, const wxColour& fill,
                           const std::vector<LabelText>& texts);

// Fills a logical rectangle with the grey of the lists' drag placeholders.
void FillGreyRect(cairo_t* context, const wxRect& rect);

// Paints the bitmap into the logical rectangle (x, y, width, height), scaled to fill it.
void PaintBitmapScaled(cairo_t* context, const wxBitmap& bitmap, double x, double y, double width, double height);

}  // namespace yoreva::app
