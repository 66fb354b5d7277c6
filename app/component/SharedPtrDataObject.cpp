/*
 * Asks the toolkit for the data first, then falls back to writing the current drag's token, under
 * the matching format, into the target's data object.
 */
#include "app/component/SharedPtrDataObject.h"

namespace yoreva::app {

bool GetDropData(wxDropTarget& target) {
  if (target.GetData()) return true;
  wxDataObject* data = target.GetDataObject();
  if (!data) return false;
  const wxDataFormat format = target.GetMatchingPair();
  if (format == wxDF_INVALID) return false;
  const DragToken token = CurrentDragToken(format.GetId().ToStdString());
  if (token == 0) return false;
  return data->SetData(format, sizeof(token), &token);
}

}  // namespace yoreva::app
