#include "common/ui/ywDropSource.h"

#include <wx/utils.h>
#include <wx/window.h>

namespace yoreva::ui {

ywDropSource::ywDropSource(wxDataObject& data, wxWindow* window) : wxDropSource(data, window), window_(window) {}

ywDropSource::~ywDropSource() { delete dragImage_; }

void ywDropSource::MoveImage() {
  dragImage_->Move(window_->ScreenToClient(wxGetMousePosition()));
}

wxDragResult ywDropSource::DoDragDrop(int flags) {
  if (window_ && bitmap_.IsOk()) {
    dragImage_ = new wxDragImage(bitmap_, wxNullCursor);
    dragImage_->BeginDrag(hotspot_, window_, true, nullptr);
    dragImage_->Show();
    MoveImage();
  }
  const wxDragResult result = wxDropSource::DoDragDrop(flags);
  if (dragImage_) {
    dragImage_->EndDrag();
    delete dragImage_;
    dragImage_ = nullptr;
  }
  return result;
}

bool ywDropSource::GiveFeedback(wxDragResult) {
  if (window_ && dragImage_) MoveImage();
  return true;
}

}  // namespace yoreva::ui
