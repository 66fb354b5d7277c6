#pragma once
// The "Key Assign" control of the timeline editor: the key that triggers the selected cue. It
// takes the keyboard focus when clicked, so that the keys typed then are its own, and keeps the
// cue it is bound to; learning and showing the key come with the full control. GUI thread only.
#include "core/model/Timeline.h"

#include <wx/window.h>

#include <memory>

namespace yoreva::app {

class KeyEventCtrl : public wxWindow {
 public:
  explicit KeyEventCtrl(wxWindow* parent);
  ~KeyEventCtrl() override;

  bool AcceptsFocus() const override { return true; }
  // The cue to edit (may be empty).
  void SetQ(const std::shared_ptr<core::Timeline::Q>& cue) { q = cue; }

  std::shared_ptr<core::Timeline::Q> q;

 private:
  void OnLeftDown(wxMouseEvent& event);
};

}  // namespace yoreva::app
