#pragma once
// The program's drag source: shows a picture of the dragged thing under the pointer for the
// whole drag instead of the system's drag cursors. The payload is whatever data object the caller
// hands over; this class only runs the drag. GUI thread only; the drag loop is modal.
#include <wx/bitmap.h>
#include <wx/dnd.h>
#include <wx/dragimag.h>

namespace yoreva::ui {

class ywDropSource : public wxDropSource {
 public:
  ywDropSource(wxDataObject& data, wxWindow* window);
  ~ywDropSource() override;

  // The picture shown while dragging (may be empty: then none is shown), and where the pointer
  // sits on it from its top-left corner.
  void SetBitmap(const wxBitmap& bitmap) { bitmap_ = bitmap; }
  void SetHotspot(const wxPoint& hotspot) { hotspot_ = hotspot; }
  const wxBitmap& bitmap() const { return bitmap_; }
  const wxPoint& hotspot() const { return hotspot_; }
  // The drag image; null outside a drag.
  wxDragImage* dragImage() const { return dragImage_; }

  wxDragResult DoDragDrop(int flags = wxDrag_CopyOnly) override;
  // Moves the picture with the pointer; always true, so the system's cursors never show.
  bool GiveFeedback(wxDragResult effect) override;

 private:
  void MoveImage();

  wxWindow* window_ = nullptr;
  wxBitmap bitmap_;
  wxPoint hotspot_{0, 0};
  wxDragImage* dragImage_ = nullptr;
};

}  // namespace yoreva::ui
