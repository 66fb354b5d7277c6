/*
 * Shows and edits the key of one timeline cue. Captured keys and the Clear menu item both go
 * through Store, which changes the cue by a command and leaves the control's own fields alone. The
 * cue's signal then posts UpdateFromQ, so `key_event` and `text` are a cached copy of the cue's
 * key, refreshed only there.
 */
#include "app/component/KeyEventCtrl.h"

#include "app/component/ContextMenu.h"
#include "app/component/GuiPost.h"
#include "app/component/TimelineView.h"
#include "app/creator/TimelineCommands.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

namespace yoreva::app {

namespace {

// The frame drawn while keys are captured.
const wxColour kCaptureFrame(0, 180, 255);

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(KeyEventCtrl, wxWindow)
  EVT_PAINT(KeyEventCtrl::OnPaint)
  EVT_KEY_DOWN(KeyEventCtrl::OnKeyDown)
  EVT_LEFT_DOWN(KeyEventCtrl::OnLeftDown)
  EVT_RIGHT_DOWN(KeyEventCtrl::OnRightDown)
  EVT_SET_FOCUS(KeyEventCtrl::OnSetFocus)
  EVT_KILL_FOCUS(KeyEventCtrl::OnKillFocus)
wxEND_EVENT_TABLE()
// clang-format on

KeyEventCtrl::KeyEventCtrl(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(wxColour(26, 25, 25));
  SetForegroundColour(*wxWHITE);
}

KeyEventCtrl::~KeyEventCtrl() = default;

void KeyEventCtrl::SetQ(std::shared_ptr<core::Timeline::Q> q) {
  // The old cue is disconnected first, so that its later changes no longer trigger a refresh here.
  cue_connection.disconnect();
  cue = std::move(q);
  if (cue) {
    core::ItemLock lock(*cue);
    // The slot may run on another thread, so it only passes `this` on; the pointer is first used
    // inside the posted call, after the token check.
    cue_connection = cue->connect_key_event(
        lock, [this, token = std::weak_ptr<bool>(alive_)](const core::KeyEvent&) {
          PostWhileAlive(token, [this] { UpdateFromQ(); });
        });
  }
  UpdateFromQ();
}

void KeyEventCtrl::UpdateFromQ() {
  // Starting from an empty key makes an unbound control drop the key of its last cue.
  key_event = core::KeyEvent();
  if (cue) {
    core::ItemLock lock(*cue);
    key_event = cue->key_event(lock);
  }
  text = ConcatStrings(core::key_event_to_strings(key_event));
  Refresh();
}

void KeyEventCtrl::Store(const core::KeyEvent& key) {
  if (!cue) return;
  if (const std::shared_ptr<QKeyEventCommand> command = CreateQKeyEventCommand(cue, key)) ExecuteCommand(this, command);
}

void KeyEventCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  if (!cue) return;
  const wxRect all(GetClientSize());
  if (capturing) {
    dc.SetPen(wxPen(kCaptureFrame, FromDIP(1), wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(all);
  }
  dc.SetFont(GetFont());
  dc.SetTextForeground(*wxWHITE);
  dc.DrawLabel(wxString::FromUTF8(text), all, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
}

void KeyEventCtrl::StartCapture() {
  if (!cue) return;
  capturing = true;
  Refresh();
}

void KeyEventCtrl::OnLeftDown(wxMouseEvent& event) {
  StartCapture();
  event.Skip();
}

void KeyEventCtrl::OnSetFocus(wxFocusEvent& event) {
  // Capture starts here as well as on a click, so reaching the field by keyboard works too.
  StartCapture();
  event.Skip();
}

void KeyEventCtrl::OnKillFocus(wxFocusEvent& event) {
  capturing = false;
  Refresh();
  event.Skip();
}

void KeyEventCtrl::OnKeyDown(wxKeyEvent& event) {
  if (!cue || !capturing) {
    event.Skip();
    return;
  }
  const int code = event.GetKeyCode();
  core::KeyEvent key;
  // The key stays default-constructed and storing it clears the cue. Modifiers are not looked at
  // here, so Ctrl+Delete clears as well.
  if (code == WXK_ESCAPE || code == WXK_DELETE) {
    // cleared
  } else if (code == WXK_SHIFT || code == WXK_ALT || code == WXK_CONTROL || code == 0) {
    // A modifier on its own is passed on and capture continues, so that Ctrl followed by K is
    // stored once, as Ctrl+K.
    event.Skip();
    return;
  } else {
    key.key = code;
    if (event.AltDown()) key.modifiers |= core::KeyEvent::Alt;
    if (event.ControlDown()) key.modifiers |= core::KeyEvent::Ctrl;
    if (event.ShiftDown()) key.modifiers |= core::KeyEvent::Shift;
    if (event.MetaDown()) key.modifiers |= core::KeyEvent::Meta;
  }
  // The event is not skipped, so the captured key is not processed further. Capture stays on, and
  // another key replaces this one until the focus leaves.
  Store(key);
}

void KeyEventCtrl::OnRightDown(wxMouseEvent&) {
  if (key_event.key == 0) return;
  wxMenu menu;
  menu.Append(kClearId, _("Clear"), wxString());
  if (PopupContextMenu(this, &menu) == kClearId) {
    Store(core::KeyEvent());
    Refresh();
  }
}

}  // namespace yoreva::app
