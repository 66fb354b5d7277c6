#pragma once
// The program's drag source: shows a picture of the dragged thing under the pointer for the
// whole drag, over any window, placed so that the pointer sits at the hotspot (its top-left
// corner by default). The payload is whatever data object the caller hands over; this class only
// runs the drag. GUI thread only; the drag loop is modal.
//
// On GTK the toolkit's drag grabs the pointer and reports no motion to the source, so the
// picture is a borderless popup that a short timer moves to the pointer while the drag loop runs;
// the toolkit's own drag icon is left empty and its window shaped to nothing, so that nothing else
// shows in its place. The popup takes no pointer input, so the drop goes to the window under it.
#include <wx/bitmap.h>
#include <wx/dnd.h>
#include <wx/timer.h>

#include <memory>

class wxPopupWindow;

namespace yoreva::ui {

class ywDropSource : public wxDropSource {
 public:
  ywDropSource(wxDataObject& data, wxWindow* window);
  ~ywDropSource() override;

  // The picture shown while dragging; may be empty.
  void SetBitmap(const wxBitmap& bitmap) { bitmap_ = bitmap; }
  const wxBitmap& bitmap() const { return bitmap_; }
  // Where the pointer sits on the picture, from its top-left corner (pixels).
  void SetHotspot(const wxPoint& hotspot) { hotspot_ = hotspot; }
  const wxPoint& hotspot() const { return hotspot_; }
  // The window that shows the picture; null outside a drag.
  wxPopupWindow* dragImage() const { return image_; }

  wxDragResult DoDragDrop(int flags = wxDrag_CopyOnly) override;
  // Moves the picture to the pointer; always true, so the system's drag cursors are not asked
  // for.
  bool GiveFeedback(wxDragResult effect) override;

 private:
  class Follower;
  void MoveImage();

  wxWindow* window_ = nullptr;
  wxBitmap bitmap_;
  wxPoint hotspot_{0, 0};
  wxPopupWindow* image_ = nullptr;
  std::unique_ptr<wxTimer> follower_;
};

}  // namespace yoreva::ui
