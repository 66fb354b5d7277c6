#pragma once
// The drag payload of an object held by shared pointer, under a custom format name
// ("SceneDataObject", "SongDataObject", "TimelineSequenceDataObject"). The drag source fills its
// data object before the drag loop starts; the object is then registered in the drag-token table
// and the payload is its 8-byte token, valid until the source's data object goes (after its drag
// loop has returned). A receiver's copy of the payload finds the object through the token.
// GUI thread only.
#include "app/component/DragTokens.h"
#include "common/ui/ywDropSource.h"

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <cstring>
#include <memory>

namespace yoreva::app {

// The token in a payload of exactly 8 bytes; 0 for any other size.
inline DragToken ReadDragToken(const wxCustomDataObject& data) {
  DragToken token = 0;
  if (data.GetSize() != sizeof(token) || data.GetData() == nullptr) return 0;
  std::memcpy(&token, data.GetData(), sizeof(token));
  return token;
}

// Fills the target's data object with the data of the drag over it; false when there is none.
// Before the drop the toolkit on GTK hands no data to a target: then the payload of this process's
// own drag in progress under the format that the drag offers stands in (a drag that another
// program runs has no token here, and the target finds nothing).
bool GetDropData(wxDropTarget& target);

template <class T>
class SharedPtrDataObject : public wxCustomDataObject {
 public:
  explicit SharedPtrDataObject(const char* format) : wxCustomDataObject(wxDataFormat(format)) {}
  ~SharedPtrDataObject() override = default;

  // Holds `object` for the drag and makes the payload its token.
  void SetSharedPtr(std::shared_ptr<T> object) {
    held_ = std::move(object);
    registration_ = ScopedDragToken(held_, GetFormat().GetId().ToStdString());
    const DragToken token = registration_.get();
    SetData(sizeof(token), &token);
  }

  // The object that the payload's token stands for; empty without a payload of 8 bytes, or for a
  // token that no drag of this process holds (or holds for another type).
  std::shared_ptr<T> GetSharedPtr() const {
    const DragToken token = ReadDragToken(*this);
    if (token == 0) return nullptr;
    return FindDragObject<T>(token);
  }

 private:
  std::shared_ptr<T> held_;
  ScopedDragToken registration_;
};

// Drags `object` from `source` with the drag picture (may be empty) as a move by default: the
// payload holds the object's token until the drag loop has returned. The drag's result.
template <class T>
wxDragResult DragSharedPtr(wxWindow* source, const char* format, std::shared_ptr<T> object, const wxBitmap& picture) {
  SharedPtrDataObject<T> data(format);
  data.SetSharedPtr(std::move(object));
  ui::ywDropSource drag(data, source);
  drag.SetBitmap(picture);
  return drag.DoDragDrop(wxDrag_DefaultMove);
}

}  // namespace yoreva::app
