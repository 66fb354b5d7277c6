#pragma once
// The key that triggers one timeline cue: a small painted field that shows the key with its
// modifiers ("Ctrl+Alt+K"). A click or the focus arriving starts capturing (a blue frame): each
// key then pressed, other than a modifier alone, becomes the cue's key, Escape or Delete clears
// it, and the context menu's "Clear" does too; each change is one undoable command. Without a
// bound cue the control is blank and lets keys pass. GUI thread only; the cue's key signal may
// fire on any thread and only posts a refresh.
#include "core/model/KeyEvent.h"
#include "core/model/Timeline.h"

#include <boost/signals2/connection.hpp>
#include <wx/window.h>

#include <memory>
#include <string>

namespace yoreva::app {

class KeyEventCtrl : public wxWindow {
 public:
  static constexpr int kClearId = 6077;

  explicit KeyEventCtrl(wxWindow* parent);
  ~KeyEventCtrl() override;

  bool AcceptsFocus() const override { return true; }
  // Binds the control to a cue (may be empty).
  void SetQ(std::shared_ptr<core::Timeline::Q> q);

  std::shared_ptr<core::Timeline::Q> cue;
  core::KeyEvent key_event;
  std::string text;
  bool capturing = false;
  boost::signals2::scoped_connection cue_connection;

 private:
  void UpdateFromQ();
  void Store(const core::KeyEvent& key);
  void OnPaint(wxPaintEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void StartCapture();

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
