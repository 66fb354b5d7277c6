#pragma once
// The clone window: a frame of its own (no parent) with one more view of the stage, into which
// the engine draws every frame a second time, for a performance on another display. Its menu
// "&Send" lists the displays, "&1" and on (the owner's display disabled); sending the window to
// a display makes it cover that display without border, menu bar or pointer. Escape or F11 gives
// the window back its frame; Escape in a window with its frame closes it, F11 covers the display
// the window is on unless the owner is on it too. When the covered display goes away the window
// waits at its old place (still without menu bar) and covers the display again once it is back.
//
// States: 0 windowed, 1 covering a display, 2 waiting for its display to return.
//
// GUI thread only. The displays come from the display provider (Displays.h) that is in force
// when the window is made.
#include "app/component/Displays.h"

#include <boost/signals2/connection.hpp>
#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>

class wxMenuBar;

namespace yoreva::app {

class Player;
class SecondaryPlayerPanel;

class SecondaryFrame : public wxFrame {
 public:
  // The menu ids of the displays: the first display's, then one more for each.
  static constexpr int kFirstDisplayId = 6000;

  // Registers its view with the stage, which then draws into it.
  SecondaryFrame(wxWindow* owner, Player* stage, const wxString& title);
  ~SecondaryFrame() override;

  // Covers display `index`; a negative index with a window covers the display that shows that
  // window. Nothing happens while covering, for an index that is not a display, or when the
  // owner is on that display.
  void SendToDisplay(int index, wxWindow* window);
  // Back to the window's frame, menu bar, pointer and place.
  void Restore();
  // After a change in the displays: a covered display that is gone or empty makes the window
  // wait at its old place; a display that is back is covered again.
  void RecheckDisplay();
  // The display configuration changed: logs and rechecks.
  virtual void HandleSettingChange();

  int GetState() const { return state_; }
  int GetDisplayIndex() const { return display_index_; }
  wxRect GetSavedRect() const { return saved_rect_; }
  wxRect GetDisplayRect() const { return display_rect_; }
  SecondaryPlayerPanel* GetView() const { return view_; }
  // The frame's own menu bar, also while it is detached.
  wxMenuBar* GetOwnMenuBar() const { return menu_bar_; }

 private:
  void OnSendMenuOpen(wxMenuEvent& event);
  void OnSendMenu(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);
  // The look and place of a window covering a display, or of one with its frame at the saved
  // place.
  void Cover(const wxRect& display);
  void Uncover();
  void SetFramed(long style, const wxCursor& cursor);
  // Takes the view off the stage's clone list once, while the stage exists.
  void Unregister();
  // Detaches the menu bar when it is attached, and deletes it.
  void DropMenuBar();

  wxWindow* owner_;
  wxWeakRef<Player> stage_;
  SecondaryPlayerPanel* view_ = nullptr;
  wxMenuBar* menu_bar_ = nullptr;
  int state_ = 0;
  long saved_style_;
  wxCursor saved_cursor_;
  int display_index_ = -1;
  wxRect saved_rect_;
  wxSize saved_client_size_;  // inside the window's frame, the menu bar's place included
  wxRect display_rect_;
  bool registered_ = false;
  bool menu_open_ = false;  // "&Send" is open
  std::shared_ptr<DisplayProvider> displays_;
  boost::signals2::scoped_connection displays_connection_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
